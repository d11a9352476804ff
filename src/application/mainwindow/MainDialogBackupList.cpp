// The main window's own edits of the backup list and the storage: items
// added or removed by the automation requests, the "Delete item" command of
// the backup and restore pages, the realtime monitor's changes, and whether
// an item is in the list.
#include <algorithm>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "application/mainwindow/MainDialog.h"
#include "application/program/PrivateMessages.h"
#include "application/program/RealtimeAppLayer.h"
#include "application/program/ReportingFailures.h"
#include "backup/BackupItem.h"
#include "backup/BackupStorageInfo.h"
#include "backup/FileStorageIndex.h"
#include "devices/DeviceFactory.h"
#include "devices/StoragePath.h"
#include "filesystem/FileTypeCatalogue.h"
#include "filesystem/FileTypeCollBackupItem.h"
#include "operations/CheckStorageFormatOperation.h"
#include "operations/DeleteOperation.h"
#include "operations/OperationQueue.h"
#include "operations/OperationsPack.h"
#include "operations/StorageInfoOperation.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/time/FileTime.h"
#include "prettyui/dialogs/MsgBox.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/Assertion.h"
#include "shared/EasyException.h"
#include "shared/ItemPath.h"
#include "shared/Paths.h"
#include "shared/StringUtils.h"

