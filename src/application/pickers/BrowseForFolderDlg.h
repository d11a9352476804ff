#pragma once
// The skinned folder browser: a tree of the desktop folder, the computer with
// its drives and the network with its servers and shares, folders only, each
// read when it is first opened. OK gives the chosen folder: a folder on a
// drive as its normalised path (a drive as its mount point), a folder of a
// share as its UNC text ("\\server\share\dir"); the computer, the network and
// a server are no folders and give an empty text, as Cancel does.
#include <memory>

#include "filesystem/FileTree.h"
#include "filesystem/LocalFileDataProvider.h"
#include "filesystem/NetworkFileDataProvider.h"
#include "operations/PromptDialogs.h"
#include "platform_gui/gdi/ImageList.h"
#include "prettyui/PrettyTreeCtrl.h"
#include "prettyui/SkinButton.h"
#include "prettyui/dialogs/CustomSkinDialog.h"

namespace dialogs {

class CBrowseForFolderDlg : public CCustomSkinDialog {
public:
    static constexpr UINT IDD = 4236;
    static constexpr UINT IDC_TREE = 4237;

    // `title` is the text itself. An existing `initialFolder` (a path or a
    // UNC text) is opened and selected.
    CBrowseForFolderDlg(const CString& title, const CString& initialFolder, CWnd* parent = nullptr);
    ~CBrowseForFolderDlg() override;

    // What OK chose; empty otherwise.
    const CString& GetFolder() const { return m_strFolder; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    CString GetTitle() override { return m_strTitle; }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    void Layout();
    void FillRoots();
    void SelectInitialFolder();
    // Opens the items down to `target` below `item`; the item found, or null
    // (the items opened on the way are closed again).
    HTREEITEM OpenDownTo(HTREEITEM item, const CString& target);
    void OnItemExpanding(HTREEITEM item);
    void InsertFolders(HTREEITEM item, FileTree::INode& node);
    // The folder an item stands for; empty for the computer, the network and
    // a server.
    CString FolderOf(HTREEITEM item) const;
    FileTree::INode* NodeOf(HTREEITEM item) const;

    CString m_strTitle;
    CString m_strInitialFolder;
    PrettyUI::CPrettyTreeCtrl m_Tree;
    PrettyUI::Controls::CSkinButton m_btnOk;
    PrettyUI::Controls::CSkinButton m_btnCancel;

    CString m_strFolder;
    // The providers outlive the nodes that point to them.
    FileTree::LocalFileDataProvider m_LocalProvider;
    FileTree::NetworkFileDataProvider m_NetworkProvider;
    std::unique_ptr<FileTree::INode> m_pDesktop;
    std::unique_ptr<FileTree::INode> m_pComputer;
    std::unique_ptr<FileTree::INode> m_pNetwork;
    HTREEITEM m_hDesktop = nullptr;
    HTREEITEM m_hComputer = nullptr;
    HTREEITEM m_hNetwork = nullptr;
    CImageList m_Images;
};

// Runs the browser modally over `parent`; the chosen folder, or an empty
// text when the user cancelled or chose no folder.
CString BrowseForFolder(CWnd* parent, const CString& title, const CString& initialFolder);

}  // namespace dialogs
