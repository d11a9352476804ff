/*
 * Shows the stored contents of one stored item as a tree and restores its nodes. OnInitDialog
 * builds a storage-index data provider and a root node for m_itemPath, inserts the root and
 * expands it. Each later expansion reads a node's sorted children into the tree only while the
 * item has no child items yet. Every tree item carries its node pointer as item data, which NodeOf
 * and StoredPathOf read back. A right click restores through a yes/no prompt or a version menu; a
 * drag hands m_dropName to DragStoredItem, and the later WM_RESTORE_TO_DROP_TARGET restores into
 * it through RestoreNode. Exceptions on these paths end in Fail.
 */
#include "application/pickers/BrowseStorageDialog.h"

#include <exception>
#include <vector>

#include "application/dialogs/ProgressDialog.h"
#include "application/mainwindow/DragOut.h"
#include "application/mainwindow/MainDialog.h"
#include "application/program/PrivateMessages.h"
#include "devices/DeviceFactory.h"
#include "operations/BackupHandlerTranslator.h"
#include "operations/RestoreOperation.h"
#include "platform/com/Com.h"
#include "platform/files/FileApi.h"
#include "platform/shell/IconProvider.h"
#include "platform/time/FileTime.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/FileTreeItems.h"
#include "prettyui/ToolkitMessages.h"
#include "prettyui/VersionMenu.h"
#include "prettyui/WindowAligner.h"
#include "prettyui/dialogs/MsgBox.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/EasyException.h"
#include "shared/ItemKey.h"
#include "shared/ItemPath.h"
#include "xml/LangDictionary.h"

namespace dialogs {
namespace {

constexpr int kSkinWidth = 380;
constexpr int kSkinHeight = 300;
constexpr int kSkinStyle = 0x1F;
constexpr int kButtonSpacing = 25;
constexpr UINT kButtonAlignment = 0x605;

// The layout places the items again in the skin's areas; the template only
// has to make them.
void registerTemplate() {
    using platform::gui::DialogItem;
    // The static local runs the lambda once per process, however many dialogs are constructed, so
    // the template is registered a single time before any DoModal needs IDD.
    static const bool registered = [] {
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            CBrowseStorageDialog::IDD,
            {kSkinWidth, kSkinHeight},
            WS_POPUP,
            {DialogItem{CBrowseStorageDialog::IDC_STORAGE_TREE,
                        WC_TREEVIEW,
                        {7, 60, 373, 250},
                        WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                        0,
                        u""},
             DialogItem{IDOK, WC_BUTTON, {150, 270, 230, 290}, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0,
                        u"OK"}}});
        return true;
    }();
    (void)registered;
}

bool startsWith(const CString& text, const char16_t* prefix) { return text.view().starts_with(prefix); }

// The version query's events reach the main window, all but its end: the
// query is part of starting the restore, not a run of its own.
class QueryEvents : public Activity::BackupHandlerTranslator {
public:
    using BackupHandlerTranslator::BackupHandlerTranslator;
    // Only the end is swallowed; RestoreItem closes the query itself with EndVersionQuery once the
    // menu has returned, whether or not a version was chosen.
    void onFinished(AbstractOperation*) override {}
};

CString userText(const char16_t* key) { return settings::get<CString>(key, settings::kCurrentUserProfile); }

// True when ProcessOnlyNewFiles is off in the current user's profile; every RestoreOperation built
// here receives it.
bool overwriteAll() {
    return !settings::get<bool>(settings::keys::ProcessOnlyNewFiles, settings::kCurrentUserProfile);
}

}  // namespace

CBrowseStorageDialog::CBrowseStorageDialog(CWnd* parent)
    : CCustomSkinDialog(IDD, CSize(kSkinWidth, kSkinHeight), kSkinStyle, parent) {
    // Registered before DoModal, which creates the dialog from the template with this IDD.
    registerTemplate();
}

CBrowseStorageDialog::~CBrowseStorageDialog() = default;

CString CBrowseStorageDialog::GetTitle() {
    return CLangDictionary::Translate(u"BrowseStorageTitle");
}

void CBrowseStorageDialog::DoDataExchange(CDataExchange* pDX) {
    CCustomSkinDialog::DoDataExchange(pDX);
    DDX_TextControl(pDX, IDC_STORAGE_TREE, tree_, CString());
    DDX_TextControl(pDX, IDOK, m_BtnOk, u"OkButton");
}

