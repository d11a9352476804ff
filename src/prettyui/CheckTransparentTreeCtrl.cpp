/*
 * A check-box tree where the user picks what to back up. It has a fixed top item holding
 * Documents, Desktop and Computer items, each backed by a file-tree node, plus one root per mail
 * entry the owner gives. SetSelection stores the wanted paths and mail entries, and FillTree
 * builds the items and then ticks each stored path. Children of file nodes are inserted only when
 * an item expands. Mail folders are read from the process-wide mail folder source on the first
 * expansion of their root. GetSelection turns the ticks back into paths and updates each mail
 * entry's path and checked state. Painting blends the tree over a brightened copy of the
 * background.
 */
#include "prettyui/CheckTransparentTreeCtrl.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "platform/devices/Drives.h"
#include "platform/messages/MessageBoxService.h"
#include "platform_gui/resources/Resources.h"
#include "platform_gui/ui/Cursors.h"
#include "platform_gui/ui/PaintDC.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "prettyui/BitmapDC.h"
#include "prettyui/FileTreeItems.h"
#include "prettyui/ToolkitMessages.h"
#include "prettyui/dialogs/MsgBox.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/ItemPath.h"
#include "shared/Paths.h"
#include "shared/SpecialFolders.h"
#include "shared/StringUtils.h"
#include "shared/WindowsVersion.h"
#include "xml/LangDictionary.h"

namespace PrettyUI::Controls {
namespace {

// Resource ids handed to AddIcon and AddBitmap, which load them into the tree's image list.
constexpr UINT IDI_ITEMS_TO_BACKUP = 230;
constexpr UINT IDI_MY_DOCUMENTS = 4105;
constexpr UINT IDI_MAIL_STORE_OLD = 4106;
constexpr UINT IDI_OUTLOOK = 4107;
constexpr UINT IDI_MAIL_FOLDER = 4108;
constexpr UINT IDI_MAIL_STORE = 4473;
constexpr UINT IDB_MY_COMPUTER = 4079;
constexpr UINT IDB_DESKTOP = 4080;

// What a selection of each mail kind begins with ("///O/", "///E/").
constexpr int kMailPrefixLength = 5;

// Set through setMailFolderSource and not owned here; while it is null, readFolders reports
// success without reading, so mail roots expand with no folders.
MailFolderSource* g_mailFolderSource = nullptr;

CString translate(const char16_t* key) {
    return CLangDictionary::Translate(key);
}

// The item data of a tree item, read back as a file-tree node; items that carry no node give null,
// which callers check.
FileTree::INode* nodeOf(const CTreeCtrl& tree, HTREEITEM item) {
    return reinterpret_cast<FileTree::INode*>(tree.GetItemData(item));
}

// Splits selection text into folder paths and keeps them in an ordered set, so equal paths count
// once and membership is a lookup.
std::set<OutlookX::OEFolderPath> folderSet(const CString& text) {
    const std::vector<OutlookX::OEFolderPath> paths = OutlookX::SplitOEFolderPaths(text);
    return {paths.begin(), paths.end()};
}

// A failure of the mail folder source: its text, to show as it is.
template <class List>
bool readFolders(List (MailFolderSource::*read)(), List& folders, CString& error) {
    // With no source set nothing is read, `folders` keeps what it held, and the call counts as a
    // success.
    if (!g_mailFolderSource) return true;
    // Only std::runtime_error is caught; its message goes to `error` as UTF-8 for the caller to
    // show.
    try {
        folders = (g_mailFolderSource->*read)();
        return true;
    } catch (const std::runtime_error& e) {
        error = CString::fromUtf8(e.what());
        return false;
    }
}

}  // namespace

// Every tree in the module reads mail folders through the last source given here.
void setMailFolderSource(MailFolderSource* source) {
    g_mailFolderSource = source;
}

CCheckTransparentTreeCtrl::~CCheckTransparentTreeCtrl() = default;

// Only stores the selection; FillTree applies it, so it has effect only when called before
// FillTree.
void CCheckTransparentTreeCtrl::SetSelection(const std::vector<CString>& paths,
                                             const std::vector<MailItemEntry>& roots) {
    m_SelectedPaths = paths;
    m_Roots = roots;
}

// Order matters: the image list exists before items get images, the nodes before the fixed items
// that carry them, and all items before the stored paths are ticked, since CheckSelectedPath walks
// down from the top item. False when the image list cannot be made or a file-tree exception was
// shown.
bool CCheckTransparentTreeCtrl::FillTree() {
    SetIncludeUncheckable(true);
    if (!m_Images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 20)) return false;
    m_Images.SetBkColor(GetSysColor(COLOR_WINDOW));
    SetImageList(&m_Images, TVSIL_NORMAL);
    try {
        m_pComputer.reset(FileTree::CreateRootNode());
        m_pDesktop.reset(FileTree::CreateNode(getDesktopPath()));
        m_pDocuments.reset(FileTree::CreateNode(getMyDocumentsPath()));
        // All three nodes read through the same provider member, which must outlive them.
        for (FileTree::INode* node : {m_pComputer.get(), m_pDesktop.get(), m_pDocuments.get()})
            node->setDataProvider(&m_Provider);
        InsertFixedItems();
        InsertRootEntries();
        for (const CString& path : m_SelectedPaths) CheckSelectedPath(path);
        SelectItem(GetRootItem());
        UpdateScrollBars();
        return true;
    } catch (const CEasyException& e) {
        ShowError(e.GetText(true));
        return false;
    }
}

