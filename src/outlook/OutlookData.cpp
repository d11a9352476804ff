/*
 * Copies mail folders between the user's Outlook mailbox and a PST file through Outlook's COM
 * object model. Write attaches a new PST as a store and copies each selected top-level folder into
 * that store's "Store" subfolder, taking only items changed since the folder's recorded time, then
 * detaches it. Read attaches a stored PST and copies its named folders back into the default
 * store, skipping items whose fingerprint the destination folder already holds. CopyFolder
 * recurses through subfolders, keeping the folder names in currentPath_ and looking up per-path
 * counts in folderStates_, while CopyItems picks between a filtered and a whole walk. Write, Read
 * and TryUnlockFile drop the application reference before returning, so each call connects again.
 */
#include "outlook/OutlookData.h"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "OutlookFolderRecords.h"
#include "OutlookInstallation.h"
#include "OutlookItemCopy.h"
#include "OutlookObjectModel.h"
#include "OutlookPstFiles.h"
#include "operations/AbstractOperation.h"
#include "operations/OperationQueue.h"
#include "platform/com/ComError.h"
#include "platform/mail/pst/MapiTags.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/text/LocaleDates.h"
#include "platform/time/Clock.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/BackupErrors.h"
#include "shared/Trace.h"
#include "xml/LangDictionary.h"

