#pragma once
// The dialog in which the user picks what to back up: files and folders of
// the drives, the desktop, My Documents, shared folders of the network and
// the mail folders of the mail rows, in one check tree. It is handed the
// checked paths and the mail rows of the backup list and, on OK, gives them
// back brought up to date; it changes nothing else.
#include <map>
#include <memory>
#include <vector>

#include "filesystem/FileTree.h"
#include "filesystem/LocalFileDataProvider.h"
#include "filesystem/NetworkFileDataProvider.h"
#include "outlook/OutlookData.h"
#include "platform_gui/gdi/ImageList.h"
#include "prettyui/MailItemEntry.h"
#include "prettyui/Pretty2CheckTreeCtrl.h"
#include "prettyui/SkinButton.h"
#include "prettyui/dialogs/CustomSkinDialog.h"

namespace dialogs {

class CAddNewItemDialog : public CCustomSkinDialog {
public:
    static constexpr UINT IDD = 4141;
    static constexpr UINT IDC_TREE = 4142;

    explicit CAddNewItemDialog(CWnd* parent = nullptr);
    ~CAddNewItemDialog() override;

    // The caller's checked paths (which may begin with "%USERPROFILE%" or
    // "%DESKTOP%"): read when the dialog starts, replaced on OK by the real
    // paths of the checked items.
    void SetSelectedPaths(std::vector<CString>* paths) { m_pSelectedPaths = paths; }
    // The folder the backups are stored in (empty for none): the tree leaves
    // it out, so that a backup never takes in its own storage.
    void SetStorageFolder(const CString& folder) { m_strStorageFolder = folder; }

    // One per mail row, assigned before the dialog runs; on OK each entry's
    // path and check mark are up to date.
    std::vector<MailItemEntry> m_Entries;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    CString GetTitle() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    void Layout();
    void FillTree();
    void InsertFixedItems();
    void InsertMailEntries();
    void CheckSelectedPath(const CString& path);

    LRESULT OnItemExpanding(const NMTREEVIEWW& change);
    void InsertNodeChildren(HTREEITEM item, FileTree::INode& node);
    CString DriveText(const FileTree::INode& drive) const;
    // Whether a listed path is `path` itself, or (`below`) lies under it.
    bool FindSelectedPath(const CString& path, bool& below) const;

    void FillOutlookFolders(HTREEITEM root, const CString& path);
    void FillMailStoreFolders(HTREEITEM root, const CString& path);
    void AddMailFolderItem(HTREEITEM parent, const CString& label, const CString& key, bool checked);

    LRESULT OnCheckTreeChanged(HTREEITEM item);
    void SyncMailEntry(MailItemKind kind);
    void SyncMailEntries();
    void CollectCheckedPaths(HTREEITEM item);

    HTREEITEM MailRootOf(MailItemKind kind) const;
    HTREEITEM InsertTreeItem(HTREEITEM parent, HTREEITEM after, const CString& text, int image,
                             const FileTree::INode* node, int children);
    int AddIcon(UINT id);
    int AddBitmap(UINT id);
    int AddShellIcon(const CString& path);
    void Check(HTREEITEM item, int action);
    void ShowError(const CString& text);

    PrettyUI::CPretty2CheckTreeCtrl m_Tree;
    PrettyUI::Controls::CSkinButton m_btnOk;
    PrettyUI::Controls::CSkinButton m_btnCancel;

    std::vector<CString>* m_pSelectedPaths = nullptr;
    CString m_strStorageFolder;
    // Parallel to m_Entries; null where the entry's item could not be made.
    std::vector<HTREEITEM> m_EntryItems;
    // Each mail folder item's key: the Outlook folder path, or the text form
    // of the mail-store folder.
    std::map<HTREEITEM, CString> m_MailFolderKeys;
    // Set before the folders of the kind are read, also when reading fails.
    std::map<MailItemKind, bool> m_Loaded{{MailItemKind::Outlook, false}, {MailItemKind::MailStore, false}};
    CString m_strOutlookPath;
    CString m_strMailStorePath;
    std::vector<OutlookFolderRef> m_OutlookFolders;
    // The providers outlive the nodes that point to them.
    FileTree::LocalFileDataProvider m_LocalProvider;
    FileTree::NetworkFileDataProvider m_NetworkProvider;
    std::unique_ptr<FileTree::INode> m_pComputer;
    std::unique_ptr<FileTree::INode> m_pDesktop;
    std::unique_ptr<FileTree::INode> m_pDocuments;
    std::unique_ptr<FileTree::INode> m_pNetwork;
    CImageList m_Images;
    int m_nMailFolderImage = -1;
    HTREEITEM m_hRootItem = nullptr;
};

}  // namespace dialogs
