/*
 * Runs a backup of the selected paths. execute holds the storage locks and volume snapshots for
 * the run, continues the stored set or starts a new one, and checks the password against it. It
 * then scans every selected path into store entries, stores them and writes the index, deletes
 * chunk files that replaced versions no longer need and removes orphans. Finally it reports
 * filtered items and records the run in the user's settings. Chunks an item replaces are collected
 * per medium during the scan; those of items that end up unstored stay on the medium.
 */
#include "BackupOperation.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "BackupReport.h"
#include "ChunkReadersLock.h"
#include "StorageInfoOperation.h"
#include "backup/BackupStorageInfo.h"
#include "backup/StoredFileEntry.h"
#include "platform/errors/LastError.h"
#include "platform/process/UserContext.h"
#include "platform/time/CTime.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/ApiErrorText.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"
#include "shared/PasswordBytes.h"
#include "shared/StringUtils.h"
#include "xml/LangDictionary.h"

namespace {

// Installed at start-up, read by runs on the worker.
std::atomic<SnapshotReset> snapshotReset{nullptr};

// The file-type collection is scanned after every other selected item.
constexpr char16_t kFileCategoryPrefix[] = u"///FTC/";
// At most this many skipped paths are listed, followed by one "...".
constexpr int kListedSkippedPaths = 3;

CString text(const char16_t* key) {
    return CLangDictionary::Translate(key);
}

void resetSnapshots() {
    // With no function installed, resetting does nothing.
    if (const SnapshotReset reset = snapshotReset.load()) reset();
}

// Snapshots of a run never outlive it, however it ends.
class SnapshotScope {
public:
    // Resetting at both ends means a run starts without snapshots left by another and drops its
    // own even when it throws.
    SnapshotScope() { resetSnapshots(); }
    ~SnapshotScope() { resetSnapshots(); }
    SnapshotScope(const SnapshotScope&) = delete;
    SnapshotScope& operator=(const SnapshotScope&) = delete;
};

bool isFileCategoryPath(const CString& path) {
    const CString prefix(kFileCategoryPrefix);
    // Case-insensitive prefix test; a path shorter than the prefix never matches.
    return path.GetLength() >= prefix.GetLength() && path.Left(prefix.GetLength()).CompareNoCase(prefix) == 0;
}

CString collapseSlashes(const CString& path) {
    CString result;
    for (int i = 0; i < path.GetLength(); ++i)
        if (path[i] != u'/' || result.IsEmpty() || result[result.GetLength() - 1] != u'/') result += path[i];
    return result;
}

}  // namespace

void setSnapshotReset(SnapshotReset reset) {
    // Atomic, so a run on the worker reads either no function or a whole one.
    snapshotReset.store(reset);
}

SyncNewContinueBackupDialog::SyncNewContinueBackupDialog(const CString& text, const CString& key)
    : SyncOkCancelDialog(text, key, {}, MSG_BUTTONS_CUSTOM2 | MSG_ICON_QUESTION) {
    // The result starts as the non-interactive answer, so a question that is never shown still
    // holds one.
    result = platform::nonInteractiveAnswer(request());
}

platform::MessageBoxRequest SyncNewContinueBackupDialog::request() const {
    platform::MessageBoxRequest request = SyncOkCancelDialog::request();
    // Continue is the first button, so MSG_RESULT_FIRST means continue the set; the third caption
    // is empty and is not a key.
    request.customCaptions = {u"ContinueButton", u"NewBkpButton", CString()};
    request.customCaptionIsKey = {true, true, false};
    return request;
}

void SyncNewContinueBackupDialog::operator()() {
    platform::MessageBoxRequest shown = request();
    // The arrival flag is read when shown, as DeviceArrivalScope set it in ask.
    shown.closeOnDeviceArrival = closeOnDeviceArrival.load();
    result = platform::showMessageBox(shown);
}

void SyncNewContinueBackupDialog::answerWithoutUser() {
    result = platform::answerWithoutUser(request());
}

BackupOperation::BackupOperation(std::shared_ptr<Device> device, const CString& profile,
                                 const std::vector<CString>& selectedPaths, bool verify, bool compress,
                                 const CString& cipher, const CString& password,
                                 std::unique_ptr<ExtBackupFilter> filter)
    : StoreOperation(std::move(device), profile, static_cast<int>(selectedPaths.size()), verify, compress, cipher,
                     password),
      filter(std::move(filter)),
      selectedPaths(selectedPaths) {
    // Points at this object's own copy, which scanItems reorders, so item names follow the item
    // indices.
    itemNames = &this->selectedPaths;
}

