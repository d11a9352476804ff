#include "FileVBackupItem.h"

#include <algorithm>
#include <utility>

#include "FileForestManager.h"
#include "VersionKey.h"
#include "backup/BackupStorageInfo.h"
#include "backup/DamagedIndexError.h"
#include "backup/IconStorage.h"
#include "backup/ProgressInfo.h"
#include "operations/BackupOperation.h"
#include "operations/ChunkOperation.h"
#include "operations/RestoreOperation.h"
#include "platform/time/FileTime.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "shared/Paths.h"
#include "xml/LangDictionary.h"

namespace backup {

namespace {

bool isDifferential() {
    return settings::get<settings::e_version_control_type>(settings::keys::VersionControlType,
                                                           settings::kCurrentUserProfile) ==
           settings::VERSION_CONTROL_DIFFERENTIAL;
}

// At least one version is always kept: the one just stored.
size_t maxStoredVersions() {
    const int count = settings::get<int>(settings::keys::MaxStoredVersions, settings::kCurrentUserProfile);
    return static_cast<size_t>(std::max(count, 1));
}

// None when the versions are counted under the item's own path: a run
// holds an item for every file it stores, and the expanded path is worked
// out again when they are counted.
std::unique_ptr<const CString> keyedLocalPath(BackupStorageInfo* storage, const CString& path) {
    FileSystem::FileForestManager* forest =
        storage ? dynamic_cast<FileSystem::FileForestManager*>(&storage->getForest()) : nullptr;
    if (!forest || !forest->hasBaseKey()) return nullptr;
    return std::make_unique<const CString>(forest->getLocalPath(path));
}

// Runs a version item under the file's path and gives it back its own name.
template <class Action>
void underPath(FileBackupItem& version, const CString& path, Action action) {
    const CString own = version.path;
    version.path = path;
    try {
        action();
    } catch (...) {
        version.path = own;
        throw;
    }
    version.path = own;
}

}  // namespace

FileVBackupItem::FileVBackupItem(BackupStorageInfo* owner)
    : BackupItem(owner), modified(false), newVersion_(this->path) {}

FileVBackupItem::FileVBackupItem(const CString& path, BackupStorageInfo* owner)
    : BackupItem(path, owner), modified(true), newVersion_(this->path) {}

FileVBackupItem::~FileVBackupItem() = default;

FileVBackupItem::History& FileVBackupItem::history() {
    if (!history_) history_ = std::make_unique<History>();
    return *history_;
}

size_t FileVBackupItem::versionCount() const {
    return history_ ? history_->versions.size() : 0;
}

void FileVBackupItem::setScanned(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    const uint64_t size = ULONGLONG{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
    listed_ = true;
    newVersion_.recorded = {data.ftLastWriteTime, static_cast<int64_t>(size)};
    newVersion_.creationTime = data.ftCreationTime;
    newVersion_.attributes = data.dwFileAttributes;
}

WIN32_FILE_ATTRIBUTE_DATA FileVBackupItem::NewVersion::listed() const {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    data.dwFileAttributes = attributes;
    data.ftCreationTime = creationTime;
    data.ftLastWriteTime = recorded.lastWriteTime;
    data.nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(recorded.size) >> 32);
    data.nFileSizeLow = static_cast<DWORD>(recorded.size);
    return data;
}

void FileVBackupItem::loadVersions(iterator record) {
    if (versionCount() != 0 || record.isEnd() || !storage || !storage->getIndex()) return;
    Index::FileStorageIndex& index = *storage->getIndex();
    for (iterator child = index.begin(record); !child.isEnd(); ++child) {
        std::unique_ptr<FileBackupItem> item;
        if (child.getSign() == FileItemType) item.reset(child.createItemAs<FileBackupItem>(storage));
        if (item)
            history().versions.emplace(versionTime(child.getName()), Version{child, std::move(item)});
        else
            foreignRecords_ = true;
    }
}

FileVBackupItem::Versions::iterator FileVBackupItem::referenceVersion() {
    Versions& versions = history().versions;
    // With one version both rules name it; the setting is then not read.
    return versions.size() > 1 && isDifferential() ? versions.begin() : std::prev(versions.end());
}

bool FileVBackupItem::update(iterator record) {
    if (updated) return modified;
    if (ProgressInfo* run = storage ? storage->getCurrentOperation() : nullptr)
        run->setStatus(run->statusText(u"MsgScanningItem"), path);
    loadVersions(record);
    if (versionCount() == 0) {
        modified = true;
    } else {
        Version& reference = referenceVersion()->second;
        const WIN32_FILE_ATTRIBUTE_DATA listed = newVersion_.listed();
        reference.item->setScanned(listed_ ? &listed : nullptr);
        underPath(*reference.item, path, [&] { modified = reference.item->update(reference.record); });
        reference.item->setScanned(nullptr);
    }
    updated = true;
    // At least one version is always kept, so one alone is never too many.
    return modified || (versionCount() > 1 && versionCount() > maxStoredVersions());
}

void FileVBackupItem::backup(BackupOperation* operation, iterator) {
    if (processed) return;
    processed = true;
    backupRun_ = operation;
    if (auto keyed = keyedLocalPath(storage, path)) history().localPath = std::move(keyed);
    if (modified) storeNewVersion(operation);
    releaseOldVersions();
}

void FileVBackupItem::storeNewVersion(BackupOperation* operation) {
    FileBackupItem version(path, storage);
    const WIN32_FILE_ATTRIBUTE_DATA listed = newVersion_.listed();
    version.setScanned(listed_ ? &listed : nullptr);
    version.update(Index::FileStorageIndex::end());
    version.setScanned(nullptr);
    operation->setProgress(0, operation->statusText(u"MsgScanningFile"), path);
    // The source is sized by the record until the store opens the file.
    newVersion_.recorded = {version.lastWriteTime, version.size};
    newVersion_.creationTime = version.creationTime;
    newVersion_.attributes = version.attributes;
    newVersionMade_ = true;
    // The entry shares the source without owning it: the item outlives the
    // run's store.
    version.store(operation, std::shared_ptr<BackupInputSource>(std::shared_ptr<void>(), &newVersion_.source));
    iconKey = version.iconKey;
    newVersion_.chunk.reset(std::exchange(version.firstChunk, nullptr));
}

void FileVBackupItem::releaseOldVersions() {
    // Nothing can go without a stored version, or with one and nothing new:
    // the settings are read per file only where they decide something.
    if (versionCount() <= (modified ? 0u : 1u)) return;
    const size_t max = maxStoredVersions();
    const size_t limit = modified ? max - 1 : max;
    const bool differential = isDifferential();
    while (versionCount() > limit) {
        // The oldest version is the base of the differential ones.
        Versions& versions = history_->versions;
        auto released = differential && max > 1 ? std::next(versions.begin()) : versions.begin();
        history_->released.emplace_back(released->first, std::move(released->second));
        versions.erase(released);
    }
}

bool FileVBackupItem::isStored() {
    return !hasNewVersion() || (newVersion_.chunk && !newVersion_.chunk->md5Hash.IsEmpty());
}

void FileVBackupItem::commitVersions() {
    if (committed_) return;
    committed_ = true;
    const CString localPath =
        history_ && history_->localPath ? *std::exchange(history_->localPath, nullptr) : ExpandPathVariables(path);
    StorageVersionControl* control = storage->getVersionControl();
    if (hasNewVersion() && control) control->addVersion(localPath, platform::fileTimeFromTicks(backupRun_->getCreated()));
    if (!history_) return;
    for (auto& [time, version] : history_->released) {
        if (backupRun_) backupRun_->collectPreviousChunks(version.item->firstChunk);
        if (control) control->releaseVersion(localPath, platform::fileTimeFromTicks(time));
        history_->recordsToErase.push_back(version.record);
    }
    history_->released.clear();
}

void FileVBackupItem::storeToIndex(iterator record) {
    if (!storage || !storage->getIndex()) return;
    Index::FileStorageIndex& index = *storage->getIndex();
    const bool own = storage->writesOwnIndex();
    commitVersions();
    if (history_) {
        for (const iterator& erased : history_->recordsToErase) index.erase(index.getIterator(erased));
        if (own) history_->recordsToErase.clear();
    }
    if (hasNewVersion()) {
        const iterator written = writeNewVersion(index, record);
        if (own) newVersion_.record = written.getOffset();
    }
    if (!history_) return;
    for (Rewrite& rewrite : history_->recordsToRewrite) {
        const iterator written = index.update(index.getIterator(rewrite.record), rewrite.item);
        if (own) rewrite.record = written;
    }
}

FileVBackupItem::iterator FileVBackupItem::writeNewVersion(Index::FileStorageIndex& index, iterator record) {
    // Versions are named by the time of the run that stores them.
    FileBackupItem version(versionKey(backupRun_->getCreated()), storage);
    version.lastWriteTime = newVersion_.recorded.lastWriteTime;
    version.creationTime = newVersion_.creationTime;
    version.attributes = newVersion_.attributes;
    version.size = newVersion_.recorded.size;
    version.iconKey = iconKey;
    // The record item only borrows the chunk.
    version.firstChunk = newVersion_.chunk.get();
    struct Lent {
        FileBackupItem& item;
        ~Lent() { item.firstChunk = nullptr; }
    } lent{version};
    return newVersion_.record == Index::FileStorageIndex::kNoRecord
               ? index.insert(record, &version)
               : index.update(index.at(newVersion_.record), &version);
}

void FileVBackupItem::restore(RestoreOperation* operation, iterator record) {
    loadVersions(record);
    if (versionCount() == 0 || foreignRecords_) {
        // Every stored file keeps at least one version and nothing else;
        // none left, or a record of another kind, means a link or a type
        // code is broken, and restoring nothing or another version would
        // hide that.
        if (!record.isEnd()) throw Index::DamagedIndexError();
        return;
    }
    Versions& versions = history_->versions;
    auto newest = versions.upper_bound(operation->getCreated());
    if (newest == versions.begin()) return;
    Version& chosen = std::prev(newest)->second;
    chosen.item->path = path;
    chosen.item->restore(operation, chosen.record);
}

void FileVBackupItem::forEachChunk(ChunkOperation* operation, iterator record) {
    if (processed) return;
    processed = true;
    loadVersions(record);
    if (versionCount() == 0) return;
    // Not a structured binding: clang 14 (the fuzz tree's) cannot capture one.
    for (auto& entry : history_->versions) {
        const iterator versionRecord = entry.second.record;
        FileBackupItem& item = *entry.second.item;
        underPath(item, path, [&] { item.forEachChunk(operation, versionRecord); });
        history_->recordsToRewrite.push_back({versionRecord, &item});
    }
}

void FileVBackupItem::serialize(Serializer* serializer) {
    CString key = iconKey;
    serializer->ioString(key);
    if (serializer->isReading()) iconKey = key;
}

HICON FileVBackupItem::getIcon() {
    return iconKey.IsEmpty() ? nullptr : iconStorage().getIcon(iconKey.text());
}

}  // namespace backup