BOOL CBrowseStorageDialog::OnInitDialog() {
    CCustomSkinDialog::OnInitDialog();
    // Cleared at each start, so a drop message before any drag fails in OnRestoreToDropTarget
    // instead of using a stale item.
    m_dragItem = nullptr;
    PrettyUI::Helpers::CWindowAligner aligner(this, 0, kButtonSpacing);
    aligner.m_windows = {&m_BtnOk};
    aligner.Align(GetAreaRect(3), kButtonAlignment);
    tree_.MoveWithScrollBars(GetAreaRect(1));
    try {
        m_dataProvider = std::make_unique<FileTree::StorageInfoDataProvider>();
        // A special item names its children by item keys.
        m_rootNode = std::make_unique<FileTree::StorageInfoNodeImpl>(FileTree::PathNode, m_itemPath,
                                                                     startsWith(m_itemPath, u"///"));
        m_rootNode->setDataProvider(m_dataProvider.get());
        m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 10, 10);
        m_images.SetBkColor(RGB(255, 255, 255));
        tree_.SetImageList(&m_images, TVSIL_NORMAL);
        m_rootNode->getChildCount();
        const HTREEITEM root =
            PrettyUI::InsertFileTreeItem(tree_, TVI_ROOT, TVI_LAST, ItemPath(m_itemPath).getDisplayName(),
                                         ImageOf(*m_rootNode), m_rootNode.get(), 1);
        tree_.Expand(root, TVE_EXPAND);
    } catch (const CEasyException& e) {
        Fail(e.GetText(true));
    } catch (const std::exception& e) {
        Fail(CString::fromUtf8(e.what()));
    }
    tree_.UpdateScrollBars();
    return TRUE;
}

FileTree::INode* CBrowseStorageDialog::NodeOf(HTREEITEM item) const {
    // The item data is the node pointer given to InsertFileTreeItem; a null item gives a null node
    // without asking the tree.
    return item ? reinterpret_cast<FileTree::INode*>(tree_.GetItemData(item)) : nullptr;
}

CString CBrowseStorageDialog::StoredPathOf(HTREEITEM item) const {
    const FileTree::INode* node = NodeOf(item);
    return node ? node->getChildPath(CString()) : CString();
}

// Caches by handle, so an icon returned again for another node is added to the image list only
// once; a null icon gives -1, no image.
int CBrowseStorageDialog::ImageOf(HICON icon) {
    if (!icon) return -1;
    const auto known = m_iconIndex.find(icon);
    if (known != m_iconIndex.end()) return known->second;
    const int index = m_images.Add(icon);
    m_iconIndex.emplace(icon, index);
    return index;
}

int CBrowseStorageDialog::ImageOf(FileTree::INode& node) {
    // A node's own icon wins; the shell is asked only for nodes without one.
    if (const HICON stored = node.getIcon()) return ImageOf(stored);
    // Special items (mail stores, file types) have no file-tree icon.
    const CString path = node.getChildPath(CString());
    if (startsWith(path, u"///")) return -1;
    // A file node, or a path node with no children, gets the icon for a file of its name; every
    // other node gets the folder icon.
    const bool file = node.getType() == FileTree::FileNode ||
                      (node.getType() == FileTree::PathNode && node.getChildCount() == 0);
    SHFILEINFOW info;
    // With SHGFI_USEFILEATTRIBUTES the path need not exist on disk; the icon follows the name and
    // the attribute passed. Failure or no icon gives -1.
    if (!SHGetFileInfoW(path, file ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                        SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_ICON) ||
        !info.hIcon)
        return -1;
    // Cached by system image index, so all nodes sharing a shell icon share one image. The image
    // list keeps its own copy, so the returned handle is destroyed on every call, cached or not.
    auto known = m_shellIconIndex.find(info.iIcon);
    if (known == m_shellIconIndex.end()) known = m_shellIconIndex.emplace(info.iIcon, m_images.Add(info.hIcon)).first;
    DestroyIcon(info.hIcon);
    return known->second;
}

void CBrowseStorageDialog::Fail(const CString& text) {
    ShowMessage(text, CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, this);
    // Posted rather than sent, so the dialog closes after the current handler has unwound instead
    // of inside it.
    PostMessage(WM_CLOSE);
}

