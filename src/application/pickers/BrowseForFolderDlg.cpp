/*
 * A modal folder picker. Its tree has three roots: the desktop, the computer's drives and the
 * network. Each tree item's data points to the FileTree node it shows, and a node's children are
 * read from the local or network provider only when the item first opens. On start the dialog
 * opens the tree down to the initial folder, if that folder exists. On OK it keeps the selected
 * item's normalised path, and BrowseForFolder returns it when the dialog ends with IDOK, else an
 * empty string.
 */
#include "application/pickers/BrowseForFolderDlg.h"

#include <utility>
#include <vector>

#include "platform/process/OsProfile.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/FileTreeItems.h"
#include "prettyui/ToolkitMessages.h"
#include "prettyui/WindowAligner.h"
#include "prettyui/dialogs/MsgBox.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/Paths.h"
#include "shared/SpecialFolders.h"
#include "shared/StringUtils.h"
#include "xml/LangDictionary.h"

namespace dialogs {
namespace {

constexpr int kSkinWidth = 500;
constexpr int kSkinHeight = 370;
constexpr int kSkinStyle = 0x1F;
constexpr int kButtonMargin = 20;
constexpr int kButtonSpacing = 10;
constexpr UINT kButtonAlignment = 0x605;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 20;

constexpr UINT IDB_MY_COMPUTER = 4079;
constexpr UINT IDB_DESKTOP = 4080;

// The layout places the items again in the skin's areas; the template only
// has to make them.
void registerTemplate() {
    using platform::gui::DialogItem;
    // A function-local static, so the template is registered once per process however many dialogs
    // are built, and the initialisation is thread-safe under C++11.
    static const bool registered = [] {
        constexpr DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            CBrowseForFolderDlg::IDD,
            {kSkinWidth, kSkinHeight},
            WS_POPUP,
            {DialogItem{CBrowseForFolderDlg::IDC_TREE,
                        WC_TREEVIEW,
                        {7, 90, 493, 310},
                        WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                        0,
                        u""},
             DialogItem{IDOK, WC_BUTTON, {300, 340, 380, 360}, button | BS_DEFPUSHBUTTON, 0, u"OK"},
             DialogItem{IDCANCEL, WC_BUTTON, {390, 340, 470, 360}, button, 0, u"Cancel"}}});
        return true;
    }();
    (void)registered;
}

// Every type except FileNode counts, so drives and root nodes are listed alongside plain folders.
bool isFolderType(int type) {
    return type != FileTree::FileNode;
}

// 1 when `path` is `folder`, 2 when it lies below it, else 0. Both are
// normalised; the separator is the folder's own ("\" in UNC texts).
int placeOf(const CString& folder, const CString& path) {
    // An empty folder, which FolderOf gives for root items, never matches.
    if (folder.IsEmpty()) return 0;
    if (path == folder) return 1;
    const char16_t separator = Util::SeparatorOf(folder);
    // The separator is appended so a sibling sharing a prefix does not match: for folder
    // "C:\Data", "C:\Data\Sub" gives 2 but "C:\Database" gives 0; "C:\" already ends with it and
    // is kept as is.
    const CString head = folder[folder.GetLength() - 1] == separator ? folder : folder + separator;
    return startsWith(path, head) ? 2 : 0;
}

}  // namespace

CBrowseForFolderDlg::CBrowseForFolderDlg(const CString& title, const CString& initialFolder, CWnd* parent)
    : CCustomSkinDialog(IDD, CSize(kSkinWidth, kSkinHeight), kSkinStyle, parent),
      m_strTitle(title),
      m_strInitialFolder(initialFolder) {
    // Registered before DoModal can create the window from the template of IDD.
    registerTemplate();
}

CBrowseForFolderDlg::~CBrowseForFolderDlg() = default;

void CBrowseForFolderDlg::DoDataExchange(CDataExchange* pDX) {
    CCustomSkinDialog::DoDataExchange(pDX);
    // Binds the tree and both buttons to their dialog items; their texts are set later.
    DDX_TextControl(pDX, IDC_TREE, m_Tree, CString());
    DDX_TextControl(pDX, IDOK, m_btnOk, CString());
    DDX_TextControl(pDX, IDCANCEL, m_btnCancel, CString());
}

BOOL CBrowseForFolderDlg::OnInitDialog() {
    CCustomSkinDialog::OnInitDialog();
    SetWindowText(CString());
    // The buttons keep their size whatever the dictionary gives.
    for (auto [button, key] : {std::pair{&m_btnOk, u"OkButton"}, std::pair{&m_btnCancel, u"CancelButton"}}) {
        // Looks up each button's text by its dictionary key.
        LangMessage info;
        CLangDictionary::Instance().FindControlInfo(key, info);
        button->SetWindowText(info.text);
        ResizeControl(button, CSize(kButtonWidth, kButtonHeight));
    }
    Layout();
    // The roots must exist before SelectInitialFolder searches from m_hComputer, m_hDesktop or
    // m_hNetwork, and the scroll bars are updated after that search may have opened items.
    FillRoots();
    SelectInitialFolder();
    m_Tree.UpdateScrollBars();
    return TRUE;
}

