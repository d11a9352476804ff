#include "RestoreOperation.h"

#include <algorithm>
#include <random>
#include <set>
#include <string_view>

#include "ParallelRestore.h"
#include "RealtimeIgnoredPaths.h"
#include "StorageInfoOperation.h"
#include "SyncDialogs.h"
#include "backup/BackupInputSource.h"
#include "backup/BackupItem.h"
#include "backup/BackupStorageInfo.h"
#include "backup/ChunkFileNames.h"
#include "backup/DamagedIndexError.h"
#include "backup/DurableRenames.h"
#include "backup/FileChunk.h"
#include "backup/FileOutputTarget.h"
#include "backup/MemoryOutputTarget.h"
#include "backup/PasswordCheckItem.h"
#include "backup/PipeMaker.h"
#include "backup/RealtimeFileLock.h"
#include "platform/errors/LastError.h"
#include "platform/files/FileApi.h"
#include "platform/files/FileReplace.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "shared/ApiErrorText.h"
#include "shared/BackupErrors.h"
#include "shared/CipherErr.h"
#include "shared/Directory.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/ItemKey.h"
#include "shared/ItemPath.h"
#include "shared/Paths.h"
#include "xml/LangDictionary.h"

namespace {

constexpr size_t kNamesShown = 3;
// Chunks read to learn whether a password the key check of another refused
// is the storage's: more than one, as damage seldom comes alone.
constexpr size_t kPasswordWitnesses = 3;
// A batch of restored files this large is flushed however few they are: a
// crash then costs a rerun little to write again.
constexpr uint64_t kBytesPerFlush = 256ULL << 20;

bool hasDriveColon(const CString& path) {
    return path.GetLength() > 1 && path[1] == u':';
}

bool isFolder(const CString& path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// `path` is `prefix` or lies below it, component by component.
bool startsAtBoundary(const CString& path, const CString& prefix) {
    if (!path.view().starts_with(prefix.view())) return false;
    if (path.GetLength() == prefix.GetLength()) return true;
    const char16_t last = prefix.IsEmpty() ? 0 : prefix[prefix.GetLength() - 1];
    const char16_t next = path[prefix.GetLength()];
    return last == u'/' || last == u'\\' || next == u'/' || next == u'\\';
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Runs of digits compare as numbers, so that the discs of a set come in the
// order they were written: "Disk9" before "Disk10".
bool labelBefore(const CString& a, const CString& b) {
    const std::u16string_view x = a.view();
    const std::u16string_view y = b.view();
    size_t i = 0;
    size_t j = 0;
    while (i < x.size() && j < y.size()) {
        if (!isDigit(x[i]) || !isDigit(y[j])) {
            if (x[i] != y[j]) return x[i] < y[j];
            ++i;
            ++j;
            continue;
        }
        while (i < x.size() && x[i] == u'0') ++i;
        while (j < y.size() && y[j] == u'0') ++j;
        size_t endX = i;
        size_t endY = j;
        while (endX < x.size() && isDigit(x[endX])) ++endX;
        while (endY < y.size() && isDigit(y[endY])) ++endY;
        const std::u16string_view numberX = x.substr(i, endX - i);
        const std::u16string_view numberY = y.substr(j, endY - j);
        if (numberX.size() != numberY.size()) return numberX.size() < numberY.size();
        if (numberX != numberY) return numberX < numberY;
        i = endX;
        j = endY;
    }
    return x.size() - i < y.size() - j;
}

CString displayName(const CString& stored) {
    return ItemPath(Util::NormalizePath(stored, false)).getDisplayName();
}

CString joinNames(const std::vector<CString>& names) {
    CString joined;
    for (size_t i = 0; i < names.size() && i < kNamesShown; ++i) joined += (i ? u"," : u"") + names[i];
    return joined;
}

}  // namespace

RestoreOperation::RestoreOperation(std::shared_ptr<Device> device, const CString& profile,
                                   const std::vector<CString>& items, const CString& password, bool overwriteAll,
                                   LONGLONG versionTime)
    : AbstractOperation(std::move(device), profile, static_cast<ULONGLONG>(versionTime)),
      items(items),
      password(password),
      overwriteAll(overwriteAll),
      itemTotals(items.size()),
      itemDone(items.size()) {}

RestoreOperation::RestoreOperation(std::shared_ptr<Device> device, const CString& profile, const CString& item,
                                   const CString& password, const CString& target, bool overwriteAll,
                                   LONGLONG versionTime)
    : AbstractOperation(std::move(device), profile, static_cast<ULONGLONG>(versionTime)),
      items{item},
      password(password),
      overwriteAll(overwriteAll),
      substTo(target),
      itemTotals(1),
      itemDone(1),
      substitute(true) {
    // The files of a special item (the file-type collection) have no common
    // folder: each keeps its whole path below the chosen one.
    if (!target.IsEmpty() && BackupItem::HasNoPrefix(item)) substFrom = Util::ToSystemPath(ItemKey::lastPart(item));
}

RestoreOperation::~RestoreOperation() = default;

CString RestoreOperation::translatePath(const CString& path) {
    const CString system = Util::ToSystemPath(path);
    if (!substitute) return system;
    const CString from = Util::NormalizePath(substFrom, false);
    const CString result =
        startsAtBoundary(system, from) ? Util::NormalizePath(substTo + system.Mid(from.GetLength()), false) : CString();
    if (result.IsEmpty() || !isInsideTarget(result)) {
        // One stored name that does not fit costs its own item only.
        addUnrestorable(path, FormatString(CLangDictionary::Translate(u"ErrRestoreOutsideTarget"),
                                           Util::NormalizePath(path, false), Util::NormalizePath(substTo, false)));
        return CString();
    }
    return result;
}

bool RestoreOperation::isInsideTarget(const CString& result) {
    const CString root = Util::NormalizePath(substTo, false);
    if (!startsAtBoundary(result, root)) return false;
    // The files of a folder come one after another, and a folder after its
    // subfolders: every step up to the last folder found inside was walked,
    // so only those below the part this path shares with it are, and each
    // folder of a deep tree costs one step.
    const CString folder = result.Left(std::max(result.ReverseFind(u'/'), 0));
    const CString seen = insideRoot == root ? sharedFolder(folder, insideFolder) : CString();
    CString walked = seen.GetLength() > root.GetLength() && startsAtBoundary(seen, root) ? seen : root;
    const std::u16string_view rest = result.view().substr(static_cast<size_t>(walked.GetLength()));
    // No "..", and no link below the chosen folder that could lead elsewhere.
    bool inside = true;
    std::u16string component;
    for (size_t i = 0; inside && i <= rest.size(); ++i) {
        const char16_t c = i < rest.size() ? rest[i] : u'/';
        if (c != u'/') {
            component += c;
            continue;
        }
        if (component.empty()) continue;
        if (component == u"..") inside = false;
        walked = Util::NormalizePath(walked + u"/" + CString(component), false);
        // The last component is the restored file itself, which is replaced.
        if (inside && i < rest.size()) {
            const DWORD attributes = folderAttributes(walked);
            inside = attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        }
        component.clear();
    }
    if (inside) {
        insideFolder = folder;
        insideRoot = root;
    }
    return inside;
}

CString RestoreOperation::sharedFolder(const CString& a, const CString& b) {
    const std::u16string_view x = a.view();
    const std::u16string_view y = b.view();
    size_t common = 0;
    while (common < x.size() && common < y.size() && x[common] == y[common]) ++common;
    // Back to a whole component of both.
    const auto endsComponent = [](std::u16string_view path, size_t at) {
        return at == path.size() || path[at] == u'/';
    };
    while (common > 0 && !(endsComponent(x, common) && endsComponent(y, common))) --common;
    return a.Left(static_cast<int>(common));
}

DWORD RestoreOperation::folderAttributes(const CString& folder) {
    const auto [known, added] = preparedFolders.try_emplace(folder, 0);
    if (added) known->second = GetFileAttributesW(folder);
    return known->second;
}

bool RestoreOperation::findExisting(const CString& target, WIN32_FILE_ATTRIBUTE_DATA& data) {
    const DWORD folder = folderAttributes(Util::GetParentFolder(target, true));
    return folder != INVALID_FILE_ATTRIBUTES && GetFileAttributesExW(target, GetFileExInfoStandard, &data);
}

CString RestoreOperation::rootFor(const CString& path) {
    const CString chosen = Util::NormalizePath(substTo, false);
    CString folder = Util::GetParentFolder(path, true);
    if (substitute && startsAtBoundary(folder, chosen)) folder = chosen;
    // Folders the restore makes lie below it. The root of a missing folder
    // is its parent's, kept: a deep tree that is gone would else be climbed
    // from each of its folders.
    std::vector<CString> missing;
    CString root = folder;
    while (folderAttributes(root) == INVALID_FILE_ATTRIBUTES) {
        if (const auto known = rootsOfMissing.find(root); known != rootsOfMissing.end()) {
            root = known->second;
            break;
        }
        missing.push_back(root);
        const CString parent = Util::GetParentFolder(root, true);
        if (parent.IsEmpty() || parent == root) break;
        root = parent;
    }
    for (const CString& below : missing) rootsOfMissing.emplace(below, root);
    return root;
}

void RestoreOperation::createFolder(const CString& path, DWORD attributes) {
    const CString normalised = Util::NormalizePath(path, false);
    const bool driveRoot = isDriveRoot(normalised) || isDriveRoot(normalised + u"\\");
    const CString target = translatePath(path);
    if (!target.IsEmpty()) folders.push_back({target, rootFor(target), attributes, driveRoot, currentItem});
}

void RestoreOperation::makeFolders() {
    for (const PendingFolder& pending : folders) {
        if (passwordFailed(pending.itemIndex)) continue;
        // One that cannot be made, or has become a link, is left as it is.
        const auto folder = folderMaker->open(pending.folder, pending.root, true);
        // Set last: a read-only folder would have refused its files.
        if (!folder || pending.driveRoot) continue;
        folder->setAttributes(pending.attributes);
        folder->restoreMode(pending.attributes, umask);
    }
}

bool RestoreOperation::confirmOverwrite(const CString& text, bool standardQuestion) {
    if (overwriteAll) return true;
    if (skipAll) return false;
    SyncOverwriteFileDialog question(standardQuestion ? CString(u"MsgOverwriteFile") : text,
                                     standardQuestion ? text : CString(), true);
    ask(question, false);
    switch (question.result) {
        case 1:
            return true;
        case 3:
            skipAll = true;
            return false;
        case 4:
            overwriteAll = true;
            return true;
        default:
            return false;
    }
}

void RestoreOperation::queueFinishStep(BackupOutputTarget* target, FileChunk* firstChunk, BackupItem* item) {
    std::unique_ptr<BackupOutputTarget> owned(target);
    if (!firstChunk) return;
    // The device refuses a name that is no chunk file's, and with it the
    // whole medium: it is the damage of this item's record.
    for (const FileChunk* chunk = firstChunk; chunk; chunk = chunk->next)
        if (!Index::isChunkFileName(chunk->location.fileName)) throw Index::DamagedIndexError();
    if (auto* file = dynamic_cast<RestoreFileOutputTarget*>(target))
        file->shareRunState(folderMaker, rootFor(file->fileName()), umask, renames.get(), siblings);
    RealtimeIgnoredPaths* monitor = realtime ? realtimeIgnoredPaths() : nullptr;
    if (auto* file = dynamic_cast<FileOutputTarget*>(target); file && monitor)
        monitor->addIgnoredPath(Util::ToSystemPath(file->fileName()));
    auto entry = std::make_unique<PendingRestore>();
    entry->target = std::move(owned);
    entry->chunk = firstChunk;
    entry->item = item;
    entry->itemIndex = currentItem;
    ++queuedCount;
    for (FileChunk* chunk = firstChunk; chunk; chunk = chunk->next)
        if (currentItem >= 0 && static_cast<size_t>(currentItem) < itemTotals.size())
            itemTotals[currentItem] += chunk->storedSize;
    pending.push_back(std::move(entry));
}

void RestoreOperation::keepUntilRestored(std::unique_ptr<BackupItem> item) {
    walkedItems.push_back(std::move(item));
    if (!readsWhileWalking || pending.size() < filesPerRound) return;
    try {
        restoreQueued(false);
    } catch (...) {
        throw RoundFailure{std::current_exception()};
    }
}

void RestoreOperation::restoreQueued(bool last) {
    const size_t deferredBefore = deferred.size();
    if (last) {
        for (std::unique_ptr<PendingRestore>& entry : deferred) pending.push_back(std::move(entry));
        deferred.clear();
    } else {
        for (std::unique_ptr<PendingRestore>& entry : pending)
            if (checksNoPassword(*entry)) deferred.push_back(std::move(entry));
        std::erase(pending, nullptr);
    }
    const bool keepItems = !last && deferred.size() != deferredBefore;
    if (last) {
        preparedFolders.clear();
        rootsOfMissing.clear();
        insideFolder.Empty();
    }
    indexQueued();
    perItemProgress = true;
    readChunks();
    perItemProgress = false;
    // Complete files still waiting for their batch take their names first.
    renames->placeAll();
    for (const std::unique_ptr<PendingRestore>& entry : pending)
        if (auto* file = dynamic_cast<RestoreFileOutputTarget*>(entry->target.get()))
            placedFolders.insert(Util::ToSystemPath(Util::GetParentFolder(file->fileName(), true)));
    for (const std::unique_ptr<PendingRestore>& entry : pending) finishEntry(*entry);
    pending.clear();
    entriesByLabel.clear();
    if (keepItems) std::move(walkedItems.begin(), walkedItems.end(), std::back_inserter(keptItems));
    walkedItems.clear();
    if (last) return;
    // The batches of the next round; the waiting files take their names with them.
    renames = std::make_unique<DurableRenames>(filesPerFlush, kBytesPerFlush);
    for (const std::unique_ptr<PendingRestore>& entry : deferred)
        if (auto* file = dynamic_cast<RestoreFileOutputTarget*>(entry->target.get()))
            file->shareRunState(folderMaker, file->root(), umask, renames.get(), siblings);
}

void RestoreOperation::indexQueued() {
    for (const std::unique_ptr<PendingRestore>& entry : pending)
        for (const FileChunk* chunk = entry->chunk; chunk; chunk = chunk->next)
            entriesByLabel.emplace(chunk->location.mediumLabel, entry.get());
}

bool RestoreOperation::canCreateFileIn(const CString& folder) {
    // The probe's name is chosen before the probe exists, so the realtime
    // monitors are told to pass it by: it is no change of the user's.
    std::random_device seed;
    for (int attempt = 0; attempt < 64; ++attempt) {
        CString name;
        if (GetTempFileNameW(folder, u"bvtmp", (seed() & 0xFFFF) | 1, name) == 0) return false;
        RealtimeFileLock lock(name);
        const HANDLE file = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            return false;
        }
        const bool closed = Util::FlushAndCloseHandle(file);
        return DeleteFileW(name) && closed;
    }
    return false;
}

void RestoreOperation::execute() {
    currentItem = -1;
    const StorageLockScope lockScope(*this);
    openStorage(true, true);
    realtime = settings::get<settings::backupmode>(settings::keys::BackupMode, settings::kCurrentUserProfile) ==
               settings::BACKUP_REALTIME;
    RealtimeIgnoreScope ignoreScope(realtime ? realtimeIgnoredPaths() : nullptr, ignoreReleaseDelayMs);
    // What killed restores left; never a file a running restore writes.
    RestoreSiblings::sweepLeftovers();
    siblings = RestoreSiblings::start();
    renames = std::make_unique<DurableRenames>(filesPerFlush, kBytesPerFlush);
    // Without media to ask for, chunks can be read while the index is open.
    readsWhileWalking = !device->isMultiDisk();
    readPasswordRecord();
    reportDamagedRecords();
    try {
        prepare();
    } catch (const RoundFailure& failure) {
        std::rethrow_exception(failure.error);
    }
    perItemProgress = true;
    completeEmptyItems();
    perItemProgress = false;
    storageInfo->closeIndex();
    restoreQueued(true);
    releaseStorageLock();
    finish();
}

void RestoreOperation::prepare() {
    const auto fileTypes = std::find_if(items.begin(), items.end(),
                                        [](const CString& path) { return path.view().starts_with(u"///FTC/"); });
    if (fileTypes != items.end()) std::rotate(items.begin(), fileTypes, fileTypes + 1);
    singleTarget = !substTo.IsEmpty() && items.size() == 1;
    bool refused = false;
    for (size_t i = 0; i < items.size(); ++i) {
        currentItem = static_cast<int>(i);
        const CString& path = items[i];
        // Restoring into a chosen folder never falls back to the former place.
        if (!singleTarget && BackupItem::HasNoPrefix(path)) {
            const CString place = Util::ToSystemPath(ItemKey::lastPart(path));
            if (placeAvailable(place))
                substitute = false;
            else if (!chooseAlternative(path, place, refused))
                continue;
        }
        prepareItem(path);
    }
}

void RestoreOperation::prepareItem(const CString& path) {
    try {
        // A selected item the index does not lead to is lost, not done.
        if (!storageInfo->restoreItem(path, this))
            addUnrestorable(path, CLangDictionary::Translate(u"ErrNotInStorage"));
    } catch (const std::runtime_error&) {
        // Damage or an unreadable index fails this item; the others still restore.
        recordDamaged(path);
    }
}

void RestoreOperation::recordDamaged(const CString& path) {
    const CString reason = CLangDictionary::Translate(u"ErrIndexRecordDamaged");
    // A damaged header fails its record and the walk on from it, both named
    // by the folder: the place is named once.
    if (std::find(unrestorable.begin(), unrestorable.end(), displayName(path) + u" (" + reason + u")") !=
        unrestorable.end())
        return;
    addUnrestorable(path, reason);
}

void RestoreOperation::addUnrestorable(const CString& path, const CString& reason) {
    const CString line = displayName(path) + u" (" + reason + u")";
    unrestorable.push_back(line);
    logError(displayName(path), reason);
}

bool RestoreOperation::placeAvailable(const CString& place) {
    if (hasDriveColon(place)) {
        const CString root = place.Left(3);
        return Util::File::Exists(root) && canCreateFileIn(root);
    }
    // A place that is gone is made again: what counts is the nearest folder
    // that still exists.
    CString folder = place;
    while (!isFolder(folder)) {
        const CString parent = Util::GetParentFolder(folder, true);
        if (parent.IsEmpty() || parent == folder) return false;
        folder = parent;
    }
    return canCreateFileIn(folder);
}

bool RestoreOperation::chooseAlternative(const CString& path, const CString& place, bool& refused) {
    if (refused) return false;
    if (alternativeFolder.IsEmpty()) {
        if (askYesNo(u"MsgSelectRestoreTarget", place, true, false)) {
            SyncBrowseForFolderDialog browser(place);
            ask(browser, false);
            alternativeFolder = browser.result;
        }
        if (alternativeFolder.IsEmpty()) {
            refused = true;
            return false;
        }
    }
    const CString normalised = Util::NormalizePath(place, false);
    CString name;
    if (isDriveRoot(normalised)) {
        name = normalised.Left(1);
    } else {
        try {
            name = ItemPath(normalised).getName();
        } catch (const std::invalid_argument&) {
            name.Empty();  // the file-system root: straight into the folder
        }
    }
    substTo = name.IsEmpty() ? alternativeFolder : alternativeFolder + u"/" + name;
    substFrom = Util::ToSystemPath(ItemKey::lastPart(path));
    substitute = true;
    return true;
}

void RestoreOperation::completeEmptyItems() {
    for (size_t i = 0; i < itemTotals.size(); ++i) {
        if (itemTotals[i] != 0) continue;
        currentItem = static_cast<int>(i);
        total = 0;
        setProgress(~0ULL, {}, {});
    }
}

void RestoreOperation::readChunks() {
    std::vector<CString> labels;
    for (const auto& [label, entry] : entriesByLabel)
        if (labels.empty() || labels.back() != label) labels.push_back(label);
    // A chunk can only be read once the chunks before it in its chain are.
    std::stable_sort(labels.begin(), labels.end(), labelBefore);
    forEachMedium(
        labels, [this](const CString& label) { restoreMedium(label); },
        [this](const CString& label, CriticalMediaError* error) {
            dropMedium(label, error == nullptr);
            return true;
        });
}

void RestoreOperation::restoreMedium(const CString& label) {
    openDevice(device);
    // Empty files come last: they check no password, and an item whose
    // password proved wrong gets none of them.
    for (const bool emptyOnes : {false, true}) {
        std::vector<PendingRestore*> due;
        const auto [first, last] = entriesByLabel.equal_range(label);
        for (auto pair = first; pair != last; ++pair) {
            PendingRestore& entry = *pair->second;
            if (checksNoPassword(entry) != emptyOnes) continue;
            if (entry.failed || !entry.chunk || entry.chunk->location.mediumLabel != label) continue;
            if (emptyOnes && passwordFailed(entry.itemIndex))
                failWrongPassword(entry);
            else
                due.push_back(&entry);
        }
        restoreChunks(due);
    }
    entriesByLabel.erase(label);
    device->close(nullptr, true, false);
}

void RestoreOperation::restoreChunks(const std::vector<PendingRestore*>& due) {
    if (restoreWorkers > 1 && due.size() > 1 && device->transfersInParallel())
        ParallelRestore(*this, restoreWorkers).run(due);
    else
        for (PendingRestore* entry : due) restoreChunk(*entry);
}

void RestoreOperation::dropMedium(const CString& label, bool refused) {
    entriesByLabel.erase(label);
    if (!refused) return;
    for (const std::unique_ptr<PendingRestore>& entry : pending) {
        if (!entry->chunk || entry->chunk->location.mediumLabel != label) continue;
        entry->target.reset();
        entry->chunk = nullptr;
    }
}

bool RestoreOperation::checksNoPassword(const PendingRestore& entry) {
    for (const FileChunk* chunk = entry.chunk; chunk; chunk = chunk->next)
        if (chunk->storedSize != 0) return false;
    return true;
}

bool RestoreOperation::failWrongPassword(PendingRestore& entry) {
    entry.wrongPassword = true;
    wrongPasswordItems.insert(entry.itemIndex);
    return failChunk(entry, CLangDictionary::Translate(u"ErrWrongPassword"));
}

// The index's own records lead to no file: the files restore without them,
// and the run names the damaged ones.
void RestoreOperation::reportDamagedRecords() {
    storageInfo->checkVersionRecords();
    for (const CString& name : storageInfo->damagedRecords()) reportDamagedRecord(name);
}

void RestoreOperation::reportDamagedRecord(const CString& name) {
    const CString reason = CLangDictionary::Translate(u"ErrIndexRecordDamaged");
    unrestorable.push_back(name + u" (" + reason + u")");
    logError(name, reason);
}

void RestoreOperation::readPasswordRecord() {
    Index::FileStorageIndex* index = storageInfo->getIndex();
    if (!index) return;
    try {
        passwordRecord.reset(
            index->find(settings::kPasswordRecordName).createItemAs<PasswordCheckItem>(storageInfo.get()));
    } catch (const Index::DamagedIndexError&) {
        // It proves nothing either, and a backup fails on it: the run names it.
        reportDamagedRecord(settings::kPasswordRecordName);
    } catch (const std::runtime_error&) {
        // A record that cannot be read proves nothing; the chunks still can.
    }
}

// A chunk that opens with the password proves it. Where none of the smallest
// does, they may all be damaged: the storage's password record judges then.
// Without a record a damaged key check and a wrong password look alike, and
// the refusal counts as a wrong password.
bool RestoreOperation::passwordProven(const FileChunk& refused) {
    const auto [verdict, added] = passwordVerdicts.try_emplace(password, false);
    if (!added) return verdict->second;
    return verdict->second = smallestOpen(refused) || (passwordRecord && passwordRecord->IsValidPassword(password));
}

bool RestoreOperation::smallestOpen(const FileChunk& refused) const {
    const CString label = refused.location.mediumLabel;
    std::vector<const FileChunk*> witnesses;
    const auto [first, last] = entriesByLabel.equal_range(label);
    for (auto pair = first; pair != last; ++pair) {
        const PendingRestore& other = *pair->second;
        const FileChunk* chunk = other.chunk;
        if (chunk && chunk != &refused && !other.failed && chunk->location.mediumLabel == label &&
            chunk->storedSize > 0 && !chunk->cipher.IsEmpty())
            witnesses.push_back(chunk);
    }
    // The smallest cost least to read.
    const auto tried = witnesses.begin() + static_cast<std::ptrdiff_t>(std::min(witnesses.size(), kPasswordWitnesses));
    std::partial_sort(witnesses.begin(), tried, witnesses.end(),
                      [](const FileChunk* a, const FileChunk* b) { return a->storedSize < b->storedSize; });
    return std::any_of(witnesses.begin(), tried, [this](const FileChunk* chunk) { return opensWith(*chunk); });
}

bool RestoreOperation::opensWith(const FileChunk& chunk) const {
    CString md5, checksum;
    const std::unique_ptr<PipeMaker> pipe = makeReadPipe(chunk, password, &md5, &checksum);
    NullOutputTarget discard(chunk.location.fileName);
    try {
        return device->restoreFile(chunk.location.fileName, &discard, pipe.get(), nullptr, {FilesFolder, profile},
                                   nullptr);
    } catch (...) {
        return false;  // whatever stopped the read, it proved nothing
    }
}

bool RestoreOperation::failChunk(PendingRestore& entry, const CString& reason) {
    entry.failed = true;
    entry.reason = reason;
    // Without its last chunk the target is given up: a restored file's
    // former content stays as it was.
    entry.target.reset();
    return true;
}

void RestoreOperation::restoreChunk(PendingRestore& entry) {
    currentItem = entry.itemIndex;
    while (!settleChunk(entry, readChunk(entry, password, this))) {
    }
}

RestoreOperation::ChunkRead RestoreOperation::readChunk(PendingRestore& entry, const CString& withPassword,
                                                        ProgressInfo* progress) const {
    ChunkRead read;
    read.password = withPassword;
    try {
        const FileChunk& chunk = *entry.chunk;
        CString md5, checksum;
        const std::unique_ptr<PipeMaker> pipe = makeReadPipe(chunk, withPassword, &md5, &checksum);
        read.matched = device->restoreFile(chunk.location.fileName, entry.target.get(), pipe.get(), progress,
                                           {FilesFolder, profile}, nullptr) &&
                       checksum == chunk.checksum && md5 == chunk.md5Hash;
        // The target is complete with its last chunk; closing it puts it in
        // place (where the worker is, so that files land side by side). It is
        // closed while the entry still names its chunk: a close that refuses
        // the file fails the entry instead of dropping it.
        if (read.matched && !chunk.next) entry.target->close();
    } catch (...) {
        read.error = std::current_exception();
    }
    return read;
}

bool RestoreOperation::settleChunk(PendingRestore& entry, const ChunkRead& read) {
    currentItem = entry.itemIndex;
    FileChunk& chunk = *entry.chunk;
    try {
        if (read.error) std::rethrow_exception(read.error);
        if (!read.matched) return failChunk(entry);
        if (chunk.storedSize > 0 && !chunk.cipher.IsEmpty()) passwordVerdicts[read.password] = true;
        if (currentItem >= 0 && static_cast<size_t>(currentItem) < itemDone.size())
            itemDone[currentItem] += chunk.storedSize;
        entry.chunk = chunk.next;
        return true;
    } catch (const CryptoPP::WrongPassphraseErr&) {
        // Read again with a password the user gave meanwhile, without asking.
        if (read.password != password) return false;
        // The storage took this password: the key check of this chunk is
        // damaged, as a digest that does not match is.
        if (passwordProven(chunk)) return failChunk(entry);
        if (!isInteractive() || skipAllWrongPassword) return failWrongPassword(entry);
        const int answer = askCustom3Buttons(u"MsgInvalidPassword", displayName(entry.item->path), u"OkButton",
                                             u"SkipButton", u"SkipAllButton", true, false);
        if (answer == 1) {
            SyncTempPasswordDialog question(u"MsgPassword", password);
            ask(question, false);
            return question.result ? false : failWrongPassword(entry);
        }
        if (answer == 3) skipAllWrongPassword = true;
        return failWrongPassword(entry);
    } catch (const CEasyException& error) {
        return failChunk(entry, error.GetText(true));
    } catch (const CriticalGeneralError& error) {
        // An unreadable source or an unwritable target fails this item only.
        return failChunk(entry, error.text);
    } catch (const CryptoPP::Exception&) {
        // Damaged data: named as the digest mismatch is, logged as damage.
        return failChunk(entry);
    }
}

void RestoreOperation::finish() {
    makeFolders();
    StorageInfoOperation::DropCached();
    outcome.failed.insert(outcome.failed.begin(), unrestorable.begin(), unrestorable.end());
    CString message = failureMessage(outcome);
    const std::vector<CString> folders(placedFolders.begin(), placedFolders.end());
    // Their names, and the folders made for them, reach the disk too before
    // the restore is done.
    CString unflushed;
    if (!platform::syncFileSystemsOf(folders, unflushed)) {
        if (!message.IsEmpty()) message += u"\n\n";
        message +=
            FormatString(CLangDictionary::Translate(u"ErrFileSystem"), unflushed, getApiErrorText(GetLastError()));
    }
    if (!message.IsEmpty()) throw CEasyException(message, false);
    if (queuedCount != 0 && outcome.succeeded == 0) throw CAbortedException();
}

void RestoreOperation::finishEntry(PendingRestore& entry) {
    const CString& stored = entry.item->path;
    if (entry.chunk) {
        entry.target.reset();
        const CString display = displayName(stored);
        if (entry.wrongPassword) {
            outcome.wrongPassword.push_back(display);
            logError(display, entry.reason);
        } else if (substTo.IsEmpty() && stored.GetLength() > 3 && hasDriveColon(stored) &&
                   !Util::File::Exists(stored.Left(3))) {
            outcome.notAvailable.push_back(display);
        } else {
            outcome.failed.push_back(entry.reason.IsEmpty() ? display : display + u" (" + entry.reason + u")");
            logError(display,
                     entry.reason.IsEmpty() ? CLangDictionary::Translate(u"ErrStoredDataDamaged") : entry.reason);
        }
        entry.item->restoreFailed(this);
        return;
    }
    // Its medium was not given.
    if (!entry.target) {
        entry.item->restoreFailed(this);
        return;
    }
    CString error;
    try {
        if (auto* file = dynamic_cast<RestoreFileOutputTarget*>(entry.target.get())) file->checkPlaced();
        entry.item->restoreNotification(this, entry.target.get());
        ++outcome.succeeded;
    } catch (const CEasyException& failure) {
        error = failure.GetText(true);
    } catch (const BackupError& failure) {
        error = failure.text;
    }
    entry.target.reset();
    if (error.IsEmpty()) return;
    // Only named when it failed: a display name may look up the user's folders.
    const CString display = displayName(stored);
    outcome.failed.push_back(display + u" (" + error + u")");
    logError(display, error);
}

CString RestoreOperation::failureMessage(const Outcome& outcome) {
    CString message;
    // Failed and wrong-password items end with their count when some are not named.
    const auto section = [&message](const char16_t* key, const std::vector<CString>& names) {
        if (names.empty()) return;
        if (!message.IsEmpty()) message += u"\n\n\n";
        message += CLangDictionary::Translate(key) + joinNames(names);
        if (names.size() > kNamesShown) message += FormatString(u"(%d items total)", static_cast<int>(names.size()));
    };
    section(u"MsgRestoreFailed", outcome.failed);
    section(u"MsgRestoreWrongPassword", outcome.wrongPassword);
    if (!outcome.notAvailable.empty()) {
        if (!message.IsEmpty()) message += u"\n\n\n";
        message += CLangDictionary::Translate(u"MsgRestoreTargetNotAvailable") + joinNames(outcome.notAvailable);
        if (outcome.notAvailable.size() > kNamesShown) message += u"...";
    }
    return message;
}

void RestoreOperation::setProgress(ULONGLONG done, const CString& text1, const CString& text2) {
    if (done == ~0ULL) done = total;
    AbstractOperation::setProgress(done, text1, text2);
    if (!perItemProgress || currentItem < 0 || static_cast<size_t>(currentItem) >= items.size()) return;
    const LONGLONG itemTotal = itemTotals[currentItem];
    if (itemTotal == 0)
        notifyProgress(items[currentItem], 1, 1);
    else
        notifyProgress(items[currentItem], static_cast<ULONGLONG>(itemDone[currentItem]) + done,
                       static_cast<ULONGLONG>(itemTotal));
}