void BackupOperation::execute() {
    // Declared first, so it is destroyed last: the locks go after the snapshots have been reset.
    const StorageLockScope lockScope(*this);
    notifyStatus(text(u"MsgPreparingForBackup"));
    SnapshotScope snapshots;
    const platform::FixedUserFolders userFolders;
    chooseBackupSet();
    checkPassword();
    // The set's disc count before the run, compared with the one after it for the report.
    const int discsBefore = storageInfo->getMetaData().mode;
    scanItems();
    reportEmptyItems();
    // The index is written even when no data changed: items may have dropped
    // old versions, and the meta data keep the time of every run.
    indexPending = true;
    store();
    if (!previousChunks.empty()) deletePreviousChunks();
    // Counts entries before mediumStart that got an MD5, which are the stored ones.
    const auto stored = std::count_if(entries.begin(), mediumStart, [](const StoreEntry& entry) {
        return !entry.chunk->md5Hash.IsEmpty();
    });
    storageInfo->prepareItems(this);
    // The index is saved; listing the storage's chunk files takes as much
    // room again as the entries and items of the run.
    releaseEntries();
    storageInfo->releaseItems();
    removeOrphanChunks();
    // Restores that start now need not wait for what follows.
    readersLock.reset();
    showSkippedItems();
    if (report) {
        report->setItemCount(static_cast<ULONGLONG>(stored));
        // The set's disc count is kept in the meta data's mode field.
        const int discs = storageInfo->getMetaData().mode;
        // Example: two discs before and three after report one new disc; still two reports at
        // least one.
        if (isDiscDevice) report->setDiskCounts(discs, std::max(discs - discsBefore, 1));
    }
    recordRun();
}

FileChunk* BackupOperation::addChunk(std::shared_ptr<BackupInputSource> source, std::optional<ULONGLONG> recordedSize) {
    FileChunk* chunk = StoreOperation::addChunk(std::move(source), recordedSize);
    // A chunk that could not be added marks the current item unstored, so the old chunks it
    // replaces are kept.
    if (!chunk) unstoredItems.insert(currentItem);
    return chunk;
}

void BackupOperation::chooseBackupSet() {
    auto question =
        std::make_shared<SyncNewContinueBackupDialog>(text(u"MsgAskContinueBackupSet"), u"MsgAskContinueBackupSet");
    bool load = true;
    // Only an interactive run on discs without automatic backup is asked; anywhere else the stored
    // set is loaded.
    if (isDiscDevice && isInteractive() &&
        !settings::get<bool>(settings::keys::AutoBackup, settings::kCurrentUserProfile)) {
        ask(*question, false);
        load = question->result == MSG_RESULT_FIRST;
    }
    if (load) loadStoredSet(question);
    if (storageInfo) {
        // The medium in the drive is remembered, so it also gets a visit when previous chunks are
        // deleted.
        currentMediumLabel = device->readDiskLabel(nullptr, nullptr, nullptr, profile);
    } else {
        // Without a stored set the user may clear old files first, then the run starts from empty
        // storage information.
        offerDeletePrevious();
        setStorageInfo(std::make_unique<BackupStorageInfo>());
    }
    if (report) {
        CString setId;
        // The set id is shown as an unsigned decimal.
        setId.Format(u"%u", storageInfo->getMetaData().setId);
        report->setBackupSetText(setId);
    }
}

void BackupOperation::checkPassword() {
    checkPasswordLength(static_cast<size_t>(password.GetLength()));
    // Data stored under a second password would leave a storage that no
    // single password restores.
    if (!storageInfo->acceptsPassword(password)) throw CriticalGeneralError(text(u"ErrWrongPassword"));
    storageInfo->getPasswordCheck().usePassword(password);
}

void BackupOperation::loadStoredSet(const std::shared_ptr<SyncNewContinueBackupDialog>& question) {
    while (true) {
        StorageInfoOperation loader(device, profile);
        loader.sink = sink;
        loader.silent = silent;
        loader.parent = this;
        // On discs the loader asks for the latest disc; "NewBkpButton" ends it
        // without a picture.
        const bool asksForDisc = isDiscDevice && isInteractive() && device->isMultiDisk();
        std::unique_ptr<BackupStorageInfo> info(asksForDisc ? loader.loadIndexInteractive(question, false)
                                                            : loader.loadIndex(false));
        // Ends on a loaded index, on the disc question path even with nothing loaded, or when no
        // storage exists; a null then starts a new set.
        if (info || asksForDisc || loader.lastLoadState() == StorageInfoOperation::LoadState::NoStorage) {
            setStorageInfo(std::move(info));
            return;
        }
        // A storage that cannot be reached now is not a reason for a new set.
        if (loader.lastLoadState() == StorageInfoOperation::LoadState::CopyFailed)
            throw CriticalMediaError(text(u"ErrOpenStorage"));
        const char16_t* key = isDiscDevice ? u"MsgInsertLatestBackupMedia" : u"ErrOpenStorage";
        if (!isInteractive()) throw CriticalMediaError(text(key));
        // Each retry builds a fresh loader; cancel stops the run.
        if (!askRetryCancel(key, true, true)) throw CAbortedException();
    }
}