void CBrowseForFolderDlg::Layout() {
    PrettyUI::Helpers::CWindowAligner aligner(this, kButtonMargin, kButtonSpacing);
    // OK before Cancel, as in the other dialogs.
    aligner.m_windows = {&m_btnOk, &m_btnCancel};
    aligner.Align(GetAreaRect(3), kButtonAlignment);
    m_Tree.MoveWithScrollBars(GetAreaRect(1));
}

void CBrowseForFolderDlg::FillRoots() {
    // 16x16 images with a mask, growing by 10 as shell icons are added per folder.
    m_Images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 10, 10);
    m_Images.SetBkColor(RGB(255, 255, 255));
    m_Tree.SetImageList(&m_Images, TVSIL_NORMAL);
    m_pDesktop.reset(FileTree::CreateNode(getDesktopPath()));
    m_pDesktop->setDataProvider(&m_LocalProvider);
    m_pComputer.reset(FileTree::CreateRootNode());
    m_pComputer->setDataProvider(&m_LocalProvider);
    // The computer and network roots are both bare root nodes, told apart only by their provider.
    m_pNetwork.reset(FileTree::CreateRootNode());
    m_pNetwork->setDataProvider(&m_NetworkProvider);
    // A child count of 1 gives each root an expand button before anything is read.
    m_hDesktop = PrettyUI::InsertFileTreeItem(m_Tree, TVI_ROOT, TVI_LAST, CLangDictionary::Translate(u"MsgMyDesktop"),
                                              PrettyUI::AddBitmapResource(m_Images, IDB_DESKTOP), m_pDesktop.get(), 1);
    m_hComputer =
        PrettyUI::InsertFileTreeItem(m_Tree, TVI_ROOT, TVI_LAST, CLangDictionary::Translate(u"MsgMyComputer"),
                                     PrettyUI::AddBitmapResource(m_Images, IDB_MY_COMPUTER), m_pComputer.get(), 1);
    m_hNetwork = PrettyUI::InsertFileTreeItem(m_Tree, TVI_ROOT, TVI_LAST, m_NetworkProvider.getRootName(),
                                              PrettyUI::AddOwnedIcon(m_Images, m_NetworkProvider.getRootIcon()),
                                              m_pNetwork.get(), 1);
}

// The shell parses a path through the drives, so a folder is looked for on
// the drive that holds it, and below the desktop only when no drive does.
// On the 9x family the shell's browser took no Unicode path to select.
void CBrowseForFolderDlg::SelectInitialFolder() {
    if (m_strInitialFolder.IsEmpty() || !platform::osProfile().ntFamily) return;
    const CString target = Util::NormalizePath(m_strInitialFolder, false);
    // A path that is not an existing directory is not searched, so the tree is left untouched.
    if (!Util::File::IsDirectory(Util::ToSystemPath(target))) return;
    HTREEITEM found = nullptr;
    // UNC texts are looked for only under the network root.
    if (Util::IsUncText(target)) {
        found = OpenDownTo(m_hNetwork, target);
    } else {
        found = OpenDownTo(m_hComputer, target);
        if (!found) found = OpenDownTo(m_hDesktop, target);
    }
    if (!found) return;
    m_Tree.SelectItem(found);
    m_Tree.EnsureVisible(found);
}

