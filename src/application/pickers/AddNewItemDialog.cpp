/*
 * A skinned modal dialog with a check tree of what to back up, plus OK and Cancel. Setup lays out
 * the controls and fills the tree: fixed items backed by file-tree nodes, one item per mail entry
 * on top, then the caller's selected paths checked by walking down to them. Children are added
 * lazily on TVN_ITEMEXPANDING, file-system ones from their nodes and mail folders from the mail
 * client's folder lists on first expansion. Checking a mail root opens the folder chooser and
 * applies its choice. OK writes the mail entries back from the tree and replaces the caller's
 * paths with the checked items' paths.
 */
#include "application/pickers/AddNewItemDialog.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "application/mainwindow/OutlookFoldersChooser.h"
#include "application/pickers/MailClientFolderSource.h"
#include "platform/devices/Drives.h"
#include "platform/messages/MessageBoxService.h"
#include "platform_gui/resources/Resources.h"
#include "platform_gui/ui/Cursors.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/FileTreeItems.h"
#include "prettyui/ToolkitMessages.h"
#include "prettyui/WindowAligner.h"
#include "prettyui/dialogs/MsgBox.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/ItemPath.h"
#include "shared/OEFolderPath.h"
#include "shared/Paths.h"
#include "shared/SpecialFolders.h"
#include "shared/StringUtils.h"
#include "shared/WindowsVersion.h"
#include "xml/LangDictionary.h"

namespace dialogs {
namespace {

using PrettyUI::CPretty2CheckTreeCtrl;

// The skin size goes both to the base dialog and to the template, so the two agree.
constexpr int kSkinWidth = 300;
constexpr int kSkinHeight = 370;
constexpr int kSkinStyle = 0x3F;
constexpr int kButtonMargin = 20;
constexpr int kButtonSpacing = 10;
constexpr UINT kButtonAlignment = 0x602;
// The buttons' band begins this far below the inner body.
constexpr int kBandGap = 12;

constexpr UINT IDI_ITEMS_TO_BACKUP = 230;
constexpr UINT IDI_MY_DOCUMENTS = 4105;
constexpr UINT IDI_MAIL_STORE_OLD = 4106;
constexpr UINT IDI_OUTLOOK = 4107;
constexpr UINT IDI_MAIL_FOLDER = 4108;
constexpr UINT IDI_MAIL_STORE = 4473;
constexpr UINT IDB_MY_COMPUTER = 4079;
constexpr UINT IDB_DESKTOP = 4080;

// A mail entry's path is one of these prefixes followed by its folder selection: "|"-separated
// names for Outlook, joined OE folder paths for the mail store.
constexpr char16_t kOutlookPrefix[] = u"///O/";
constexpr char16_t kMailStorePrefix[] = u"///E/";

// The layout places the items again in the skin's areas; the template only
// has to make them.
void registerTemplate() {
    using platform::gui::DialogItem;
    // A function-local static is initialised only once, so creating the dialog again does not
    // register the template again.
    static const bool registered = [] {
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            CAddNewItemDialog::IDD,
            {kSkinWidth, kSkinHeight},
            WS_POPUP,
            {DialogItem{CAddNewItemDialog::IDC_TREE,
                        WC_TREEVIEW,
                        {8, 60, 280, 300},
                        WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                        0,
                        u""},
             DialogItem{IDOK, WC_BUTTON, {100, 330, 180, 354}, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, u""},
             DialogItem{IDCANCEL, WC_BUTTON, {190, 330, 270, 354}, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, u""}}});
        return true;
    }();
    (void)registered;
}

CString translate(const char16_t* key) {
    return CLangDictionary::Translate(key);
}

// The item data is the node pointer given at insertion; items inserted with no node (the root,
// mail entries, mail folders) give null.
FileTree::INode* nodeOf(const CTreeCtrl& tree, HTREEITEM item) {
    return reinterpret_cast<FileTree::INode*>(tree.GetItemData(item));
}

