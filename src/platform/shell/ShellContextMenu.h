#pragma once
// The file manager's side of a context-menu handler: it hands the handler
// the selected files (a data object that lists them), has it add its
// commands to the menu being built, passes the menu's messages on and runs
// the command the user picked. The interfaces carry the ids the shell gives
// them; their methods are the small subset a menu handler needs.
#include "platform/com/Com.h"

// The file-list format a data object may offer.
inline constexpr WORD CF_HDROP = 15;
// The data object offers no data in the asked format.
inline constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064);

inline constexpr IID IID_IDataObject{0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The selection the file manager hands a handler: a list of files, each
// with its local path when it has one.
class IDataObject : public IUnknown {
public:
    // S_OK and the number of files when the object lists files;
    // DV_E_FORMATETC when it holds no file list.
    virtual HRESULT GetFileCount(UINT* count) = 0;
    // The local path of file `index` as the OS spells it (bytes, usually
    // UTF-8). With a null buffer the length without terminator; otherwise
    // copies at most size - 1 bytes and a terminator and returns the number
    // copied. 0 for a file without a local path or an unknown index.
    virtual UINT GetFilePath(UINT index, char* buffer, UINT size) = 0;
};

// The menu a handler adds its commands to.
class IContextMenuTarget {
public:
    // An item the handler would draw itself; its text is its label all the
    // same.
    static constexpr UINT kOwnerDraw = 0x0100;

    // Inserts an item before the item at `position` (at the end when there
    // are fewer items), with its flags (0 or kOwnerDraw), command id and
    // text. FALSE when the item cannot be inserted.
    virtual BOOL InsertItem(UINT position, UINT flags, UINT commandId, LPCWSTR text) = 0;

protected:
    ~IContextMenuTarget() = default;
};

// Flags of QueryContextMenu: only the default command is wanted.
inline constexpr UINT CMF_NORMAL = 0x0000;
inline constexpr UINT CMF_DEFAULTONLY = 0x0001;

using MenuWParam = uintptr_t;
using MenuLParam = intptr_t;
using MenuLResult = intptr_t;

// The command the user picked: `verb` is either a text or, with its high
// word zero, the command's offset from the menu's first command id.
struct CMINVOKECOMMANDINFO {
    DWORD cbSize = sizeof(CMINVOKECOMMANDINFO);
    DWORD fMask = 0;
    const char* lpVerb = nullptr;
    const char* lpParameters = nullptr;
    const char* lpDirectory = nullptr;
    int nShow = 0;
};

// A verb that names a command by its offset.
constexpr const char* MAKEINTRESOURCEA(WORD offset) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(offset));
}

inline constexpr IID IID_IShellExtInit{0x000214E8, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IContextMenu{0x000214E4, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IContextMenu2{0x000214F4, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IContextMenu3{0xBCFCE0A0, 0xEC17, 0x11D0, {0x8D, 0x10, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x19}};

struct ITEMIDLIST;
struct HKEY__;

class IShellExtInit : public IUnknown {
public:
    // Hands the handler the selection; `folder` and `programKey` may be null.
    virtual HRESULT Initialize(const ITEMIDLIST* folder, IDataObject* data, HKEY__* programKey) = 0;
};

class IContextMenu : public IUnknown {
public:
    // Adds the handler's commands at `index`, with ids from `firstId` to
    // `lastId`; a success code carries the number of ids used.
    virtual HRESULT QueryContextMenu(IContextMenuTarget* menu, UINT index, UINT firstId, UINT lastId, UINT flags) = 0;
    virtual HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) = 0;
    virtual HRESULT GetCommandString(uintptr_t command, UINT type, UINT* reserved, char* name, UINT size) = 0;
};

class IContextMenu2 : public IContextMenu {
public:
    virtual HRESULT HandleMenuMsg(UINT message, MenuWParam wParam, MenuLParam lParam) = 0;
};

class IContextMenu3 : public IContextMenu2 {
public:
    virtual HRESULT HandleMenuMsg2(UINT message, MenuWParam wParam, MenuLParam lParam, MenuLResult* result) = 0;
};

template <>
struct platform::com::InterfaceId<IDataObject> {
    static constexpr IID value = IID_IDataObject;
};
template <>
struct platform::com::InterfaceId<IShellExtInit> {
    static constexpr IID value = IID_IShellExtInit;
};
template <>
struct platform::com::InterfaceId<IContextMenu> {
    static constexpr IID value = IID_IContextMenu;
};
template <>
struct platform::com::InterfaceId<IContextMenu2> {
    static constexpr IID value = IID_IContextMenu2;
};
template <>
struct platform::com::InterfaceId<IContextMenu3> {
    static constexpr IID value = IID_IContextMenu3;
};