// Among the children, the deepest folder holding the target is followed,
// so a volume mounted inside another one is reached through its own drive.
HTREEITEM CBrowseForFolderDlg::OpenDownTo(HTREEITEM item, const CString& target) {
    // Remembered so that a search that fails closes only the items it opened itself.
    const bool wasOpen = (m_Tree.GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    // Expanding sends TVN_ITEMEXPANDING, so OnItemExpanding fills the children on the first
    // opening before they are walked below.
    if (!wasOpen) m_Tree.Expand(item, TVE_EXPAND);
    HTREEITEM best = nullptr;
    int bestPlace = 0;
    int bestLength = -1;
    for (HTREEITEM child = m_Tree.GetChildItem(item); child; child = m_Tree.GetNextSiblingItem(child)) {
        const FileTree::INode* node = NodeOf(child);
        if (!node) continue;
        // Root nodes have no folder from FolderOf, so their own path is used.
        const CString folder = node->getType() == FileTree::RootNode ? Util::NormalizePath(node->getPath(), false)
                                                                      : FolderOf(child);
        const int place = placeOf(folder, target);
        // The longest matching folder wins: for target "D:\Mnt\A", a child "D:\" (length 3) loses
        // to a child "D:\Mnt" (length 6); on equal lengths the first child stays.
        if (place && folder.GetLength() > bestLength) {
            best = child;
            bestPlace = place;
            bestLength = folder.GetLength();
        }
    }
    HTREEITEM found = nullptr;
    // An exact match ends the search; a match below goes one level deeper, and a failed descent
    // leaves found null.
    if (best) found = bestPlace == 1 ? best : OpenDownTo(best, target);
    if (!found && !wasOpen) m_Tree.Expand(item, TVE_COLLAPSE);
    return found;
}

FileTree::INode* CBrowseForFolderDlg::NodeOf(HTREEITEM item) const {
    // Returns the node pointer stored as item data when the item was inserted, or null for no
    // item.
    return item ? reinterpret_cast<FileTree::INode*>(m_Tree.GetItemData(item)) : nullptr;
}

CString CBrowseForFolderDlg::FolderOf(HTREEITEM item) const {
    const FileTree::INode* node = NodeOf(item);
    // Roots, and items without a node, yield an empty folder, so OK on a root returns nothing.
    if (!node || node->getType() == FileTree::RootNode) return CString();
    return Util::NormalizePath(node->getPath(), false);
}

BOOL CBrowseForFolderDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Only expansion notices of the tree are taken here; returning TRUE with result 0 lets the
    // tree go on, and collapses pass through the same path doing nothing.
    if (header && header->idFrom == IDC_TREE && header->code == TVN_ITEMEXPANDING) {
        const auto& change = *reinterpret_cast<const NMTREEVIEWW*>(lParam);
        if (change.action & TVE_EXPAND) OnItemExpanding(change.itemNew.hItem);
        *result = 0;
        return TRUE;
    }
    return CCustomSkinDialog::OnNotify(wParam, lParam, result);
}

// Children are read the first time an item opens; a folder that cannot be
// read shows why and stays closed-looking, so the next opening asks again.
void CBrowseForFolderDlg::OnItemExpanding(HTREEITEM item) {
    FileTree::INode* node = NodeOf(item);
    // An item that already has children is not read again.
    if (node && !m_Tree.GetChildItem(item)) {
        try {
            InsertFolders(item, *node);
        } catch (const CEasyException& e) {
            // The exception's text is shown in an error box and the expansion still proceeds.
            ShowMessage(e.GetText(true), CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, this);
        }
        TVITEMW children;
        children.mask = TVIF_CHILDREN | TVIF_HANDLE;
        children.hItem = item;
        // The expand button is kept only when at least one child was inserted.
        children.cChildren = m_Tree.GetChildItem(item) ? 1 : 0;
        m_Tree.SetItem(&children);
    }
    // Posted for every expansion, so the tree control receives it after this notice returns.
    m_Tree.PostMessage(PrettyUI::WM_TREE_EXPANDED);
}

void CBrowseForFolderDlg::InsertFolders(HTREEITEM item, FileTree::INode& node) {
    // The network root's own node counts as network even though its path may not be a UNC text.
    const bool network = Util::IsUncText(node.getPath()) || &node == m_pNetwork.get();
    TVITEMW parent;
    parent.mask = TVIF_IMAGE | TVIF_HANDLE;
    parent.hItem = item;
    // The parent's image is fetched so root-type children can reuse it.
    m_Tree.GetItem(&parent);
    for (FileTree::INode* child : FileTree::SortedChildren(node)) {
        const int type = child->getType();
        if (!isFolderType(type)) continue;
        const CString path = child->getPath();
        const CString text = type == FileTree::DriveNode ? PrettyUI::DriveText(*child) : child->getName();
        int image = parent.iImage;
        // A share's folder is told by the separator of its text.
        if (type != FileTree::RootNode) image = PrettyUI::AddShellIcon(m_Images, network ? path + u"\\" : path);
        // Each folder gets a child count of 1, so it shows an expand button until it is first
        // opened.
        PrettyUI::InsertFileTreeItem(m_Tree, item, TVI_LAST, text, image, child, 1);
    }
}

void CBrowseForFolderDlg::OnOK() {
    // An empty folder results when nothing or a root is selected.
    m_strFolder = FolderOf(m_Tree.GetSelectedItem());
    EndDialog(IDOK);
}

CString BrowseForFolder(CWnd* parent, const CString& title, const CString& initialFolder) {
    CBrowseForFolderDlg dialog(title, initialFolder, parent);
    return dialog.DoModal() == IDOK ? dialog.GetFolder() : CString();
}

}  // namespace dialogs
