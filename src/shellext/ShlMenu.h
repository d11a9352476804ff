#pragma once
// The context menu of files and folders: back up the selection now, add it
// to the backup list, remove it from the list. Which commands appear depends
// on what the program says of each selected item, and their texts come from
// the program's dictionary, so every question goes to the program through
// the bounded worker: a busy or absent program costs the file manager a
// bounded wait and then the menu shows nothing of ours.
#include <atomic>
#include <string>
#include <vector>

#include "IBrimvelObject.h"
#include "ShellExtensionModule.h"
#include "platform/shell/ShellContextMenu.h"

namespace shellext {

class CShlMenu : public IShellExtInit, public IContextMenu3, private ModuleLock {
public:
    // The mode follows the OS profile.
    CShlMenu();

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;

    // The selection as full paths; E_INVALIDARG when `data` lists no files;
    // E_FAIL when the first selected item is the Start Menu.
    HRESULT Initialize(const ITEMIDLIST* folder, IDataObject* data, HKEY__* programKey) override;
    // The number of items inserted as the success code; 1 and nothing
    // inserted when only the default command is wanted or fewer than three
    // ids are free; E_FAIL when the program cannot be asked; 0 when it gave
    // no texts. All within the menu's deadline (ProxyWorker.h).
    HRESULT QueryContextMenu(IContextMenuTarget* menu, UINT index, UINT firstId, UINT lastId, UINT flags) override;
    // E_INVALIDARG for a verb given as text; E_FAIL when a call to the
    // program failed (the calls before it keep their effect).
    HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) override;
    // Writes nothing.
    HRESULT GetCommandString(uintptr_t command, UINT type, UINT* reserved, char* name, UINT size) override;
    HRESULT HandleMenuMsg(UINT message, MenuWParam wParam, MenuLParam lParam) override;
    HRESULT HandleMenuMsg2(UINT message, MenuWParam wParam, MenuLParam lParam, MenuLResult* result) override;

    // The menus this library serves draw no items of their own, so no
    // message needs an answer beyond S_OK.
    virtual HRESULT OnMenuMessage(UINT message, MenuWParam wParam, MenuLParam lParam, MenuLResult* result);

    static HRESULT Create(REFIID iid, void** object);

protected:
    virtual ~CShlMenu() = default;

private:
    // Asks the program about the selected items, as many as its deadline
    // allows; the rest count as of unknown state.
    void askAboutSelection(IBrimvelObject* server);
    // The three texts; false when one cannot be fetched.
    bool fetchTexts(IBrimvelObject* server);
    HRESULT insertItems(IContextMenuTarget* menu, UINT index, UINT firstId);
    // The selection as one text, each name preceded by "|"; a name that
    // holds "|" itself is left out.
    std::u16string joinedSelection() const;
    HRESULT runCommand(IBrimvelObject* server, int offset);

    std::atomic<ULONG> references_{1};
    std::vector<std::u16string> selection_;
    // Offsets from the first command id of the last menu built; -1 when the
    // item was not inserted.
    int addOffset_ = -1;
    int backupOffset_ = -1;
    int removeOffset_ = -1;
    bool classicMode_ = false;
    bool showRemove_ = false;
    bool showAdd_ = false;
    std::u16string addText_;
    std::u16string removeText_;
    std::u16string backupText_;
};

// Hands the module how menu objects are made.
void InstallShlMenu();

}  // namespace shellext