HTREEITEM CCheckTransparentTreeCtrl::InsertTreeItem(HTREEITEM parent, HTREEITEM after, const CString& text, int image,
                                                    const FileTree::INode* node, int children) {
    return InsertFileTreeItem(*this, parent, after, text, image, node, children);
}

int CCheckTransparentTreeCtrl::AddIcon(UINT id) {
    return AddIconResource(m_Images, id);
}

int CCheckTransparentTreeCtrl::AddBitmap(UINT id) {
    return AddBitmapResource(m_Images, id);
}

// The top item holds Documents first, then Desktop and Computer; m_hSpareItem is the Documents
// item and m_hExcludedItem the Computer item, which CheckSelectedPath enters without comparing
// paths.
void CCheckTransparentTreeCtrl::InsertFixedItems() {
    m_hTopItem =
        InsertTreeItem(TVI_ROOT, TVI_LAST, translate(u"MsgItemsToBackup"), AddIcon(IDI_ITEMS_TO_BACKUP), nullptr, 1);
    // Named as the backup list names it, whatever the folder is called.
    m_hSpareItem = InsertTreeItem(m_hTopItem, TVI_FIRST, translate(u"MsgMyDocs"), AddIcon(IDI_MY_DOCUMENTS),
                                  m_pDocuments.get(), 1);
    const HTREEITEM desktop =
        InsertTreeItem(m_hTopItem, TVI_LAST, translate(u"MsgMyDesktop"), AddBitmap(IDB_DESKTOP), m_pDesktop.get(), 1);
    m_hExcludedItem = InsertTreeItem(m_hTopItem, TVI_LAST, translate(u"MsgMyComputer"), AddBitmap(IDB_MY_COMPUTER),
                                     m_pComputer.get(), 1);
    // Desktop and Documents start unticked; the Computer item gets no explicit check here.
    Check(desktop, false);
    Check(m_hSpareItem, false);
    // Expanding Computer raises the expanding notification, so OnItemExpanding inserts its drives
    // now.
    Expand(m_hTopItem, TVE_EXPAND);
    Expand(m_hExcludedItem, TVE_EXPAND);
}