BOOL CBrowseStorageDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Only the storage tree's notifications are handled here; all others, and unhandled codes from
    // the tree, go to the base dialog.
    if (!header || header->idFrom != IDC_STORAGE_TREE) return CCustomSkinDialog::OnNotify(wParam, lParam, result);
    const auto& change = *reinterpret_cast<const NMTREEVIEWW*>(lParam);
    switch (header->code) {
        case TVN_ITEMEXPANDINGW:
            // Only expansion fills children; a collapse passes through with no work.
            if (change.action & TVE_EXPAND) OnItemExpanding(change.itemNew.hItem);
            break;
        case TVN_BEGINDRAGW:
            OnBeginDrag(change.itemNew.hItem);
            break;
        case NM_RCLICK:
            OnRightClick();
            break;
        default:
            return CCustomSkinDialog::OnNotify(wParam, lParam, result);
    }
    *result = 0;
    return TRUE;
}

BOOL CBrowseStorageDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_RESTORE_TO_DROP_TARGET) return CCustomSkinDialog::OnWndMsg(message, wParam, lParam, result);
    *result = OnRestoreToDropTarget();
    return TRUE;
}

void CBrowseStorageDialog::OnItemExpanding(HTREEITEM item) {
    FileTree::INode* node = NodeOf(item);
    // Children are read only while the item has none in the tree, so reopening an item does not
    // read the index again.
    if (node && !tree_.GetChildItem(item)) {
        try {
            // A file never has children, so it shows no button.
            for (FileTree::INode* child : FileTree::SortedChildren(*node)) {
                PrettyUI::InsertFileTreeItem(tree_, item, TVI_LAST, ItemPath(child->getName()).getDisplayName(),
                                             ImageOf(*child), child,
                                             child->getType() == FileTree::FileNode ? 0 : 1);
            }
        } catch (const CEasyException& e) {
            Fail(e.GetText(true));
        } catch (const std::exception& e) {
            Fail(CString::fromUtf8(e.what()));
        }
        // An empty folder loses its button, as the system's tree does.
        TVITEMW children;
        children.mask = TVIF_CHILDREN | TVIF_HANDLE;
        children.hItem = item;
        children.cChildren = tree_.GetChildItem(item) ? 1 : 0;
        tree_.SetItem(&children);
    }
    // Posted after every expansion, whether or not children were read.
    tree_.PostMessage(PrettyUI::WM_TREE_EXPANDED);
}

void CBrowseStorageDialog::OnRightClick() {
    // NM_RCLICK carries no point, so the cursor is read in screen coordinates and converted to the
    // tree's client ones; a click on empty space does nothing, and the hit item is selected before
    // the restore.
    POINT cursor{};
    ::GetCursorPos(&cursor);
    tree_.ScreenToClient(&cursor);
    const HTREEITEM item = tree_.HitTest(cursor);
    if (!item) return;
    tree_.SelectItem(item);
    RestoreItem(item);
}

void CBrowseStorageDialog::RestoreItem(HTREEITEM item) {
    const FileTree::INode* node = NodeOf(item);
    if (!node) return;
    // The file-type entries are no stored files of their own.
    const CString name = node->getName();
    if ((node->getType() == FileTree::FolderNode && startsWith(name, u"///FT")) ||
        (node->getType() == FileTree::PathNode && startsWith(name, u"///FTC")))
        return;
    const CString path = StoredPathOf(item);
    try {
        // When the storage keeps exactly one version, a yes/no prompt replaces the version menu;
        // Yes (MSG_RESULT_FIRST) restores to where the item was backed up from.
        if (settings::get<int>(settings::keys::MaxStoredVersions, settings::kCurrentUserProfile) == 1) {
            if (ShowMessage(u"MsgRestoreYesNo", CString(), MSG_BUTTONS_YESNO | MSG_ICON_QUESTION, true, this) ==
                MSG_RESULT_FIRST)
                RestoreNode(path, CString());
            return;
        }
        // Without the main window no version can be queried and nothing is restored.
        CMainDialog* main = GetMainDialog();
        if (!main) return;
        PrettyUI::VersionChoice choice;
        QueryEvents queryEvents(main);
        const bool chosen = PrettyUI::ChooseVersionFromMenu(choice, path, &queryEvents);
        main->EndVersionQuery();
        if (!chosen) return;
        // The chosen file time becomes the restore's tick count; the restore goes to the original
        // place and reportEnd is true, so its end is reported.
        auto restore = new RestoreOperation(CreateTargetDevice(), GetStorageUserName(), std::vector<CString>{path},
                                            userText(settings::keys::Password), overwriteAll(),
                                            static_cast<LONGLONG>(platform::fileTimeToTicks(choice.time)));
        RunRestore(restore, true);
    } catch (const CEasyException& e) {
        Fail(e.GetText(true));
    } catch (const std::exception& e) {
        Fail(CString::fromUtf8(e.what()));
    }
}

