#pragma once
// The check tree of the backup wizard's source page, in which the user ticks
// what to back up: My Documents, the mail items of the backup list, the
// desktop and the drives with their folders and files. It fills itself
// lazily from file tree nodes, turns a stored selection (paths and mail
// entries) into ticks and the ticks back into that selection, and shows
// itself over its parent's background, lightened.
#include <map>
#include <memory>
#include <vector>

#include "filesystem/FileTree.h"
#include "filesystem/LocalFileDataProvider.h"
#include "prettyui/MailItemEntry.h"
#include "prettyui/Pretty2CheckTreeCtrl.h"
#include "prettyui/TransparentBackgroundImpl.h"
#include "shared/OEFolderPath.h"

namespace PrettyUI::Controls {

// Where the mail roots read their folders. Either list may throw
// std::runtime_error carrying the text to show the user.
class MailFolderSource {
public:
    virtual ~MailFolderSource() = default;
    // The Outlook folders' path texts, in the order Outlook lists them.
    virtual std::vector<CString> outlookFolders() = 0;
    // Every folder of every mail-client identity and each identity's
    // accounts node.
    virtual std::vector<OutlookX::OEFolderPath> mailStoreFolders() = 0;
};

// Not owned; null removes it. Without a source both lists are empty.
void setMailFolderSource(MailFolderSource* source);

class CCheckTransparentTreeCtrl : public CPretty2CheckTreeCtrl,
                                  public CTransparentBackgroundImpl<CCheckTransparentTreeCtrl> {
public:
    // The kind SetRootCheck takes for the My Documents item; the mail kinds
    // are those of MailItemKind.
    static constexpr int kMyDocumentsKind = 6;

    CCheckTransparentTreeCtrl() = default;
    ~CCheckTransparentTreeCtrl() override;

    // Called before FillTree, never after it: the mail entries and their
    // items are parallel.
    void SetSelection(const std::vector<CString>& paths, const std::vector<MailItemEntry>& roots);
    // False when the image list cannot be made or a file-tree error was shown.
    bool FillTree();
    void GetSelection(std::vector<CString>& paths, std::vector<MailItemEntry>& roots);
    // Adds the paths of the ticked items below `item` to the selected paths
    // and brings the mail entries up to date with their folders' ticks.
    void CollectChecked(HTREEITEM item);
    // The first entry of the kind, or a shared empty entry of kind None
    // (emptied again on every such answer).
    MailItemEntry& FindRootItem(MailItemKind kind) { return FindRootItem(m_Roots, kind); }
    static MailItemEntry& FindRootItem(std::vector<MailItemEntry>& roots, MailItemKind kind);
    // Ticks or clears My Documents (kMyDocumentsKind) or a mail root with all
    // its folders, filling the root first when it has no folders yet.
    void SetRootCheck(int kind, bool check);
    // Applies the mail entry's selection to its root's folders; true when the
    // selection names at least one folder.
    bool CheckMailRoot(MailItemKind kind);

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    HTREEITEM InsertTreeItem(HTREEITEM parent, HTREEITEM after, const CString& text, int image,
                             const FileTree::INode* node, int children);
    int AddIcon(UINT id);
    int AddBitmap(UINT id);
    void InsertFixedItems();
    void InsertRootEntries();
    void CheckSelectedPath(const CString& path);
    void ShowError(const CString& text);

    LRESULT OnItemExpanding(const NMTREEVIEWW& change);
    void InsertNodeChildren(HTREEITEM item, FileTree::INode& node);
    CString DriveText(const FileTree::INode& drive) const;
    int ShellIcon(const CString& path);
    void RefreshAfterExpansion();

    void AddMailFolderItem(HTREEITEM parent, const CString& text, const CString& key, bool ticked);
    void FillOutlookFolders(HTREEITEM root, const CString& selection);
    void FillMailStoreFolders(HTREEITEM root, const CString& selection);
    void LoadChildrenHidden(HTREEITEM item);
    CString TickedFolders(HTREEITEM root, MailItemKind kind, int& count) const;
    void Check(HTREEITEM item, bool check);

    void OnEraseBackground();
    void OnPaint();

    CImageList m_Images;
    HTREEITEM m_hTopItem = nullptr;
    // The provider must outlive the nodes that point to it.
    FileTree::LocalFileDataProvider m_Provider;
    std::unique_ptr<FileTree::INode> m_pComputer;
    std::unique_ptr<FileTree::INode> m_pDesktop;
    std::unique_ptr<FileTree::INode> m_pDocuments;
    // Parallel to m_Roots; null where inserting the entry's item failed.
    std::vector<HTREEITEM> m_RootItems;
    // Each mail folder item's key: the Outlook folder path, or the mail
    // folder's text form.
    std::map<HTREEITEM, CString> m_MailFolderKeys;
    bool m_bOutlookRootFilled = false;
    bool m_bMailStoreRootFilled = false;
    int m_nMailFolderImage = -1;
    std::vector<MailItemEntry> m_Roots;
    std::vector<CString> m_SelectedPaths;
};

}  // namespace PrettyUI::Controls