// Each mail root goes after the previous one, starting after Documents, so the roots sit between
// Documents and Desktop in the owner's order.
void CCheckTransparentTreeCtrl::InsertRootEntries() {
    m_hMailRoot1 = m_hMailRoot2 = nullptr;
    m_RootItems.clear();
    HTREEITEM previous = m_hSpareItem;
    // Kept across iterations, so an entry of another kind reuses the previous entry's image, or
    // image 0 when it comes first.
    int image = 0;
    for (const MailItemEntry& entry : m_Roots) {
        switch (entry.kind) {
            case MailItemKind::LegacyOutlookStore:
            case MailItemKind::Outlook:
                image = AddIcon(IDI_OUTLOOK);
                break;
            case MailItemKind::MailStore:
                image = AddIcon(isVistaOrLater() ? IDI_MAIL_STORE : IDI_MAIL_STORE_OLD);
                break;
            default:
                // Keeps the image of the item inserted before it.
                break;
        }
        // m_RootItems gets an entry even when insertion fails, so its indexes keep matching
        // m_Roots; CollectChecked skips the null ones.
        const HTREEITEM item = InsertTreeItem(m_hTopItem, previous, entry.name, image, nullptr, 1);
        m_RootItems.push_back(item);
        if (!item) continue;
        previous = item;
        Check(item, entry.checked != 0);
        // Inserted with a child placeholder and collapsed, so the first expansion fills its
        // folders through OnItemExpanding.
        Expand(item, TVE_COLLAPSE);
        // One root of each kind is remembered; a later entry of the same kind replaces it.
        if (entry.kind == MailItemKind::Outlook) m_hMailRoot1 = item;
        if (entry.kind == MailItemKind::MailStore) m_hMailRoot2 = item;
    }
}

// Walks down from the top item to the item the path names, expanding the
// items on the way, and ticks it. A path given with a folder token is looked
// for below its own item only; a full path inside Documents or Desktop is
// found there too, since those items come first.
void CCheckTransparentTreeCtrl::CheckSelectedPath(const CString& path) {
    const bool viaToken = startsWith(path, u"%USERPROFILE%") || startsWith(path, u"%DESKTOP%");
    const ItemPath target(Util::ExpandPathTokens(path));
    HTREEITEM at = GetChildItem(m_hTopItem);
    while (at) {
        FileTree::INode* node = nodeOf(*this, at);
        if (!node) {
            at = GetNextSiblingItem(at);
            continue;
        }
        // A full path enters the Computer item without comparing its node's path, and its drive
        // items are compared next.
        if (at == m_hExcludedItem && !viaToken) {
            // Children exist only after an expansion, so an item never expanded is expanded first,
            // which fills it through OnItemExpanding.
            if (!GetChildItem(at)) Expand(at, TVE_EXPAND);
            at = GetChildItem(at);
            continue;
        }
        const ItemPath nodePath(node->getPath());
        // E.g. target C:/a/b/: drive C: contains it, so the walk descends; folder a contains it,
        // so it descends again; b equals it and is ticked. If no sibling matches, the walk runs
        // out and nothing is ticked.
        if (nodePath == target) {
            Check(at, true);
            return;
        }
        if (nodePath.contains(target)) {
            if (!GetChildItem(at)) Expand(at, TVE_EXPAND);
            at = GetChildItem(at);
            continue;
        }
        at = GetNextSiblingItem(at);
    }
}

void CCheckTransparentTreeCtrl::ShowError(const CString& text) {
    dialogs::ShowMessage(text, CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, this);
}

void CCheckTransparentTreeCtrl::Check(HTREEITEM item, bool check) {
    const int action = check ? kCheck : kUncheck;
    UpdateItemCheck(item, &action);
}

// m_SelectedPaths is rebuilt from the ticks, replacing what SetSelection stored; the mail entries
// in m_Roots are updated in place and then copied out.
void CCheckTransparentTreeCtrl::GetSelection(std::vector<CString>& paths, std::vector<MailItemEntry>& roots) {
    m_SelectedPaths.clear();
    CollectChecked(m_hTopItem);
    paths = m_SelectedPaths;
    roots = m_Roots;
}

void CCheckTransparentTreeCtrl::CollectChecked(HTREEITEM item) {
    if (!item) return;
    // Mail roots are skipped here; their folders are read by the loop over m_Roots below.
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) {
        if (child == m_hMailRoot1 || child == m_hMailRoot2) continue;
        switch (GetCheckState(child)) {
            case kChecked:
                // A ticked item stands for everything below it.
                if (const FileTree::INode* node = nodeOf(*this, child)) m_SelectedPaths.push_back(node->getPath());
                break;
            case kUnchecked:
                break;
            default:
                // A partly ticked item is descended into, so its ticked descendants are listed one
                // by one.
                CollectChecked(child);
                break;
        }
    }
    for (size_t i = 0; i < m_Roots.size() && i < m_RootItems.size(); ++i) {
        const HTREEITEM root = m_RootItems[i];
        if (!root) continue;
        MailItemEntry& entry = m_Roots[i];
        int ticked = 0;
        const CString folders = TickedFolders(root, entry.kind, ticked);
        // A root whose folders were never loaded keeps its stored path, since no folder ticks
        // exist for it; only its own tick is copied.
        const bool outlook = root == m_hMailRoot1 && m_bOutlookRootFilled;
        const bool mailStore = root == m_hMailRoot2 && m_bMailStoreRootFilled;
        if (outlook || mailStore) {
            entry.path = CString(outlook ? u"///O/" : u"///E/") + folders;
            // The root counts as checked only when it is ticked and at least one folder below it
            // is ticked.
            entry.checked = IsChecked(root) && ticked > 0 ? 1 : 0;
        } else {
            entry.checked = IsChecked(root) ? 1 : 0;
        }
    }
}