void BackupOperation::offerDeletePrevious() {
    // Only offered for a single medium with a user present.
    if (!device || device->isMultiDisk() || !isInteractive()) return;
    try {
        // A failed open or either exception type silently drops the offer.
        if (!device->open(nullptr)) return;
    } catch (const BackupError&) {
        return;
    } catch (const CEasyException&) {
        return;
    }
    std::vector<StoredFileEntry> files;
    // Asked only when the files folder lists at least one file.
    if (!device->hasUserStorage(profile) || !device->listFiles(files, filesFolder()) || files.empty()) return;
    if (!askOkCancel(u"MsgDeletePrevious", true, false)) return;
    // Files, icons and index go in turn; removeItems does nothing on a device whose delete mode is
    // not 2.
    removeItems({FilesFolder, profile});
    removeItems({IconsFolder, profile});
    removeItems({IndexFolder, profile});
}

bool BackupOperation::isCoveredBy(const CString& path, const CString& other) {
    const CString first = collapseSlashes(path);
    CString second = collapseSlashes(other);
    if (first == second) return true;
    if (!endsWith(second, u"/")) second += u"/";
    // Example: "C:/a" covers "C:/a/b" (second becomes "C:/a/") but not "C:/ab"; equal paths after
    // collapsing count as covered.
    return first.GetLength() > second.GetLength() && startsWith(first, second);
}

bool BackupOperation::isSkippedAsCovered(size_t i) const {
    for (size_t j = 0; j < selectedPaths.size(); ++j) {
        if (j == i || !isCoveredBy(selectedPaths[i], selectedPaths[j])) continue;
        // Of equal selections the first one is backed up.
        const bool equal = isCoveredBy(selectedPaths[j], selectedPaths[i]);
        // Example: for [A, A/b, A], index 1 is inside A, index 2 equals the earlier index 0, so
        // only index 0 is scanned.
        if (!equal || j < i) return true;
    }
    return false;
}

void BackupOperation::scanItems() {
    pushStatus(text(u"MsgScanning"));
    storageInfo->setCurrentOperation(this);
    const auto category = std::find_if(selectedPaths.begin(), selectedPaths.end(), isFileCategoryPath);
    // Only the first file-type path moves to the end; the others keep their order.
    if (category != selectedPaths.end()) std::rotate(category, std::next(category), selectedPaths.end());
    scanning = true;
    for (size_t i = 0; i < selectedPaths.size(); ++i) {
        const CString path = selectedPaths[i];
        currentItem = static_cast<int>(i);
        if (isSkippedAsCovered(i)) continue;
        // Reset per item so rejected counts only this item's filtered files.
        if (filter) filter->rejected = 0;
        bool handled = false;
        // An item that fails, or is unwound by a stop, is gone with the
        // entries it registered.
        const size_t registered = entryCount();
        try {
            handled = storageInfo->backupPath(path, this);
        } catch (const CEasyException& error) {
            // A CEasyException is logged and the scan goes on with the next item; any other
            // exception leaves after the drop.
            dropEntriesFrom(registered);
            logError(path, error.GetText(true));
        } catch (...) {
            dropEntriesFrom(registered);
            throw;
        }
        // Listed only when the filter rejected files and backupPath did not handle the path.
        if (!filter || handled || filter->rejected == 0 || skippedCount > kListedSkippedPaths) continue;
        // Example: counts 0 to 2 add "\n" and the path, count 3 adds "...", and from then on
        // nothing more is added.
        skippedText += skippedCount < kListedSkippedPaths ? u"\n" + path : CString(u"...");
        ++skippedCount;
    }
    scanning = false;
    popStatus();
}

void BackupOperation::reportEmptyItems() {
    // Bounded by both sizes, since itemTotal may be shorter than the selection.
    for (size_t i = 0; i < selectedPaths.size() && i < itemTotal.size(); ++i) {
        if (itemTotal[i] != 0) continue;
        currentItem = static_cast<int>(i);
        progressMode = 0;
        total = 0;
        setProgressValue(~0ULL);
    }
}