bool CBrowseStorageDialog::RestoreNode(const CString& storedPath, const CString& destination) {
    try {
        CMainDialog* main = GetMainDialog();
        LONGLONG time = 0;
        // ChooseRestoreVersion fills time; when it answers false, or no main window exists,
        // nothing runs and false is returned.
        if (!main || !main->ChooseRestoreVersion({storedPath}, time, main)) return false;
        const std::shared_ptr<Device> device = CreateTargetDevice();
        const CString user = GetStorageUserName();
        const CString password = userText(settings::keys::Password);
        // An empty destination picks the constructor taking a list of paths; a drop target picks
        // the one taking a single path and its destination.
        AbstractOperation* restore =
            destination.IsEmpty()
                ? new RestoreOperation(device, user, std::vector<CString>{storedPath}, password, overwriteAll(), time)
                : new RestoreOperation(device, user, storedPath, password, destination, overwriteAll(), time);
        // Only the restore to the original place reports its end.
        RunRestore(restore, destination.IsEmpty());
        ::SetForegroundWindow(GetSafeHwnd());
        return true;
    } catch (const CEasyException& e) {
        Fail(e.GetText(true));
    } catch (const std::exception& e) {
        Fail(CString::fromUtf8(e.what()));
    }
    return false;
}

void CBrowseStorageDialog::RunRestore(AbstractOperation* restore, bool reportEnd) {
    // The progress dialog has shown an error or the user cancelled.
    if (CProgressDialog(this, restore, nullptr).DoModal() != IDOK || !reportEnd) return;
    ShowMessage(u"MsgRestoreFinished", CString(), MSG_BUTTONS_OK | MSG_ICON_SUCCESS, true, this);
}

void CBrowseStorageDialog::OnBeginDrag(HTREEITEM item) {
    // A null item from the notification falls back to the selected item; with neither, no drag
    // starts.
    m_dragItem = item ? item : tree_.GetSelectedItem();
    if (!m_dragItem) return;
    // Only the last part of the stored path is handed to the drag, and file-type entries are
    // refused before any drag starts.
    const CString storedName = ItemKey::lastPart(StoredPathOf(m_dragItem));
    if (startsWith(storedName, u"///FTC/") || startsWith(storedName, u"///FT/")) return;
    try {
        // Only program exceptions are caught here; other exceptions leave this handler.
        DragStoredItem(GetSafeHwnd(), 0, tree_.GetSafeHwnd(), storedName, m_dropName);
    } catch (const CEasyException& e) {
        Fail(e.GetText(true));
    }
}

LRESULT CBrowseStorageDialog::OnRestoreToDropTarget() {
    // Without a dragged item or a staged drop name the message fails at once with E_FAIL.
    if (!m_dragItem || m_dropName.IsEmpty()) return E_FAIL;
    return RestoreNode(StoredPathOf(m_dragItem), m_dropName) ? 0 : E_FAIL;
}

// Construction installs this object as the storage browser.
StorageBrowserDialog::StorageBrowserDialog() { installStorageBrowser(this); }

StorageBrowserDialog::~StorageBrowserDialog() {
    // Uninstalls only while still the installed one, so a browser installed later is left in
    // place.
    if (installedStorageBrowser() == this) installStorageBrowser(nullptr);
}

void StorageBrowserDialog::browse(const CString& itemPath, CWnd* parent) {
    CBrowseStorageDialog dialog(parent);
    // Set before DoModal because OnInitDialog builds the root node from it.
    dialog.m_itemPath = itemPath;
    dialog.DoModal();
}

}  // namespace dialogs