// The selection text of the ticked folders below a mail root, and how many
// are ticked.
CString CCheckTransparentTreeCtrl::TickedFolders(HTREEITEM root, MailItemKind kind, int& count) const {
    // An item with no recorded key gives an empty key.
    const auto keyOf = [this](HTREEITEM item) {
        const auto found = m_MailFolderKeys.find(item);
        return found == m_MailFolderKeys.end() ? CString() : found->second;
    };
    count = 0;
    // Mail store folders are one level deep and are joined in set order, with duplicates merged.
    // Other kinds look two levels down and are written in tree order, each key after a '|'.
    if (kind == MailItemKind::MailStore) {
        std::set<OutlookX::OEFolderPath> chosen;
        for (HTREEITEM child = GetChildItem(root); child; child = GetNextSiblingItem(child)) {
            if (!IsChecked(child)) continue;
            ++count;
            chosen.insert(OutlookX::OEFolderPath(keyOf(child)));
        }
        return OutlookX::JoinOEFolderPaths({chosen.begin(), chosen.end()});
    }
    CString text;
    for (HTREEITEM child = GetChildItem(root); child; child = GetNextSiblingItem(child)) {
        if (IsChecked(child)) {
            ++count;
            text += u"|" + keyOf(child);
        }
        // Grandchildren are visited under every child, whether that child is ticked or not.
        for (HTREEITEM grandchild = GetChildItem(child); grandchild; grandchild = GetNextSiblingItem(grandchild)) {
            if (!IsChecked(grandchild)) continue;
            ++count;
            text += u"|" + keyOf(grandchild);
        }
    }
    return text;
}

MailItemEntry& CCheckTransparentTreeCtrl::FindRootItem(std::vector<MailItemEntry>& roots, MailItemKind kind) {
    // The first entry of the kind wins.
    for (MailItemEntry& entry : roots)
        if (entry.kind == kind) return entry;
    // Callers may write to the answer; the next caller still gets an empty one.
    static MailItemEntry none;
    none = MailItemEntry();
    return none;
}

// The Documents kind ticks the Documents item. The two mail kinds tick their root and each folder
// below it. Any other kind, or a kind whose root was never inserted, does nothing.
void CCheckTransparentTreeCtrl::SetRootCheck(int kind, bool check) {
    if (kind == kMyDocumentsKind) {
        Check(m_hSpareItem, check);
        return;
    }
    HTREEITEM root = nullptr;
    if (kind == static_cast<int>(MailItemKind::Outlook)) root = m_hMailRoot1;
    if (kind == static_cast<int>(MailItemKind::MailStore)) root = m_hMailRoot2;
    if (!root) return;
    // Folders must exist before they can be ticked, so an empty root is filled first without
    // showing the expansion.
    if (!GetChildItem(root)) LoadChildrenHidden(root);
    Check(root, check);
    for (HTREEITEM child = GetChildItem(root); child; child = GetNextSiblingItem(child)) Check(child, check);
}