// A mail item path without its kind's prefix; a text that does not begin
// with the prefix is all selection.
CString withoutPrefix(const CString& path, const char16_t* prefix) {
    // For example, "///O/Inbox|Sent" with the Outlook prefix gives "Inbox|Sent", while
    // "Inbox|Sent" comes back unchanged.
    const CString head(prefix);
    return startsWith(path, head) ? path.Mid(head.GetLength()) : path;
}

std::set<CString> outlookSelection(const CString& path) {
    std::vector<CString> pieces;
    tokenize(withoutPrefix(path, kOutlookPrefix), u'|', pieces);
    return {pieces.begin(), pieces.end()};
}

std::set<OutlookX::OEFolderPath> mailStoreSelection(const CString& path) {
    const std::vector<OutlookX::OEFolderPath> folders =
        OutlookX::SplitOEFolderPaths(withoutPrefix(path, kMailStorePrefix));
    return {folders.begin(), folders.end()};
}

// Drives and folders hold children; files and root nodes do not count as containers.
bool isContainer(int type) {
    return type == FileTree::DriveNode || type == FileTree::FolderNode;
}

}  // namespace

CAddNewItemDialog::CAddNewItemDialog(CWnd* parent)
    : CCustomSkinDialog(IDD, CSize(kSkinWidth, kSkinHeight), kSkinStyle, parent) {
    // The template must be registered before the base creates the window from IDD.
    registerTemplate();
}

CAddNewItemDialog::~CAddNewItemDialog() = default;

CString CAddNewItemDialog::GetTitle() {
    return translate(u"CheckItemsDlgCaption");
}

void CAddNewItemDialog::DoDataExchange(CDataExchange* pDX) {
    CCustomSkinDialog::DoDataExchange(pDX);
    DDX_TextControl(pDX, IDOK, m_btnOk, u"OkButton");
    DDX_TextControl(pDX, IDCANCEL, m_btnCancel, u"CancelButton");
    DDX_TextControl(pDX, IDC_TREE, m_Tree, CString());
}

BOOL CAddNewItemDialog::OnInitDialog() {
    CCustomSkinDialog::OnInitDialog();
    Layout();
    try {
        // If filling fails, the error is shown and WM_CLOSE is posted, so the dialog closes once
        // OnInitDialog has returned instead of staying open half filled.
        FillTree();
    } catch (const CEasyException& e) {
        ShowError(e.GetText(true));
        PostMessage(WM_CLOSE);
    }
    m_btnOk.EnableWindow(TRUE);
    return TRUE;
}

// The tree with its bars in the inner body; Cancel at the right of the band
// below it, OK beside it.
void CAddNewItemDialog::Layout() {
    const CRect body = GetAreaRect(1);
    m_Tree.MoveWithScrollBars(body);
    CRect client;
    GetClientRect(&client);
    PrettyUI::Helpers::CWindowAligner aligner(this, kButtonMargin, kButtonSpacing);
    aligner.m_windows = {&m_btnCancel, &m_btnOk};
    aligner.Align(CRect(client.left, body.bottom + kBandGap, client.right, client.bottom), kButtonAlignment);
}