namespace dialogs {

namespace {

constexpr char16_t kFormatPrompt[] = u"MsgUpdateFromOldVersionFormatPrompt";
constexpr char16_t kMyDocuments[] = u"%USERPROFILE%";
constexpr char16_t kFileTypes[] = u"///FTC/";

// The copies of changed paths that posted messages carry, by address. A
// message finds its copy here or not at all: a copy dropped with its window
// is never read through a stale address.
class MonitoredPathCopies {
public:
    // Copies the path into an owned, null-terminated buffer and uses the buffer's own address as
    // the key, so no two live copies share a key. The key is what travels as the message's WPARAM.
    WPARAM add(const CString& path) {
        const auto length = static_cast<size_t>(path.GetLength());
        auto copy = std::make_unique<char16_t[]>(length + 1);
        std::copy_n(path.view().data(), length, copy.get());
        copy[length] = u'\0';
        const auto key = reinterpret_cast<WPARAM>(copy.get());
        std::lock_guard lock(mutex_);
        copies_.emplace(key, std::move(copy));
        return key;
    }
    // Hands ownership to the caller and forgets the key. A second take of the same key, or one
    // after clear, returns nullptr, so each posted copy is read at most once.
    std::unique_ptr<char16_t[]> take(WPARAM key) {
        std::lock_guard lock(mutex_);
        const auto found = copies_.find(key);
        if (found == copies_.end()) return nullptr;
        std::unique_ptr<char16_t[]> copy = std::move(found->second);
        copies_.erase(found);
        return copy;
    }
    // Drops every pending copy; messages still in the queue then find nothing and are ignored by
    // OnMonitoredPathChanged.
    void clear() {
        std::lock_guard lock(mutex_);
        copies_.clear();
    }
    size_t size() {
        std::lock_guard lock(mutex_);
        return copies_.size();
    }

private:
    std::mutex mutex_;
    std::map<WPARAM, std::unique_ptr<char16_t[]>> copies_;
};

// A function-local static, built on first use and shared by the posting threads and the UI thread;
// the mutex inside guards every access.
MonitoredPathCopies& monitoredPaths() {
    static MonitoredPathCopies copies;
    return copies;
}

// The storage's own writes: a whole component names the storage folder.
bool insideStorageFolder(const CString& path) {
    // Splits on '/' and compares each whole component case-insensitively with kStorageRootFolder.
    // A component that only contains that name as part of a longer name does not match.
    std::vector<CString> components;
    tokenize(path, u'/', components);
    return std::any_of(components.begin(), components.end(),
                       [](const CString& component) { return component.CompareNoCase(kStorageRootFolder) == 0; });
}

// Both sides go to system form first, so a token in either path cannot break the parent test.
bool systemParentOf(const CString& parent, const CString& child) {
    return ToSystemPath(parent).isParentOf(ToSystemPath(child));
}

}  // namespace

// Returns true when the message is handled and *result is set. WM_DROPFILES returns false so that
// default processing still runs after OnDropFiles.
bool CMainDialog::OnBackupListMessage(UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    switch (message) {
        case WM_ADD_BACKUP_ITEM:
            *result = OnAddBackupItem(wParam);
            return true;
        case WM_REMOVE_BACKUP_ITEMS:
            *result = OnRemoveBackupItems(wParam);
            return true;
        case WM_MONITORED_PATH_CHANGED:
            *result = OnMonitoredPathChanged(wParam);
            return true;
        case WM_DROPFILES:
            OnDropFiles(reinterpret_cast<HDROP>(wParam));
            // Default processing follows.
            return false;
        default:
            return false;
    }
}

// wParam points to a null-terminated path; a null pointer is ignored. The add runs under
// reportingFailures, so a failure is reported and the later steps still run. If no row matches the
// normalised path, nothing is checked, but the list is still sorted.
LRESULT CMainDialog::OnAddBackupItem(WPARAM wParam) {
    const auto* text = reinterpret_cast<const char16_t*>(wParam);
    if (!text) return 0;
    const CString path(text);
    ShowMainWindow();
    if (m_currentPage != 0) m_tabs.SelectTab(0);
    // The window is restored and raised only when this thread has no active window.
    if (!::GetActiveWindow()) {
        ShowWindow(SW_RESTORE);
        ::SetForegroundWindow(m_hWnd);
    }
    ClearProgressEntries();
    CBackupViewDialog& page = m_tabs.m_BackupTab;
    reportingFailures([&] { page.AddItem(path, true); });
    PrettyUI::CBackupItemsList& list = page.m_BackupList;
    // The list holds the path as it normalised it.
    const int row = list.FindItem(ItemPath(path).normalized().str(), true);
    if (row >= 0) list.SetItemCheck(row, true);
    list.SortItems();
    return 0;
}

// wParam is one '|'-separated string, e.g. "a|b" gives two pieces. A failure inside the lambda
// skips the remaining steps, including the save.
LRESULT CMainDialog::OnRemoveBackupItems(WPARAM wParam) {
    const auto* text = reinterpret_cast<const char16_t*>(wParam);
    if (!text) return 0;
    ClearProgressEntries();
    std::vector<CString> pieces;
    tokenize(CString(text), u'|', pieces);
    reportingFailures([&] {
        // Each piece is first expanded. If the storage index already holds it as a type
        // collection, it is replaced by its type path, so the list lookup and the delete both use
        // the stored form.
        for (CString& piece : pieces) {
            piece = Util::ExpandPathTokens(piece);
            if (IsTypeCollectionStored(piece)) piece = FileTypeCollBackupItem::makeTypePath(piece);
        }
        PrettyUI::CBackupItemsList& list = m_tabs.m_BackupTab.m_BackupList;
        for (const CString& piece : pieces) {
            const int row = list.FindItem(piece, true);
            if (row >= 0) list.RemoveItem(row);
        }
        m_storageChanged = true;
        // Trigger 0 is passed as the pack's silent value; OnDeleteItems passes m_runTrigger
        // instead.
        QueueDelete(pieces, 0);
        BeginOperationDisplay(true);
        if (IsWindowVisible()) m_tabs.m_BackupTab.Invalidate();
        m_tabs.m_BackupTab.SaveList();
    });
    return 0;
}

// Returns true only when the cached index contains the type-path form of path. A missing loader,
// storage info or index gives false.
bool CMainDialog::IsTypeCollectionStored(const CString& path) {
    std::shared_ptr<Device> device = CreateTargetDevice();
    CachedStorageInfo loader;
    try {
        loader = StorageInfoOperation::GetCached(device, GetStorageUserName(), nullptr, false);
    } catch (const CEasyException&) {
        // A storage that cannot be read now: the removal goes on with the
        // path as given, and the delete reports the storage's state itself.
        return false;
    }
    if (!loader) return false;
    BackupStorageInfo* info = loader->getStorageInfo();
    Index::FileStorageIndex* index = info ? info->getIndex() : nullptr;
    if (!index) return false;
    return index->find(FileTypeCollBackupItem::makeTypePath(path)) != Index::FileStorageIndex::end();
}

// Builds one pack that runs the format check before the delete, both on the same device and user,
// and stamps it with the current time ticks. Ownership passes from the unique_ptrs to the pack,
// and from the pack to the queue. This dialog is the pack's sink.
void CMainDialog::QueueDelete(const std::vector<CString>& items, int trigger) {
    const std::shared_ptr<Device> device = CreateTargetDevice();
    const CString user = GetStorageUserName();
    auto format = std::make_unique<backup::CheckStorageFormatOperation>(device, user, kFormatPrompt);
    auto remove = std::make_unique<DeleteOperation>(device, user, items);
    auto pack = std::make_unique<backup::OperationsPack>(
        device, user, platform::systemTimeTicks(),
        std::initializer_list<AbstractOperation*>{format.release(), remove.release()});
    pack->silent = trigger;
    pack->sink = this;
    queueOperation(pack.release());
}

// On the backup page only list rows are removed and nothing is queued against the storage. On the
// restore page the selected items are deleted from the storage after a confirmation.
void CMainDialog::OnDeleteItems() {
    ClearProgressEntries();
    if (m_currentPage == 0) {
        CBackupViewDialog& page = m_tabs.m_BackupTab;
        // The message is shown when nothing is checked, yet RemoveCheckedItems and the wake-up
        // post still follow.
        if (page.GetCheckedCount() == 0)
            ShowMessage(u"MsgNoDeleteItemSelected", CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, true, nullptr);
        page.RemoveCheckedItems();
        PostMessage(WM_WAKE_UP, 0, 0);
        return;
    }
    if (m_currentPage != 1) {
        // The button shows on the two list pages only; a command from
        // elsewhere is reported and changes nothing.
        CheckAssertion(0, "Delete command outside the backup and restore pages, line ", __LINE__);
        return;
    }
    std::vector<CString> items;
    CollectSelectedItems(items);
    if (items.empty()) {
        ShowMessage(u"MsgNoDeleteItemSelected", CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, true, nullptr);
        return;
    }
    // The second button of the Yes/No box cancels without queuing anything.
    if (ShowMessage(u"MsgDeleteConfirmation", CString(), MSG_BUTTONS_YESNO | MSG_ICON_QUESTION, true, nullptr) ==
        MSG_RESULT_SECOND)
        return;
    reportingFailures([&] {
        QueueDelete(items, m_runTrigger);
        // The restore list stays locked while the delete is queued and running.
        m_tabs.m_RestoreTab.m_RestoreList.SetLocked(true);
        m_storageChanged = true;
        BeginOperationDisplay(true);
    });
}

// wParam is a key into monitoredPaths. A missing copy means the path was already handled or
// dropped, and the message is ignored.
LRESULT CMainDialog::OnMonitoredPathChanged(WPARAM wParam) {
    const std::unique_ptr<char16_t[]> copy = monitoredPaths().take(wParam);
    if (!copy) return 0;
    const CString changed = Util::ToSystemPath(CString(copy.get()));
    // Changes written by the storage itself are never collected.
    if (insideStorageFolder(changed)) return 0;
    application::RealtimeAppLayer* layer = application::GetRealtimeLayer();
    PrettyUI::CBackupItemsList& list = m_tabs.m_BackupTab.m_BackupList;
    // The backup mode is read only once per message, and only when the first plain-path row is
    // reached.
    std::optional<bool> realtime;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        const CString item = list.GetItemFullName(row);
        // Take the item "/home/u/docs" with the change "/home/u/docs/a.txt". The item is a parent
        // of the change, so in realtime mode the change is collected if the row is checked.
        if (BackupItem::HasNoPrefix(item)) {
            const CString system = Util::ToSystemPath(item);
            if (system == changed) list.UpdateItemIcon(row);
            if (!realtime)
                realtime = settings::get<settings::backupmode>(settings::keys::BackupMode,
                                                               settings::kCurrentUserProfile) ==
                           settings::BACKUP_REALTIME;
            // Both in system form: a stored form would turn the documents
            // folder into its token on one side only.
            if (!*realtime || (system != changed && !systemParentOf(system, changed))) continue;
            if (list.IsItemChecked(row) && layer) layer->changeCollector().addItem(changed);
            // The scan ends at the first plain item covering the change, whether or not it is
            // checked. The exception is the documents token, so a later item can still claim the
            // change.
            if (item.CompareNoCase(kMyDocuments) != 0) break;
        } else if (startsWith(item, kFileTypes) && list.IsItemChecked(row)) {
            // The change is collected when its extension, lowercased, is in the item's type list
            // and the row is checked.
            const std::set<CString> extensions = ParseFileTypeList(item);
            if (extensions.contains(ItemPath(changed).getExtension().MakeLower()) && layer)
                layer->changeCollector().addItem(changed);
        }
    }
    return 0;
}