bool CCheckTransparentTreeCtrl::CheckMailRoot(MailItemKind kind) {
    const CString selection = FindRootItem(kind).path;
    // Drops the kind prefix; a selection no longer than the prefix chooses nothing.
    const CString rest = selection.GetLength() > kMailPrefixLength ? selection.Mid(kMailPrefixLength) : CString();
    HTREEITEM root = nullptr;
    if (kind == MailItemKind::Outlook) root = m_hMailRoot1;
    if (kind == MailItemKind::MailStore) root = m_hMailRoot2;
    // Mail store folders are matched as folder paths by their recorded keys;
    // m_MailFolderKeys[child] adds an empty key for an item that has none.
    if (kind == MailItemKind::MailStore) {
        const std::set<OutlookX::OEFolderPath> chosen = folderSet(rest);
        for (HTREEITEM child = root ? GetChildItem(root) : nullptr; child; child = GetNextSiblingItem(child))
            Check(child, chosen.count(OutlookX::OEFolderPath(m_MailFolderKeys[child])) > 0);
        // With no folder chosen the root itself is cleared as well.
        if (chosen.empty() && root) Check(root, false);
        return !chosen.empty();
    }
    std::vector<CString> pieces;
    tokenize(rest, u'|', pieces);
    // While the root has no folder items, nothing is ticked; the answer only tells whether the
    // selection names any folder.
    if (!root || !GetChildItem(root)) return !pieces.empty();
    const std::set<CString> chosen(pieces.begin(), pieces.end());
    for (HTREEITEM child = GetChildItem(root); child; child = GetNextSiblingItem(child))
        Check(child, chosen.count(m_MailFolderKeys[child]) > 0);
    if (chosen.empty()) Check(root, false);
    return !chosen.empty();
}

// Fills the item's children through the expansion without showing it.
void CCheckTransparentTreeCtrl::LoadChildrenHidden(HTREEITEM item) {
    // The first visible item is brought back afterwards, so the expand and collapse leave the view
    // where it was.
    const HTREEITEM firstVisible = GetFirstVisibleItem();
    // Hidden while expanding, so the window is not drawn in between.
    ModifyStyle(WS_VISIBLE, 0);
    Expand(item, TVE_EXPAND);
    Expand(item, TVE_COLLAPSE);
    if (firstVisible) EnsureVisible(firstVisible);
    ModifyStyle(0, WS_VISIBLE);
    UpdateScrollBars();
    Invalidate(TRUE);
}

LRESULT CCheckTransparentTreeCtrl::OnItemExpanding(const NMTREEVIEWW& change) {
    CWaitCursor wait;
    const HTREEITEM item = change.itemNew.hItem;
    FileTree::INode* node = nodeOf(*this, item);
    if (!node) {
        // The flag is set before filling, so a failed read is shown once and not retried on later
        // expansions.
        if (item == m_hMailRoot1 && !m_bOutlookRootFilled) {
            m_bOutlookRootFilled = true;
            FillOutlookFolders(item, FindRootItem(MailItemKind::Outlook).path);
        } else if (item == m_hMailRoot2 && !m_bMailStoreRootFilled) {
            m_bMailStoreRootFilled = true;
            FillMailStoreFolders(item, FindRootItem(MailItemKind::MailStore).path);
        }
        // Returning 0 lets the expansion go ahead.
        return 0;
    }
    try {
        const int count = node->getChildCount();
        // Children are inserted once, while the item still has its one-child placeholder and no
        // child items. The child count is then set to the node's real count, so an empty folder
        // loses its expand button.
        if (change.itemNew.cChildren == 1 && !GetChildItem(item)) {
            InsertNodeChildren(item, *node);
            TVITEMW children;
            children.mask = TVIF_CHILDREN | TVIF_HANDLE;
            children.hItem = item;
            children.cChildren = count;
            SetItem(&children);
        }
    } catch (const CEasyException& e) {
        ShowError(e.GetText(true));
    }
    RefreshAfterExpansion();
    return 0;
}

void CCheckTransparentTreeCtrl::InsertNodeChildren(HTREEITEM item, FileTree::INode& node) {
    const std::vector<FileTree::INode*> children = FileTree::SortedChildren(node);
    // Documents and Desktop have their own items under the top item.
    const ItemPath documents(getMyDocumentsPath()), desktop(getDesktopPath());
    TVITEMW parent;
    parent.mask = TVIF_IMAGE | TVIF_HANDLE;
    parent.hItem = item;
    GetItem(&parent);
    const int parentImage = parent.iImage;
    for (FileTree::INode* child : children) {
        const int type = child->getType();
        // Drives and folders get a shell icon and a child placeholder, and files a shell icon and
        // none. Any other node type reuses the parent's image and gets a placeholder.
        const bool container = type == FileTree::DriveNode || type == FileTree::FolderNode;
        if (container) {
            const ItemPath path(child->getPath());
            if (path == documents || path == desktop) continue;
        }
        const CString text = type == FileTree::DriveNode ? DriveText(*child) : child->getName();
        const int image = container || type == FileTree::FileNode ? ShellIcon(child->getPath()) : parentImage;
        const HTREEITEM inserted =
            InsertTreeItem(item, TVI_LAST, text, image, child, type == FileTree::FileNode ? 0 : 1);
        // Each new item starts unticked.
        Check(inserted, false);
    }
}