namespace {

constexpr const char16_t* kCleanupName = u"Brimvel";
constexpr const char16_t* kStoreFolder = u"Store";
// While the namespace stays open, the PST is polled every 2000 ms for up to 15000 ms; after the
// user closes Outlook, it is polled every 100 ms for up to 2000 ms.
constexpr uint64_t kPatientWaitMs = 15000;
constexpr DWORD kPatientStepMs = 2000;
constexpr uint64_t kAfterCloseWaitMs = 2000;
constexpr DWORD kAfterCloseStepMs = 100;
// An OLE date counts days, so 1/1440 is one minute. The filter text carries no seconds, so the
// "<=" filter is set one minute past the boundary to take in items from within the boundary's own
// minute.
constexpr DATE kMinute = 1.0 / 1440;

// A function-local static, so a lister set for testing stays in place for every later GetFolders
// call; while it is empty, Outlook is asked instead.
OutlookFolderLister& folderLister() {
    static OutlookFolderLister lister;
    return lister;
}

CString textOf(const _bstr_t& text) {
    return CString(static_cast<const char16_t*>(text));
}

[[noreturn]] void failGetOutlookData() {
    throw BackupError(CLangDictionary::Translate(u"ErrFailedGetOutlookData"), 0);
}

// Entry IDs of the top-level stores before AddStore; newTopFolder then finds the added store by
// difference.
std::set<CString> topFolderIds(_NameSpace* ns) {
    std::set<CString> ids;
    _FoldersPtr folders = ns->GetFolders();
    for (MAPIFolderPtr folder = folders->GetFirst(); folder; folder = folders->GetNext())
        ids.insert(textOf(folder->GetEntryID()));
    return ids;
}

// The first top-level folder whose entry ID was not in the earlier set. Null when none is new,
// which makes storeFolderOf throw E_POINTER.
MAPIFolderPtr newTopFolder(_NameSpace* ns, const std::set<CString>& before) {
    _FoldersPtr folders = ns->GetFolders();
    for (MAPIFolderPtr folder = folders->GetFirst(); folder; folder = folders->GetNext())
        if (!before.count(textOf(folder->GetEntryID()))) return folder;
    return nullptr;
}

// Matches the name exactly and adds the folder when no child has it, so a fresh PST gets its
// "Store" folder on first use.
MAPIFolderPtr storeFolderOf(MAPIFolder* root) {
    if (!root) _com_issue_error(E_POINTER);
    _FoldersPtr folders = root->GetFolders();
    for (MAPIFolderPtr folder = folders->GetFirst(); folder; folder = folders->GetNext())
        if (textOf(folder->GetName()) == kStoreFolder) return folder;
    return folders->Add(_bstr_t(kStoreFolder));
}

// A folder of the top-level list by its ids; null when it is gone.
MAPIFolderPtr folderOf(_NameSpace* ns, const OutlookFolderRef& ref) {
    try {
        return _NameSpacePtr(ns)->GetFolderFromID(_bstr_t(ref.EntryID.GetString()),
                                                  _variant_t(_bstr_t(ref.StoreID.GetString())));
    } catch (const _com_error& error) {
        // These two codes mean the folder went away after it was listed, so it is skipped; any
        // other COM error propagates.
        if (error.Error() == MAPI_E_NOT_FOUND || error.Error() == MAPI_E_INVALID_ENTRYID) return nullptr;
        throw;
    }
}

// Detaching on the way out of a failure must not hide that failure.
void detachQuietly(_NameSpace* ns, MAPIFolder* root) {
    try {
        RemoveOutlookStore(ns, root);
    } catch (const _com_error& error) {
        // The error is only traced, so the exception that led here is the one the caller sees.
        trace(u"[ COutlookData ] <error> the store stays attached: %s", textOf(error.Description()));
    }
}

// Nothing when the item cannot be fingerprinted (a task request, say).
std::optional<ItemFingerprint> fingerprintOf(IDispatch* item) {
    // MakeItemHash signals an item it cannot fingerprint with std::runtime_error; other exceptions
    // pass through.
    ItemFingerprint print;
    try {
        return MakeItemHash(print, item);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

// Items without a fingerprint are left out, so they never count as already present.
std::set<ItemFingerprint> fingerprintsIn(MAPIFolder* folder) {
    std::set<ItemFingerprint> prints;
    const _ItemsPtr items = folder->GetItems();
    for (IDispatchPtr item = items->GetFirst(); item; item = items->GetNext())
        if (const auto print = fingerprintOf(item)) prints.insert(*print);
    return prints;
}

using ItemCopy = bool (*)(IDispatch*, MAPIFolder*, DATE, DATE&, _NameSpace*, Outlook::MSOutlookFolderItem*);

// Ties an Outlook item class to the copy function for that class.
struct ClassCopy {
    long itemClass;
    ItemCopy copy;
};

// In the order an item of an unlisted class tries them.
constexpr ClassCopy kCopies[] = {
    {olMail, TryCopyItem<_MailItem>},
    {olReport, TryCopyItem<_ReportItem>},
    {olPost, TryCopyItem<_PostItem>},
    {olAppointment, TryCopyItem<_AppointmentItem>},
    {olDistributionList, TryCopyItem<_DistListItem>},
    {olContact, TryCopyContact},
    {olDocument, TryCopyItem<_DocumentItem>},
    {olJournal, TryCopyItem<_JournalItem>},
    {olRemote, TryCopyItem<_RemoteItem>},
    {olTask, TryCopyItem<_TaskItem>},
    {olNote, TryCopyItem<_NoteItem>},
    {olTaskRequest, TryCopyItem<_TaskRequestItem>},
};

// False when no copy takes the item.
bool copyByClass(IDispatch* item, MAPIFolder* destination, DATE boundary, DATE& newestTime, _NameSpace* ns,
                 Outlook::MSOutlookFolderItem* record) {
    // A listed class gets only its own copier, and that result is final even when it is false. An
    // unlisted class tries each copier in table order until one returns true. For example, an
    // olMail item goes only to TryCopyItem<_MailItem>.
    const long itemClass = GetItemClass(item);
    for (const ClassCopy& entry : kCopies)
        if (entry.itemClass == itemClass) return entry.copy(item, destination, boundary, newestTime, ns, record);
    for (const ClassCopy& entry : kCopies)
        if (entry.copy(item, destination, boundary, newestTime, ns, record)) return true;
    return false;
}

// "[LastModificationTime] <op> '<date>' Or [CreationTime] <op> '<date>'".
_bstr_t timeFilter(const CString& op, const CString& date) {
    // With op ">=", both halves get the same comparison and date, so an item matches when either
    // its modification time or its creation time meets the boundary.
    const CString condition = op + u" '" + date + u"'";
    return _bstr_t((u"[LastModificationTime] " + condition + u" Or [CreationTime] " + condition).GetString());
}

// The folders of the collection with one of the names, in its order.
std::vector<MAPIFolderPtr> foldersNamed(_Folders* folders, const std::vector<CString>& names) {
    // Every folder name is traced, matched or not. A folder appears once even when names lists it
    // twice.
    std::vector<MAPIFolderPtr> out;
    for (MAPIFolderPtr folder = folders->GetFirst(); folder; folder = folders->GetNext()) {
        const CString name = textOf(folder->GetName());
        trace(u"Stored folder: %s", name);
        if (std::find(names.begin(), names.end(), name) != names.end()) out.push_back(folder);
    }
    return out;
}

// Pops the folder's name off the current path on every way out.
class PathEntry {
public:
    // The name is pushed in the constructor and popped in the destructor, so currentPath_ stays
    // balanced even when copying throws partway through.
    PathEntry(std::vector<CString>& path, const CString& name) : path_(path) { path_.push_back(name); }
    ~PathEntry() { path_.pop_back(); }
    PathEntry(const PathEntry&) = delete;
    PathEntry& operator=(const PathEntry&) = delete;

private:
    std::vector<CString>& path_;
};

}  // namespace

// Replaces the lister that GetFolders consults first.
void setOutlookFolderListerForTesting(OutlookFolderLister lister) {
    folderLister() = std::move(lister);
}

COutlookData::COutlookData(AbstractOperation* progressSink) : progressSink_(progressSink) {}

COutlookData::~COutlookData() {
    application_ = nullptr;
}

// Returns true at once when connected. Otherwise it starts or attaches to Outlook as a local
// server, and a failure is thrown as a _com_error, so the result is always true.
bool COutlookData::Connect() {
    if (application_) return true;
    _ApplicationPtr application;
    if (const HRESULT hr = application.CreateInstance(u"Outlook.Application", nullptr, CLSCTX_LOCAL_SERVER); FAILED(hr))
        _com_issue_error(hr);
    application_ = std::move(application);
    return true;
}

// A test lister takes precedence. Otherwise the optional cleanup runs first, then the direct
// children of the default store's root are appended to the list, without recursion.
void COutlookData::GetFolders(std::vector<OutlookFolderRef>& folders, bool cleanup) {
    if (folderLister()) {
        folderLister()(folders, cleanup);
        return;
    }
    Connect();
    _NameSpacePtr ns = application_->GetNamespace(_bstr_t(u"MAPI"));
    if (cleanup) CleanupNamespace(ns);
    MAPIFolderPtr root = GetDefaultStoreRoot(ns);
    if (!root) throw std::runtime_error("failed to get outlook folders (no root folder found)");
    EnumOutlookFolders(root->GetFolders(), folders);
}

// Does nothing while isOperationRunning reports true. Otherwise every top-level store named
// kCleanupName is removed; COM errors are traced and swallowed.
void COutlookData::CleanupNamespace(_NameSpace* ns) {
    if (isOperationRunning()) return;
    try {
        _FoldersPtr folders = ns->GetFolders();
        for (MAPIFolderPtr folder = folders->GetFirst(); folder; folder = folders->GetNext())
            if (textOf(folder->GetName()) == kCleanupName) ns->RemoveStore(folder);
    } catch (const _com_error& error) {
        trace(u"[ COutlookData::CleanupNamespace ] <error> occured during namespace cleanup: %s ",
              textOf(error.Description()));
    }
}

// Returns the "Store" folder to copy into and sets root to the added store's top folder, which the
// caller must later pass to RemoveOutlookStore. When no new top folder shows up, added stays null
// and nothing is removed before the rethrow.
MAPIFolderPtr COutlookData::AddPstStore(_NameSpace* ns, const CString& pstPath, MAPIFolderPtr& root) {
    const std::set<CString> before = topFolderIds(ns);
    ns->AddStore(_variant_t(_bstr_t(pstPath.GetString())));
    MAPIFolderPtr added;
    try {
        added = newTopFolder(ns, before);
        MAPIFolderPtr store = storeFolderOf(added);
        root = added;
        return store;
    } catch (...) {
        // The caller never gets the root to detach: the store would stay in
        // the user's profile for good.
        if (added) {
            try {
                ns->RemoveStore(added);
            } catch (const _com_error&) {
            }
        }
        throw;
    }
}

// In restoreMode_ 0, no fingerprints are checked. Folders are chosen by name from GetFolders, and
// a chosen folder whose IDs no longer resolve is skipped silently. storedFolders lists the names
// in the order they were copied. On any exception, the store is detached and the application
// released before the rethrow; a normal return is always true.
bool COutlookData::Write(const CString& pstPath, const std::set<CString>& selectedFolders,
                         std::vector<CString>& storedFolders, std::map<CString, OutlookFolderState>& folderStates,
                         DATE& newestTime, OutlookFolderRecords* records) {
    trace(u"[ COutlookData::Write ] <trace> input PST file name is: %s ", pstPath);
    restoreMode_ = 0;
    storedFolders.clear();
    folderRecords_ = records;
    Connect();
    const _NameSpacePtr ns = application_->GetNamespace(_bstr_t(u"MAPI"));
    MAPIFolderPtr root;
    const MAPIFolderPtr target = AddPstStore(ns, pstPath, root);
    try {
        std::vector<OutlookFolderRef> list;
        GetFolders(list, false);
        std::vector<std::pair<CString, MAPIFolderPtr>> chosen;
        for (const OutlookFolderRef& entry : list) {
            trace(u"Checking folder: %s", entry.Name);
            if (!selectedFolders.count(entry.Name)) continue;
            if (MAPIFolderPtr folder = folderOf(ns, entry)) chosen.emplace_back(entry.Name, std::move(folder));
        }
        std::vector<MAPIFolderPtr> folders;
        for (const auto& entry : chosen) folders.push_back(entry.second);
        announceTotal(folders);
        currentPath_.clear();
        // One counter spans all folders, so progress runs up to the total that announceTotal set.
        ULONGLONG counter = 0;
        for (const auto& [name, folder] : chosen) {
            trace(u"Storing folder: %s", name);
            // operator[] gives a folder without a recorded state a default one. Its time serves as
            // the copy boundary, and CopyFolder writes the new item count back into old_count.
            OutlookFolderState& state = folderStates[name];
            CopyFolder(folder, target, state.time, newestTime, state.old_count, progressSink_, counter, ns);
            storedFolders.push_back(name);
        }
    } catch (...) {
        detachQuietly(ns, root);
        application_ = nullptr;
        throw;
    }
    RemoveOutlookStore(ns, root);
    application_ = nullptr;
    return true;
}

// In restoreMode_ 1, CopyItems skips items already present in the destination.
void COutlookData::Read(const CString& pstPath, const std::vector<CString>& names) {
    restoreMode_ = 1;
    // A restore adds nothing to a backup's records.
    folderRecords_ = nullptr;
    Connect();
    const _NameSpacePtr ns = application_->GetNamespace(_bstr_t(u"MAPI"));
    const MAPIFolderPtr dstRoot = GetDefaultStoreRoot(ns);
    if (!dstRoot) throw std::runtime_error("failed to get outlook folders (no root folder found)");
    MAPIFolderPtr root;
    const MAPIFolderPtr source = AddPstStore(ns, pstPath, root);
    try {
        if (settings::get<bool>(settings::keys::OutlookDebugMode, settings::kCommonProfile))
            showDebugBox(u"GoRestore: (After Storage add point )");
        // Only a placeholder total; announceTotal replaces it once the source folders are known.
        if (progressSink_) progressSink_->setTotal(5);
        const std::vector<MAPIFolderPtr> folders = foldersNamed(source->GetFolders(), names);
        announceTotal(folders);
        currentPath_.clear();
        ULONGLONG counter = 0;
        for (const MAPIFolderPtr& folder : folders) {
            DATE newest = 0;
            int count = 0;
            // Boundary 0 puts no lower limit on item times. The newest time and count are thrown
            // away, since a restore records nothing.
            CopyFolder(folder, dstRoot, 0, newest, count, progressSink_, counter, ns);
        }
    } catch (...) {
        detachQuietly(ns, root);
        application_ = nullptr;
        throw;
    }
    RemoveOutlookStore(ns, root);
    application_ = nullptr;
}

// Progress moves once per folder here and once per item in CopyItems, matching the per-folder "+1"
// in CountFolderItems.
void COutlookData::CopyFolder(MAPIFolder* src, MAPIFolder* dstParent, DATE boundary, DATE& newestTime, int& oldCount,
                              AbstractOperation* sink, ULONGLONG& counter, _NameSpace* ns) {
    const _bstr_t name = src->GetName();
    const PathEntry entry(currentPath_, textOf(name));
    MAPIFolderPtr dst = FindSubfolder(dstParent->GetFolders(), name);
    if (!dst) dst = CreateSubfolder(src, dstParent);
    if (!dst) throw std::runtime_error("failed to create MAPI folder");
    const CString text1 = CLangDictionary::Translate(u"MsgWorkingWithOutlook");
    const CString text2 = textOf(name);
    if (sink) sink->setProgress(++counter, text1, text2);

    // With an empty path, the caller's count and boundary stand. A known path uses its recorded
    // count with the caller's boundary. A new path gets count -1 and boundary 0.
    int count = oldCount;
    const CString path = GetCurrentMailPath(false);
    if (!path.IsEmpty()) {
        if (const auto state = folderStates_.find(path); state != folderStates_.end()) {
            count = state->second.old_count;
        } else {
            // A subfolder seen for the first time is copied whole, and so is
            // everything below it.
            folderStates_[path] = OutlookFolderState{};
            count = -1;
            boundary = 0;
        }
    }
    Outlook::MSOutlookFolderItem* record =
        folderRecords_ ? folderRecords_->getRecord(GetCurrentMailPath(true)) : nullptr;
    CopyItems(src, dst, boundary, newestTime, count, sink, counter, text1, text2, ns, record);
    // newestTime is the running value across all folders copied so far, not this folder's own
    // newest time.
    SetFolderState(path, newestTime, count);
    // Hands the caller this folder's item count from CopyItems, taken before its subfolders run.
    oldCount = count;

    const _FoldersPtr subfolders = src->GetFolders();
    // Subfolders get the local boundary, so zeroing it for a new folder also makes every folder
    // below it copy whole.
    for (MAPIFolderPtr sub = subfolders->GetFirst(); sub; sub = subfolders->GetNext())
        CopyFolder(sub, dst, boundary, newestTime, count, sink, counter, ns);
}

void COutlookData::CopyItems(MAPIFolder* src, MAPIFolder* dst, DATE boundary, DATE& newestTime, int& oldCount,
                             AbstractOperation* sink, ULONGLONG& counter, const CString& text1, const CString& text2,
                             _NameSpace* ns, Outlook::MSOutlookFolderItem* record) {
    const _ItemsPtr items = src->GetItems();
    CString key;
    std::set<ItemFingerprint> known;
    // Destination fingerprints are computed once per folder key and kept in fingerprints_, so a
    // later copy into the same destination reuses them.
    if (restoreMode_) {
        key = GetFolderPathKey(dst, ns);
        const auto cached = fingerprints_.find(key);
        known = cached != fingerprints_.end() ? cached->second : (fingerprints_[key] = fingerprintsIn(dst));
    }
    const LONG n = items->GetCount();
    // The same boundary string serves both filters, so an item inside the boundary's minute can
    // match both.
    const _bstr_t changed = timeFilter(u">=", FormatFilterDate(boundary));
    const _bstr_t older = timeFilter(u"<=", FormatFilterDate(boundary + kMinute));
    // More items at or before the boundary than at the last backup: items
    // with old times came in, so the whole folder is walked.
    const bool whole = items->Restrict(older)->GetCount() > oldCount;
    // The count follows the folder also when items went; otherwise an item
    // moved in after a deletion would not raise it above the kept count and
    // would never be copied.
    oldCount = n;
    ULONGLONG visited = 0;
    // A whole walk uses GetFirst/GetNext over all items; otherwise Find/FindNext visit only items
    // matching the ">=" filter.
    for (IDispatchPtr item = whole ? items->GetFirst() : items->Find(changed); item;
         item = whole ? items->GetNext() : items->FindNext()) {
        if (sink) {
            ++visited;
            sink->setProgress(++counter, text1, text2);
        }
        // Outside restore mode, print stays empty and no item is skipped here.
        const std::optional<ItemFingerprint> print = restoreMode_ ? fingerprintOf(item) : std::nullopt;
        if (print && known.count(*print)) continue;
        if (!copyByClass(item, dst, boundary, newestTime, ns, record)) {
            // A failed copy is logged and the walk goes on; it does not stop the folder.
            reportUncopied(item, sink);
            continue;
        }
        // Goes into the cache only, not into known, so later calls for this destination see the
        // item, while this call checks against the set as it stood at the start.
        if (print) fingerprints_[key].insert(*print);
    }
    // Tops up the counter for unvisited items, so each folder advances it by n. Example: n = 100
    // and a filtered walk visiting 7 items adds 93.
    if (sink && visited < static_cast<ULONGLONG>(n)) counter += n - visited;
}

// Shows the scanning message at progress 0, then sets the total. A folder of 10 items with one
// subfolder of 4 items counts 10 + 1 + 4 + 1 = 16.
void COutlookData::announceTotal(const std::vector<MAPIFolderPtr>& folders) {
    if (!progressSink_) return;
    progressSink_->setProgress(0, CLangDictionary::Translate(u"MsgWorkingWithOutlook"),
                               CLangDictionary::Translate(u"MsgOutlookScanning"));
    ULONGLONG total = 0;
    for (const MAPIFolderPtr& folder : folders) total += CountFolderItems(folder);
    progressSink_->setTotal(total);
}

void COutlookData::reportUncopied(IDispatch* item, AbstractOperation* sink) const {
    // The subject is used only when it is a string; otherwise the message shows empty quotes.
    const _variant_t subject = GetDispatchProperty(item, u"Subject");
    const CString text =
        u"failed to copy item \"" + (subject.vt == VT_BSTR ? CString(subject.bstrVal) : CString()) + u"\"";
    trace(u"[ COutlookData::CopyItems ] <error> %s", text);
    // Logged under the full mail path of the folder being copied.
    if (sink) sink->logError(GetCurrentMailPath(true), text);
}

void COutlookData::showDebugBox(const CString& text) const {
    if (progressSink_) {
        progressSink_->showMessage(text, false);
        return;
    }
    platform::MessageBoxRequest request;
    request.text = text;
    request.style = MSG_BUTTONS_OK;
    platform::showMessageBox(request);
}

// Checks before each sleep, so a file readable at once returns without waiting. With 15000 ms and
// 2000 ms steps, checks fall at about 0, 2, … 16 s. The check at 16 s finds more than 15000 ms
// elapsed and returns false if the file is still unreadable.
bool COutlookData::waitReadable(const CString& pstPath, uint64_t limit, DWORD step) {
    platform::Clock& clock = platform::clock();
    const uint64_t start = clock.ticks();
    while (true) {
        if (CanOpenForReading(pstPath)) return true;
        if (clock.ticks() - start > limit) return false;
        clock.sleep(step);
    }
}

// True means retry. Without a sink, Retry is the first button of the box, which is what
// MSG_RESULT_FIRST compares against.
bool COutlookData::askCloseOutlook() {
    if (progressSink_) return progressSink_->askRetryCancel(u"MsgCloseOutlookR", true, false);
    platform::MessageBoxRequest request;
    request.key = u"MsgCloseOutlookR";
    request.text = CLangDictionary::Translate(u"MsgCloseOutlookR");
    request.style = MSG_BUTTONS_RETRYCANCEL | MSG_ICON_WARNING;
    return platform::showMessageBox(request) == MSG_RESULT_FIRST;
}

// The own application reference is dropped first, so it does not keep the file held. The function
// either returns true or throws; it never returns false.
bool COutlookData::TryUnlockFile(const CString& pstPath) {
    trace(u"Try unlock file %s", pstPath);
    application_ = nullptr;
    if (CanOpenForReading(pstPath)) return true;
    try {
        Connect();
        _NameSpacePtr ns = application_->GetNamespace(_bstr_t(u"MAPI"));
        // Outlook lets go of a detached store after its delay, while the
        // namespace is open.
        const bool released = waitReadable(pstPath, kPatientWaitMs, kPatientStepMs);
        ns = nullptr;
        application_ = nullptr;
        if (released) return true;
    } catch (const _com_error& error) {
        const CString description = textOf(error.Description());
        trace(u"[COutlookData::TryUnlockFile] COM ERROR %s",
              description.IsEmpty() ? CString(error.ErrorMessage()) : description);
        application_ = nullptr;
        // The COM error propagates as it is, after the application is released.
        throw;
    }
    // With Outlook closed and the file still unreadable, waiting would not help, so it fails at
    // once.
    if (!IsOutlookRunning() && !CanOpenForReading(pstPath)) failGetOutlookData();
    // Asks again on each Retry while Outlook runs and holds the file; Cancel fails the operation.
    while (IsOutlookRunning() && !CanOpenForReading(pstPath))
        if (!askCloseOutlook()) failGetOutlookData();
    // Outlook may take a short while to release the file after it closes, hence the brief final
    // wait.
    if (!waitReadable(pstPath, kAfterCloseWaitMs, kAfterCloseStepMs)) failGetOutlookData();
    return true;
}

// Appends one ref per direct child, holding its entry ID, store ID and name. The list is not
// cleared first.
void EnumOutlookFolders(_Folders* folders, std::vector<OutlookFolderRef>& out) {
    for (MAPIFolderPtr folder = folders->GetFirst(); folder; folder = folders->GetNext()) {
        OutlookFolderRef ref{textOf(folder->GetEntryID()), textOf(folder->GetStoreID()), textOf(folder->GetName())};
        trace(u"Folder in Outlook: %s\n", ref.Name);
        out.push_back(std::move(ref));
    }
}

void RemoveOutlookStore(_NameSpace* ns, MAPIFolder* folder) {
    ns->RemoveStore(folder);
}

// Each folder counts as one plus its items, recursively through all subfolders.
ULONGLONG CountFolderItems(MAPIFolder* folder) {
    ULONGLONG count = static_cast<ULONGLONG>(folder->GetItems()->GetCount()) + 1;
    _FoldersPtr subfolders = folder->GetFolders();
    for (MAPIFolderPtr sub = subfolders->GetFirst(); sub; sub = subfolders->GetNext()) count += CountFolderItems(sub);
    return count;
}

// The date comes in the user's short date format and the time as " h:mm " in 12-hour form without
// seconds. AM or PM is appended by hour, with 12 to 23 giving PM. If the conversion fails, time
// stays zeroed and the suffix is AM.
CString FormatFilterDate(DATE date) {
    SYSTEMTIME time{};
    const bool valid = VariantTimeToSystemTime(date, &time) != 0;
    char16_t text[200] = {};
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, text, 200);
    char16_t clock[200] = {};
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, u" h:mm ", clock, 200);
    return CString(text) + clock + (valid && time.wHour > 11 ? u"PM" : u"AM");
}