void CAddNewItemDialog::FillTree() {
    m_Tree.SetIncludeUncheckable(true);
    // These are 16x16 images, starting with room for 10 and growing by 10; every Add helper below
    // returns the index of the image it appends.
    m_Images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 10, 10);
    m_Images.SetBkColor(RGB(255, 255, 255));
    m_Tree.SetImageList(&m_Images, TVSIL_NORMAL);
    // The unique_ptrs own the nodes, and tree items keep only raw pointers to them, so the nodes
    // live as long as the dialog. Desktop, My Documents and My Computer share the local provider,
    // and the network root has its own.
    m_pComputer.reset(FileTree::CreateRootNode());
    m_pDesktop.reset(FileTree::CreateNode(getDesktopPath()));
    m_pDocuments.reset(FileTree::CreateNode(getMyDocumentsPath()));
    for (FileTree::INode* node : {m_pComputer.get(), m_pDesktop.get(), m_pDocuments.get()})
        node->setDataProvider(&m_LocalProvider);
    m_pNetwork.reset(FileTree::CreateRootNode());
    m_pNetwork->setDataProvider(&m_NetworkProvider);
    // The mail entries are inserted after the fixed items but at the top, and the selected paths
    // are checked only once every item they may pass through exists.
    InsertFixedItems();
    InsertMailEntries();
    if (m_pSelectedPaths)
        for (const CString& path : *m_pSelectedPaths) CheckSelectedPath(path);
    m_Tree.SelectItem(m_hRootItem);
    m_Tree.UpdateScrollBars();
}

HTREEITEM CAddNewItemDialog::InsertTreeItem(HTREEITEM parent, HTREEITEM after, const CString& text, int image,
                                            const FileTree::INode* node, int children) {
    // Giving children as 1 shows an expand button before any child exists; OnItemExpanding relies
    // on that count to know the children are still to be inserted.
    return PrettyUI::InsertFileTreeItem(m_Tree, parent, after, text, image, node, children);
}

int CAddNewItemDialog::AddIcon(UINT id) {
    return PrettyUI::AddIconResource(m_Images, id);
}

int CAddNewItemDialog::AddBitmap(UINT id) {
    return PrettyUI::AddBitmapResource(m_Images, id);
}

int CAddNewItemDialog::AddShellIcon(const CString& path) {
    return PrettyUI::AddShellIcon(m_Images, path);
}

void CAddNewItemDialog::Check(HTREEITEM item, int action) {
    m_Tree.UpdateItemCheck(item, &action);
}

void CAddNewItemDialog::ShowError(const CString& text) {
    ShowMessage(text, CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, this);
}

void CAddNewItemDialog::InsertFixedItems() {
    m_hRootItem =
        InsertTreeItem(TVI_ROOT, TVI_LAST, translate(u"MsgItemsToBackup"), AddIcon(IDI_ITEMS_TO_BACKUP), nullptr, 1);
    // Named as the backup list names it, whatever the folder is called.
    const HTREEITEM documents = InsertTreeItem(m_hRootItem, TVI_LAST, translate(u"MsgMyDocs"),
                                               AddIcon(IDI_MY_DOCUMENTS), m_pDocuments.get(), 1);
    const HTREEITEM desktop =
        InsertTreeItem(m_hRootItem, TVI_LAST, translate(u"MsgMyDesktop"), AddBitmap(IDB_DESKTOP), m_pDesktop.get(), 1);
    // My Computer is the excluded item. CheckSelectedPath walks through it for full paths and
    // skips it for paths given with a folder token.
    m_Tree.m_hExcludedItem = InsertTreeItem(m_hRootItem, TVI_LAST, translate(u"MsgMyComputer"),
                                            AddBitmap(IDB_MY_COMPUTER), m_pComputer.get(), 1);
    InsertTreeItem(m_hRootItem, TVI_LAST, m_NetworkProvider.getRootName(),
                   PrettyUI::AddOwnedIcon(m_Images, m_NetworkProvider.getRootIcon()), m_pNetwork.get(), 1);
    m_Tree.m_hSpareItem = documents;
    // Desktop and My Documents start unchecked; CheckSelectedPath may check them later.
    Check(desktop, CPretty2CheckTreeCtrl::kUncheck);
    Check(documents, CPretty2CheckTreeCtrl::kUncheck);
    m_Tree.Expand(m_hRootItem, TVE_EXPAND);
    m_Tree.Expand(m_Tree.m_hExcludedItem, TVE_EXPAND);
}