void CMainDialog::OnDropFiles(HDROP drop) {
    // Drops are ignored while a non-scan operation is pending.
    if (services_.nonScanOperationPending()) return;
    m_tabs.SelectTab(0);
    ClearProgressEntries();
    CBackupViewDialog& page = m_tabs.m_BackupTab;
    PrettyUI::CBackupItemsList& list = page.m_BackupList;
    // The list is locked for the whole batch, then sorted, saved and unlocked once at the end.
    list.SetLocked(true);
    // Index 0xFFFFFFFF asks for the number of dropped files.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT index = 0; index < count; ++index) {
        // The reported length excludes the terminator, hence the extra slot. A copy whose length
        // differs from the first answer skips that file.
        const UINT length = DragQueryFileW(drop, index, nullptr, 0);
        std::vector<char16_t> buffer(length + 1);
        if (DragQueryFileW(drop, index, buffer.data(), length + 1) != length) continue;
        const CString name(buffer.data(), static_cast<int>(length));
        // Only files of this machine are items; a link of another kind
        // arrives as its address.
        if (!startsWith(name, u"/")) {
            ShowMessage(u"ErrDropNotLocalFile", name, MSG_BUTTONS_OK | MSG_ICON_ERROR, true, this);
            continue;
        }
        // When AddItem refuses a name, no row is checked for it.
        if (!page.AddItem(name, false)) continue;
        const int row = list.FindItem(ItemPath(name).normalized().str(), true);
        if (row >= 0) list.SetItemCheck(row, true);
    }
    list.SortItems();
    page.SaveList();
    list.SetLocked(false);
}