void BackupOperation::collectPreviousChunks(FileChunk* chunk) {
    // Only with a device whose delete mode is 2; a null chunk list adds nothing.
    if (!chunk || !device || device->getDeleteMode() != 2) return;
    // A chunk that never reached a medium names no file.
    for (; chunk; chunk = chunk->next) {
        if (!chunk->hasStoredFile()) continue;
        previousChunks.emplace(chunk->location.mediumLabel, chunk->location);
        // Only while scanning is the item index recorded with the file name, for
        // keepChunksOfUnstoredItems.
        if (scanning) collectedDuringScan.emplace(currentItem, chunk->location.fileName);
    }
}

void BackupOperation::keepChunksOfUnstoredItems() {
    // Entries still without an MD5 were not stored and join the items recorded by addChunk.
    for (const StoreEntry& entry : entries)
        if (entry.chunk->md5Hash.IsEmpty()) unstoredItems.insert(entry.itemIndex);
    std::set<CString> kept;
    for (const auto& [item, name] : collectedDuringScan)
        if (unstoredItems.count(item)) kept.insert(name);
    // Example: item 2 unstored and file "x" collected for it during the scan, so every previous
    // chunk named "x" stays on its medium.
    std::erase_if(previousChunks, [&](const auto& entry) { return kept.count(entry.second.fileName) != 0; });
}

void BackupOperation::deletePreviousChunks() {
    keepChunksOfUnstoredItems();
    std::vector<CString> labels;
    for (const auto& [label, location] : previousChunks)
        if (labels.empty() || labels.back() != label) labels.push_back(label);
    for (const CString& label : labels) {
        checkAborted();
        // On a medium that is refused, its chunks are only dropped from the list and stay on it.
        if (checkMedium(label))
            deleteChunksOnMedium(label);
        else
            dropMediumChunks(label);
    }
    // The medium in the drive also gets a visit unless it has none or was already visited.
    if (currentMediumLabel.IsEmpty() || std::find(labels.begin(), labels.end(), currentMediumLabel) != labels.end())
        return;
    try {
        if (checkMedium(currentMediumLabel))
            deleteChunksOnMedium(currentMediumLabel);
        else
            dropMediumChunks(currentMediumLabel);
    } catch (const CriticalMediaError&) {
        // A media error on this extra visit only drops its chunks and does not fail the run.
        dropMediumChunks(currentMediumLabel);
    }
}

void BackupOperation::deleteChunksOnMedium(const CString& label) {
    progressMode = 3;
    if (!openDevice(device)) return;
    const auto range = previousChunks.equal_range(label);
    // While a restore reads them they stay, for the orphan removal of a later backup.
    if (mayDeleteChunkFiles())
        for (auto it = range.first; it != range.second; ++it) device->deleteFile(it->second.fileName, filesFolder());
    // Erased whether or not the files were deleted, so later visits skip them.
    previousChunks.erase(range.first, range.second);
    writeSingleMedia(label);
    closeMedium();
}

void BackupOperation::dropMediumChunks(const CString& label) {
    previousChunks.erase(label);
}

void BackupOperation::removeOrphanChunks() {
    // Skipped while indexPending is still set after store.
    if (indexPending) return;
    StorageInfoOperation cleaner(device, profile);
    cleaner.sink = sink;
    cleaner.silent = silent;
    cleaner.parent = this;
    // The cleaner runs nested, so an abort of this run stops it.
    cleaner.removeOrphanChunks();
}

void BackupOperation::showSkippedItems() {
    if (!isInteractive() || skippedText.IsEmpty()) return;
    CString shown = skippedText;
    shown.Replace(u"%USERPROFILE%", text(u"MsgMyDocs"));
    // The user sees names from the dictionary for these folder tokens.
    shown.Replace(u"%DESKTOP%", text(u"MsgMyDesktop"));
    showMessageFormatted(u"MsgItemSkipped", shown, true);
}

void BackupOperation::recordRun() {
    using namespace settings;
    // The target path and time go into the current user's settings before the profile is saved.
    set<CString>(keys::LastBackupPath, tools::GetTargetPath(kCurrentUserProfile), kCurrentUserProfile);
    set<CTime>(keys::LastBackupTime, CTime::GetCurrentTime(), kCurrentUserProfile);
    // The set and index numbers the run gave the profile tell the next run
    // which index is current; a run whose profile is not on disk has not
    // ended well.
    if (!saveUserProfile(kCurrentUserProfile))
        throw CriticalGeneralError(FormatString(text(u"MsgUserProfileNotSaved"), getApiErrorText(GetLastError())));
}