// The last entry ends on top. With more than one entry of a mail kind the
// last is that kind's root, and the chooser works on the same entry.
void CAddNewItemDialog::InsertMailEntries() {
    // `m_EntryItems` runs parallel to `m_Entries` by index, and SyncMailEntry and
    // OnCheckTreeChanged depend on that.
    m_EntryItems.clear();
    for (const MailItemEntry& entry : m_Entries) {
        int image = -1;
        if (entry.kind == MailItemKind::MailStore)
            image = AddIcon(isVistaOrLater() ? IDI_MAIL_STORE : IDI_MAIL_STORE_OLD);
        else
            image = AddIcon(IDI_OUTLOOK);
        // TVI_FIRST puts each entry above the earlier ones; entries A then B end up as B, A, My
        // Documents and so on.
        const HTREEITEM item = InsertTreeItem(m_hRootItem, TVI_FIRST, entry.name, image, nullptr, 1);
        m_EntryItems.push_back(item);
        // A failed insert still pushes its null handle, which keeps the indices aligned with
        // `m_Entries`.
        if (!item) continue;
        Check(item, entry.checked ? CPretty2CheckTreeCtrl::kCheck : CPretty2CheckTreeCtrl::kUncheck);
        m_Tree.Expand(item, TVE_COLLAPSE);
        if (entry.kind == MailItemKind::Outlook) {
            m_Tree.m_hMailRoot1 = item;
            m_strOutlookPath = entry.path;
        } else if (entry.kind == MailItemKind::MailStore) {
            m_Tree.m_hMailRoot2 = item;
            m_strMailStorePath = entry.path;
        }
    }
}

// Walks down from the root item to the item the path names, expanding the
// items on the way, and checks it. A path given with a folder token is looked
// for below the desktop and My Documents items only; a full path inside them
// is found there too, since those items come before My Computer.
void CAddNewItemDialog::CheckSelectedPath(const CString& path) {
    // The token test is case-sensitive and looks only at the start of the path.
    const bool viaToken = startsWith(path, u"%USERPROFILE%") || startsWith(path, u"%DESKTOP%");
    // Expanding the tokens first lets a token path and a full path compare equal against the
    // nodes' paths.
    const ItemPath target(Util::ExpandPathTokens(path));
    HTREEITEM at = m_Tree.GetChildItem(m_hRootItem);
    while (at) {
        FileTree::INode* node = nodeOf(m_Tree, at);
        // Items without a node, such as the mail entries at the top, are passed over as siblings.
        if (!node) {
            at = m_Tree.GetNextSiblingItem(at);
            continue;
        }
        if (at == m_Tree.m_hExcludedItem && !viaToken) {
            // An item is expanded only when it has no child items yet, so its children are not
            // inserted twice before the walk moves into them.
            if (!m_Tree.GetChildItem(at)) m_Tree.Expand(at, TVE_EXPAND);
            at = m_Tree.GetChildItem(at);
            continue;
        }
        const ItemPath nodePath(node->getPath());
        if (nodePath == target) {
            Check(at, CPretty2CheckTreeCtrl::kCheck);
            return;
        }
        // The target lies below this node, so the walk moves down into it. If no child matches,
        // the walk runs out of siblings and the path is silently left unchecked.
        if (nodePath.contains(target)) {
            if (!m_Tree.GetChildItem(at)) m_Tree.Expand(at, TVE_EXPAND);
            at = m_Tree.GetChildItem(at);
            continue;
        }
        at = m_Tree.GetNextSiblingItem(at);
    }
}

BOOL CAddNewItemDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == IDC_TREE && header->code == TVN_ITEMEXPANDING) {
        *result = OnItemExpanding(*reinterpret_cast<const NMTREEVIEWW*>(lParam));
        return TRUE;
    }
    return CCustomSkinDialog::OnNotify(wParam, lParam, result);
}

