#pragma once
// "Browse Storage": the stored contents of one stored file-system item as a
// tree, read from the storage index as items are opened. A right click
// restores a node (in a version chosen from a menu when the storage keeps
// several) and says when it has finished; dragging a node onto a file
// manager's folder restores it there.
#include <map>
#include <memory>

#include "application/mainwindow/StorageBrowser.h"
#include "filesystem/StorageInfoDataProvider.h"
#include "filesystem/StorageInfoNode.h"
#include "platform_gui/gdi/ImageList.h"
#include "prettyui/PrettyTreeCtrl.h"
#include "prettyui/SkinButton.h"
#include "prettyui/dialogs/CustomSkinDialog.h"

class AbstractOperation;

namespace dialogs {

class CBrowseStorageDialog : public CCustomSkinDialog {
public:
    static constexpr UINT IDD = 4188;
    static constexpr UINT IDC_STORAGE_TREE = 4188;

    explicit CBrowseStorageDialog(CWnd* parent = nullptr);
    ~CBrowseStorageDialog() override;

    // Set by the opener before DoModal.
    CString m_itemPath;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    CString GetTitle() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    void OnItemExpanding(HTREEITEM item);
    // NM_RCLICK: the item under the cursor.
    void OnRightClick();
    void RestoreItem(HTREEITEM item);
    // TVN_BEGINDRAG: the item dragged, else the selected one.
    void OnBeginDrag(HTREEITEM item);
    // WM_RESTORE_TO_DROP_TARGET: the dragged node restored where its drag
    // staged it; 0 when it ran, E_FAIL otherwise.
    LRESULT OnRestoreToDropTarget();
    // Restores `storedPath` in a version the main window lets the user
    // choose, to `destination` (empty: to where it was backed up from), in
    // the modal progress dialog; false when no version was chosen.
    bool RestoreNode(const CString& storedPath, const CString& destination);
    // Runs the restore in the modal progress dialog. A restore to where the
    // item came from says that it finished; a drop's restore only stages the
    // files that the file manager then copies.
    void RunRestore(AbstractOperation* restore, bool reportEnd);

    FileTree::INode* NodeOf(HTREEITEM item) const;
    // The node's path in the storage: its item key or file path.
    CString StoredPathOf(HTREEITEM item) const;
    int ImageOf(HICON icon);
    // The node's stored icon, else the icon the file trees show for a file
    // of its name or for a folder.
    int ImageOf(FileTree::INode& node);
    // Shows a program exception and closes the dialog.
    void Fail(const CString& text);

    PrettyUI::CPrettyTreeCtrl tree_;
    PrettyUI::Controls::CSkinButton m_BtnOk;
    std::unique_ptr<FileTree::StorageInfoNodeImpl> m_rootNode;
    std::unique_ptr<FileTree::StorageInfoDataProvider> m_dataProvider;
    CImageList m_images;
    std::map<HICON, int> m_iconIndex;
    // The images of the file trees' icons by their index in the system list.
    std::map<int, int> m_shellIconIndex;
    HTREEITEM m_dragItem = nullptr;
    CString m_dropName;
};

// The restore page's browser: the dialog above, installed for its lifetime.
class StorageBrowserDialog final : public StorageBrowser {
public:
    StorageBrowserDialog();
    ~StorageBrowserDialog() override;
    StorageBrowserDialog(const StorageBrowserDialog&) = delete;
    StorageBrowserDialog& operator=(const StorageBrowserDialog&) = delete;

    void browse(const CString& itemPath, CWnd* parent) override;
};

}  // namespace dialogs