CString CCheckTransparentTreeCtrl::DriveText(const FileTree::INode& drive) const {
    return PrettyUI::DriveText(drive);
}

// Folder paths end with "/", which tells the icon service what they are, so
// the path goes as the node gives it.
int CCheckTransparentTreeCtrl::ShellIcon(const CString& path) {
    return AddShellIcon(m_Images, path);
}

void CCheckTransparentTreeCtrl::RefreshAfterExpansion() {
    // Erases everything, so the next paint blends over a fresh background.
    Invalidate(TRUE);
    // Moving to the same place makes the bars follow the new extent.
    const CRect rect = RectInParentOf(*this);
    MoveWindow(&rect, TRUE);
}

void CCheckTransparentTreeCtrl::AddMailFolderItem(HTREEITEM parent, const CString& text, const CString& key,
                                                  bool ticked) {
    // The mail folder icon is added once, and its index is reused for every folder.
    if (m_nMailFolderImage < 0) m_nMailFolderImage = AddIcon(IDI_MAIL_FOLDER);
    const HTREEITEM item = InsertTreeItem(parent, TVI_LAST, text, m_nMailFolderImage, nullptr, 0);
    // Ticks and selections are matched by this key, not by the text shown.
    m_MailFolderKeys[item] = key;
    Check(item, ticked);
}

// Each Outlook folder name serves as both text and key. A folder is ticked when the stored
// selection, after its prefix and split at '|', lists it.
void CCheckTransparentTreeCtrl::FillOutlookFolders(HTREEITEM root, const CString& selection) {
    std::vector<CString> folders;
    CString error;
    if (!readFolders(&MailFolderSource::outlookFolders, folders, error)) {
        ShowError(error);
        return;
    }
    std::vector<CString> pieces;
    // std::min keeps the start of Mid within a selection shorter than the prefix.
    tokenize(selection.Mid(std::min(kMailPrefixLength, selection.GetLength())), u'|', pieces);
    const std::set<CString> chosen(pieces.begin(), pieces.end());
    for (const CString& folder : folders) AddMailFolderItem(root, folder, folder, chosen.count(folder) > 0);
}

void CCheckTransparentTreeCtrl::FillMailStoreFolders(HTREEITEM root, const CString& selection) {
    const std::set<OutlookX::OEFolderPath> chosen =
        folderSet(selection.Mid(std::min(kMailPrefixLength, selection.GetLength())));
    std::vector<OutlookX::OEFolderPath> listed;
    CString error;
    if (!readFolders(&MailFolderSource::mailStoreFolders, listed, error)) {
        ShowError(error);
        return;
    }
    // Sorted, each folder once.
    const std::set<OutlookX::OEFolderPath> folders(listed.begin(), listed.end());
    // Shown by display path but keyed by the string form, which TickedFolders and CheckMailRoot
    // match.
    for (const OutlookX::OEFolderPath& folder : folders)
        AddMailFolderItem(root, folder.GetDisplayPath(), folder.ToString(), chosen.count(folder) > 0);
}

// When UpdateBackground succeeds, the background copy is brightened instead of erasing the window;
// otherwise the default erase runs.
void CCheckTransparentTreeCtrl::OnEraseBackground() {
    if (UpdateBackground())
        m_BackgroundCopy.Brighten(255, 30);
    else
        Default();
}