BOOL CAddNewItemDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == PrettyUI::WM_CHECK_TREE_CHANGED) {
        *result = OnCheckTreeChanged(reinterpret_cast<HTREEITEM>(lParam));
        return TRUE;
    }
    return CCustomSkinDialog::OnWndMsg(message, wParam, lParam, result);
}

LRESULT CAddNewItemDialog::OnItemExpanding(const NMTREEVIEWW& change) {
    // The wait cursor lasts for this handler, since reading folders, shares or mail folders can
    // take time.
    CWaitCursor wait;
    const HTREEITEM item = change.itemNew.hItem;
    FileTree::INode* node = nodeOf(m_Tree, item);
    if (!node) {
        // The flag is set before the folders are read, so a failed read is not tried again on a
        // later expansion and the root stays empty.
        if (item == m_Tree.m_hMailRoot1 && !m_Loaded[MailItemKind::Outlook]) {
            m_Loaded[MailItemKind::Outlook] = true;
            FillOutlookFolders(item, m_strOutlookPath);
        } else if (item == m_Tree.m_hMailRoot2 && !m_Loaded[MailItemKind::MailStore]) {
            m_Loaded[MailItemKind::MailStore] = true;
            FillMailStoreFolders(item, m_strMailStorePath);
        }
        // WM_TREE_EXPANDED is posted on every path, so it arrives after this handler has returned.
        m_Tree.PostMessage(PrettyUI::WM_TREE_EXPANDED);
        return 0;
    }
    try {
        // The count is read before any insertion, and the item's child count becomes the node's
        // own; an empty folder therefore loses its button.
        const int count = node->getChildCount();
        // Children are inserted only while the item still has the placeholder count of 1 and no
        // child items. For example, after a first expansion that found 3 children the count is 3,
        // and a later expansion inserts nothing.
        if (change.itemNew.cChildren == 1 && !m_Tree.GetChildItem(item)) InsertNodeChildren(item, *node);
        TVITEMW children;
        children.mask = TVIF_CHILDREN | TVIF_HANDLE;
        children.hItem = item;
        children.cChildren = count;
        m_Tree.SetItem(&children);
    } catch (const CEasyException& e) {
        ShowError(e.GetText(true));
    }
    m_Tree.PostMessage(PrettyUI::WM_TREE_EXPANDED);
    return 0;
}

void CAddNewItemDialog::InsertNodeChildren(HTREEITEM item, FileTree::INode& node) {
    // A path starting with "\\" marks a network node, whose children are matched against the
    // selected paths below.
    const bool network = startsWith(node.getPath(), u"\\\\");
    const std::vector<FileTree::INode*> children = FileTree::SortedChildren(node);
    // The desktop and My Documents have their own items under the root item;
    // the storage folder is no item to back up.
    const ItemPath documents(getMyDocumentsPath()), desktop(getDesktopPath());
    TVITEMW parent;
    parent.mask = TVIF_IMAGE | TVIF_HANDLE;
    parent.hItem = item;
    // The parent's image is read so that children of other types, such as root nodes, inherit it.
    m_Tree.GetItem(&parent);
    for (FileTree::INode* child : children) {
        const int type = child->getType();
        const CString path = child->getPath();
        if (isContainer(type) && (ItemPath(path) == documents || ItemPath(path) == desktop)) continue;
        // The storage folder is compared as an ItemPath and is skipped only when it is set.
        if (isContainer(type) && !m_strStorageFolder.IsEmpty() && ItemPath(path) == ItemPath(m_strStorageFolder))
            continue;
        const CString text = type == FileTree::DriveNode ? DriveText(*child) : child->getName();
        int image = parent.iImage;
        // Local folder paths end with "/", which tells the icon service what
        // they are; a share's folder is told by the separator of its text.
        if (type == FileTree::FileNode) image = AddShellIcon(path);
        if (isContainer(type)) image = AddShellIcon(network ? path + u"\\" : path);
        const HTREEITEM inserted =
            InsertTreeItem(item, TVI_LAST, text, image, child, type == FileTree::FileNode ? 0 : 1);
        // Root-node children get no check box and are not matched against the selected paths.
        if (type == FileTree::RootNode) {
            Check(inserted, CPretty2CheckTreeCtrl::kRemoveBox);
            continue;
        }
        bool below = false;
        // Only network children are matched here, since local paths were checked up front by
        // CheckSelectedPath. For example, with "\\srv\share\dir" selected, expanding "\\srv"
        // expands "\\srv\share", whose child "\\srv\share\dir" is then checked.
        if (network && FindSelectedPath(path, below)) {
            if (!below) {
                Check(inserted, CPretty2CheckTreeCtrl::kCheck);
                continue;
            }
            // An item expanded toward a selection lying below it still falls through and gets an
            // unchecked box itself.
            m_Tree.Expand(inserted, TVE_EXPAND);
        }
        Check(inserted, CPretty2CheckTreeCtrl::kUncheck);
    }
}