// The copy is stored before posting, and every failed hand-off takes it back. It is freed when the
// dispatcher refuses the work, and also when the later post from the UI thread fails, though that
// result is not returned to this caller.
BOOL PostMonitoredPathChanged(const CString& path) {
    const WPARAM key = monitoredPaths().add(path);
    auto post = [key] {
        if (PostToMainDialog(WM_MONITORED_PATH_CHANGED, key, 0)) return true;
        monitoredPaths().take(key);
        return false;
    };
    // From another thread the message is posted on the UI thread, through
    // the dispatcher's own queue, which hands the work over under its lock.
    platform::UiDispatcher* ui = platform::uiDispatcher();
    // Without a dispatcher, or on the UI thread, the message is posted directly and its result
    // returned.
    if (!ui || ui->isUiThread()) return post() ? TRUE : FALSE;
    if (ui->post([post] { post(); })) return TRUE;
    monitoredPaths().take(key);
    return FALSE;
}

size_t PendingMonitoredPaths() {
    // Counts copies whose messages have not yet been handled.
    return monitoredPaths().size();
}

void DropMonitoredPaths() {
    monitoredPaths().clear();
}

// While the main window exists, text matches any listed path that starts with it. Otherwise the
// saved list must hold text exactly, and that entry's checked flag is returned.
bool IsItemInBackupList(const CString& text) {
    CMainDialog* dialog = GetMainDialog();
    if (dialog && dialog->GetSafeHwnd()) {
        std::map<CString, int> rows;
        std::vector<CString> paths;
        dialog->m_tabs.m_BackupTab.CollectItems(rows, paths);
        for (const CString& path : paths)
            if (startsWith(path, text)) return true;
        return false;
    }
    // The saved list is read for the current user profile.
    std::list<settings::tools::BackupListEntry> entries;
    settings::tools::LoadBackupList(entries, settings::kCurrentUserProfile);
    for (const settings::tools::BackupListEntry& entry : entries)
        if (entry.path == text) return entry.checked;
    return false;
}

}  // namespace dialogs