// The tree paints itself off screen; where it shows the window colour the
// lightened background shows instead. The picture is put together in a
// scratch copy: the tree repaints without an erase when the selection or the
// caret moves, and the copy must still be the plain background then.
void CCheckTransparentTreeCtrl::OnPaint() {
    CPaintDC screen(this);
    CRect client;
    GetClientRect(&client);
    const int width = client.Width(), height = client.Height();
    CDC treeDC, maskDC;
    CBitmap treeImage, mask;
    // Without an off-screen DC and bitmap, nothing is drawn on this paint.
    if (!treeDC.CreateCompatibleDC(&screen) || !treeImage.CreateCompatibleBitmap(&screen, width, height)) return;
    CBitmap* oldTree = treeDC.SelectObject(&treeImage);
    // The control paints its items into the off-screen bitmap through the DC passed as WPARAM.
    DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(treeDC.GetSafeHdc()), 0);
    DrawIncludedBoxes(treeDC);
    // The background copy covers the window, frame included.
    CRect window;
    GetWindowRect(&window);
    POINT origin{0, 0};
    ClientToScreen(&origin);
    // The client rectangle in window coordinates; e.g. a client origin at screen (110,52) in a
    // window at (100,50) gives an offset of (10,2).
    const CRect underClient(origin.x - window.left, origin.y - window.top, origin.x - window.left + width,
                            origin.y - window.top + height);
    CDIB scratch;
    const bool background = m_BackgroundCopy.GetHandle() && m_BackgroundCopy.Copy(&scratch, underClient);
    if (background && maskDC.CreateCompatibleDC(&screen) && mask.CreateBitmap(width, height, 1, 1, nullptr)) {
        CBitmap* oldMask = maskDC.SelectObject(&mask);
        treeDC.SetBkColor(GetSysColor(COLOR_WINDOW));
        // Blitting colour into a monochrome bitmap makes pixels of the background colour, here the
        // window colour, white and all others black.
        maskDC.BitBlt(0, 0, width, height, &treeDC, 0, 0, SRCCOPY);
        BitmapDC composite(screen, scratch.GetHandle());
        if (composite.IsValid()) {
            CDC& dc = *composite.GetDC();
            // With white as background and black as text colour, the mono mask expands to all-ones
            // and all-zeros pixels.
            dc.SetBkColor(RGB(255, 255, 255));
            dc.SetTextColor(RGB(0, 0, 0));
            // XOR the tree in, AND with the mask, XOR the tree again: under white mask pixels the
            // background returns unchanged, and under black ones the tree's own pixels remain.
            dc.BitBlt(0, 0, width, height, &treeDC, 0, 0, SRCINVERT);
            dc.BitBlt(0, 0, width, height, &maskDC, 0, 0, SRCAND);
            dc.BitBlt(0, 0, width, height, &treeDC, 0, 0, SRCINVERT);
            screen.BitBlt(0, 0, width, height, &dc, 0, 0, SRCCOPY);
        }
        maskDC.SelectObject(oldMask);
    } else if (!background) {
        // Nothing to show through: the tree as it painted itself.
        screen.BitBlt(0, 0, width, height, &treeDC, 0, 0, SRCCOPY);
    }
    treeDC.SelectObject(oldTree);
}

BOOL CCheckTransparentTreeCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (message) {
        case WM_ERASEBKGND:
            // Returning TRUE with a result of 1 tells Windows the background is already erased.
            OnEraseBackground();
            *result = 1;
            return TRUE;
        case WM_PAINT:
            OnPaint();
            return TRUE;
        case WM_VSCROLL:
        case WM_HSCROLL:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            // Every paint composites over a freshly erased background.
            Invalidate(TRUE);
            break;
        case WM_REFLECT_BASE + WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (!header) break;
            switch (header->code) {
                case TVN_ITEMEXPANDING:
                    *result = OnItemExpanding(*reinterpret_cast<const NMTREEVIEWW*>(lParam));
                    return TRUE;
                case TVN_SELCHANGED:
                    // The pretty tree's bars follow the selection too.
                    Invalidate(TRUE);
                    break;
                case TVN_SELCHANGING:
                case NM_KILLFOCUS:
                case NM_RCLICK:
                    // Forces a full repaint and returns without the base class seeing the
                    // notification.
                    Invalidate(TRUE);
                    return TRUE;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
    // All other messages, and those above that break out of the switch, also reach the base class.
    return CPretty2CheckTreeCtrl::OnWndMsg(message, wParam, lParam, result);
}

}  // namespace PrettyUI::Controls