CString CAddNewItemDialog::DriveText(const FileTree::INode& drive) const {
    return PrettyUI::DriveText(drive);
}

// Share paths are UNC texts, whose separator is "\"; they compare exactly.
bool CAddNewItemDialog::FindSelectedPath(const CString& path, bool& below) const {
    // For example, with path "\\srv\a": "\\srv\ab" does not match because the next character is
    // "b", "\\srv\a\x" matches as below, and "\\srv\a" matches exactly.
    if (!m_pSelectedPaths) return false;
    for (const CString& listed : *m_pSelectedPaths) {
        if (!startsWith(listed, path)) continue;
        if (listed.GetLength() == path.GetLength()) {
            below = false;
            return true;
        }
        // `listed` is longer than `path` here, so the index is in range.
        if (listed[path.GetLength()] == u'\\') {
            below = true;
            return true;
        }
    }
    return false;
}

void CAddNewItemDialog::AddMailFolderItem(HTREEITEM parent, const CString& label, const CString& key, bool checked) {
    // The mail folder icon is added to the image list once, on first use.
    if (m_nMailFolderImage < 0) m_nMailFolderImage = AddIcon(IDI_MAIL_FOLDER);
    const HTREEITEM item = InsertTreeItem(parent, TVI_LAST, label, m_nMailFolderImage, nullptr, 0);
    // The key is the Outlook folder name or the OE path's string; SyncMailEntry and
    // OnCheckTreeChanged read it back from here.
    m_MailFolderKeys[item] = key;
    Check(item, checked ? CPretty2CheckTreeCtrl::kCheck : CPretty2CheckTreeCtrl::kUncheck);
}

void CAddNewItemDialog::FillOutlookFolders(HTREEITEM root, const CString& path) {
    try {
        // On failure the error is shown and the root stays empty; its loaded flag is already set.
        m_OutlookFolders = readOutlookFolders();
    } catch (const std::runtime_error& e) {
        ShowError(CString::fromUtf8(e.what()));
        return;
    }
    const std::set<CString> chosen = outlookSelection(path);
    for (const OutlookFolderRef& folder : m_OutlookFolders)
        AddMailFolderItem(root, folder.Name, folder.Name, chosen.count(folder.Name) > 0);
}

void CAddNewItemDialog::FillMailStoreFolders(HTREEITEM root, const CString& path) {
    const std::set<OutlookX::OEFolderPath> chosen = mailStoreSelection(path);
    std::vector<OutlookX::OEFolderPath> folders;
    try {
        folders = readMailStoreFolders();
    } catch (const std::runtime_error& e) {
        ShowError(CString::fromUtf8(e.what()));
        return;
    }
    // Folders are sorted by the OE path order, so the items appear in that order.
    std::sort(folders.begin(), folders.end());
    for (const OutlookX::OEFolderPath& folder : folders)
        AddMailFolderItem(root, folder.GetDisplayPath(), folder.ToString(), chosen.count(folder) > 0);
}

HTREEITEM CAddNewItemDialog::MailRootOf(MailItemKind kind) const {
    if (kind == MailItemKind::Outlook) return m_Tree.m_hMailRoot1;
    if (kind == MailItemKind::MailStore) return m_Tree.m_hMailRoot2;
    // Other kinds have no root in the tree, so SyncMailEntry treats them as not loaded.
    return nullptr;
}

LRESULT CAddNewItemDialog::OnCheckTreeChanged(HTREEITEM item) {
    // Only a change to checked is acted on; unchecking leaves the entries alone.
    if (!item || m_Tree.GetCheckState(item) != CPretty2CheckTreeCtrl::kChecked) return 0;
    const HTREEITEM parent = m_Tree.GetParentItem(item);
    // Checking a folder checks its mail root, and the chooser is not opened from here.
    if (parent && (parent == m_Tree.m_hMailRoot1 || parent == m_Tree.m_hMailRoot2)) {
        Check(parent, CPretty2CheckTreeCtrl::kCheck);
        return 0;
    }
    MailItemKind kind = MailItemKind::None;
    if (item == m_Tree.m_hMailRoot1) kind = MailItemKind::Outlook;
    if (item == m_Tree.m_hMailRoot2) kind = MailItemKind::MailStore;
    if (kind == MailItemKind::None) return 0;
    // The entry is brought up to date from the tree first, so the chooser starts from the folders
    // that are checked now.
    SyncMailEntry(kind);
    const auto at = std::find(m_EntryItems.begin(), m_EntryItems.end(), item);
    if (at == m_EntryItems.end()) return 0;
    MailItemEntry& entry = m_Entries[static_cast<size_t>(at - m_EntryItems.begin())];
    OutlookFoldersChooser* chooser = installedOutlookFoldersChooser();
    const auto mode = kind == MailItemKind::Outlook ? OutlookFoldersChooser::Mode::Outlook
                                                    : OutlookFoldersChooser::Mode::OutlookExpress;
    const OutlookFoldersChooser::Choice choice =
        chooser ? chooser->choose(mode, entry.path, nullptr) : OutlookFoldersChooser::Choice{};
    switch (choice.result) {
        case OutlookFoldersChooser::Choice::Result::Unavailable:
            // Unavailable means nothing was shown, so the check stays and the entry's path is
            // unchanged.
            return 0;
        case OutlookFoldersChooser::Choice::Result::Cancelled:
            Check(item, CPretty2CheckTreeCtrl::kUncheck);
            return 0;
        case OutlookFoldersChooser::Choice::Result::Chosen:
            break;
    }
    entry.path = choice.path;
    (kind == MailItemKind::Outlook ? m_strOutlookPath : m_strMailStorePath) = choice.path;
    // When the folders have not been loaded yet, only the path is stored; FillOutlookFolders or
    // FillMailStoreFolders reads it at the first expansion.
    if (!m_Tree.GetChildItem(item)) return 0;
    const std::set<CString> outlookFolders = outlookSelection(choice.path);
    const std::set<OutlookX::OEFolderPath> storeFolders = mailStoreSelection(choice.path);
    const bool outlook = kind == MailItemKind::Outlook;
    // A Chosen path that selects no folder unchecks the root.
    if (outlook ? outlookFolders.empty() : storeFolders.empty()) {
        Check(item, CPretty2CheckTreeCtrl::kUncheck);
        return 0;
    }
    // Each loaded folder's check is set from whether its key is in the chosen selection.
    for (HTREEITEM folder = m_Tree.GetChildItem(item); folder; folder = m_Tree.GetNextSiblingItem(folder)) {
        const CString& key = m_MailFolderKeys[folder];
        const bool chosen =
            outlook ? outlookFolders.count(key) > 0 : storeFolders.count(OutlookX::OEFolderPath(key)) > 0;
        Check(folder, chosen ? CPretty2CheckTreeCtrl::kCheck : CPretty2CheckTreeCtrl::kUncheck);
    }
    return 0;
}

// Only the kind's root carries its folders; another entry of the same kind
// keeps its path and takes only its check mark from the tree.
void CAddNewItemDialog::SyncMailEntry(MailItemKind kind) {
    const HTREEITEM root = MailRootOf(kind);
    // The count test comes first, so the lookup does not add a flag.
    const bool loaded = root && m_Loaded.count(kind) && m_Loaded[kind];
    for (size_t i = 0; i < m_Entries.size() && i < m_EntryItems.size(); ++i) {
        MailItemEntry& entry = m_Entries[i];
        const HTREEITEM item = m_EntryItems[i];
        if (entry.kind != kind || !item) continue;
        // An unloaded root keeps its path, because its folders were never shown and the tree has
        // nothing to add.
        if (!loaded || item != root) {
            entry.checked = m_Tree.IsChecked(item) ? 1 : 0;
            continue;
        }
        int count = 0;
        CString text;
        std::vector<OutlookX::OEFolderPath> folders;
        for (HTREEITEM folder = m_Tree.GetChildItem(item); folder; folder = m_Tree.GetNextSiblingItem(folder)) {
            if (!m_Tree.IsChecked(folder)) continue;
            ++count;
            if (kind == MailItemKind::MailStore)
                folders.emplace_back(m_MailFolderKeys[folder]);
            else
                text += u"|" + m_MailFolderKeys[folder];
        }
        if (kind == MailItemKind::MailStore) {
            // Mail store folders are sorted before joining, so the same folders always give the
            // same text.
            std::sort(folders.begin(), folders.end());
            text = OutlookX::JoinOEFolderPaths(folders);
        }
        entry.path = CString(kind == MailItemKind::Outlook ? kOutlookPrefix : kMailStorePrefix) + text;
        // The entry counts as checked only when the root is checked and at least one folder under
        // it is checked too.
        entry.checked = m_Tree.IsChecked(item) && count > 0 ? 1 : 0;
    }
}

void CAddNewItemDialog::SyncMailEntries() {
    // Every kind is synced. LegacyOutlookStore has no root, so its entries take only their check
    // marks from the tree.
    for (MailItemKind kind : {MailItemKind::LegacyOutlookStore, MailItemKind::Outlook, MailItemKind::MailStore})
        SyncMailEntry(kind);
}

void CAddNewItemDialog::OnOK() {
    // The entries are synced before the base OnOK ends the dialog, so a caller reading `m_Entries`
    // after DoModal sees them.
    SyncMailEntries();
    if (m_pSelectedPaths) {
        // The caller's list is replaced as a whole; with no list given, nothing is collected.
        m_pSelectedPaths->clear();
        CollectCheckedPaths(m_hRootItem);
    }
    CCustomSkinDialog::OnOK();
}

void CAddNewItemDialog::CollectCheckedPaths(HTREEITEM item) {
    for (HTREEITEM child = m_Tree.GetChildItem(item); child; child = m_Tree.GetNextSiblingItem(child)) {
        // Mail roots are skipped because their selection travels through `m_Entries`.
        if (child == m_Tree.m_hMailRoot1 || child == m_Tree.m_hMailRoot2) continue;
        switch (m_Tree.GetCheckState(child)) {
            case CPretty2CheckTreeCtrl::kChecked:
                // A checked item stands for everything below it.
                if (const FileTree::INode* node = nodeOf(m_Tree, child)) m_pSelectedPaths->push_back(node->getPath());
                break;
            case CPretty2CheckTreeCtrl::kUnchecked:
                break;
            // Any other state means the item is partly checked, so its children are searched.
            default:
                CollectCheckedPaths(child);
                break;
        }
    }
}

}  // namespace dialogs
