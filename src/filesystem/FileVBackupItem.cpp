#include "FileVBackupItem.h"

#include <algorithm>

#include "VersionKey.h"
#include "backup/BackupStorageInfo.h"
#include "backup/DamagedIndexError.h"
#include "backup/IconStorage.h"
#include "backup/ProgressInfo.h"
#include "operations/BackupOperation.h"
#include "operations/ChunkOperation.h"
#include "operations/RestoreOperation.h"
#include "platform/FileTime.h"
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

FileVBackupItem::FileVBackupItem(BackupStorageInfo* owner) : BackupItem(owner), modified(false) {}

FileVBackupItem::FileVBackupItem(const CString& path, BackupStorageInfo* owner)
    : BackupItem(path, owner), modified(true) {}

FileVBackupItem::~FileVBackupItem() = default;

FileVBackupItem::History& FileVBackupItem::history() {
    if (!history_) history_ = std::make_unique<History>();
    return *history_;
}

size_t FileVBackupItem::versionCount() const {
    return history_ ? history_->versions.size() : 0;
}

void FileVBackupItem::setScanned(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    scanned_ = std::make_unique<WIN32_FILE_ATTRIBUTE_DATA>(data);
}

void FileVBackupItem::loadVersions(iterator record) {
    if (versionCount() != 0 || record.isEnd() || !storage || !storage->getIndex()) return;
    Index::FileStorageIndex& index = *storage->getIndex();
    for (iterator child = index.begin(record); !child.isEnd(); ++child) {
        if (child.getSign() != FileItemType) continue;
        std::unique_ptr<FileBackupItem> item(child.createItemAs<FileBackupItem>(storage));
        if (item) history().versions.emplace(versionTime(child.getName()), Version{child, std::move(item)});
    }
}

FileVBackupItem::Versions::iterator FileVBackupItem::referenceVersion() {
    Versions& versions = history().versions;
    return isDifferential() ? versions.begin() : std::prev(versions.end());
}

bool FileVBackupItem::update(iterator record) {
    if (updated) return modified;
    if (storage && storage->getCurrentOperation())
        storage->getCurrentOperation()->setStatus(CLangDictionary::Translate(u"MsgScanningItem"), path);
    loadVersions(record);
    if (versionCount() == 0) {
        modified = true;
    } else {
        Version& reference = referenceVersion()->second;
        reference.item->setScanned(scanned_.get());
        underPath(*reference.item, path, [&] { modified = reference.item->update(reference.record); });
        reference.item->setScanned(nullptr);
    }
    updated = true;
    return modified || versionCount() > maxStoredVersions();
}

void FileVBackupItem::backup(BackupOperation* operation, iterator record) {
    if (processed) return;
    processed = true;
    backupRun_ = operation;
    if (modified) {
        auto version = std::make_unique<FileBackupItem>(path, storage);
        version->setScanned(scanned_.get());
        version->update(Index::FileStorageIndex::end());
        version->setScanned(nullptr);
        version->backup(operation, record);
        iconKey = version->iconKey;
        newVersionTime_ = operation->getCreated();
        version->path = versionKey(newVersionTime_);
        newVersion_ = std::move(version);
    }
    scanned_.reset();
    releaseOldVersions();
}

void FileVBackupItem::releaseOldVersions() {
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
    return newVersion_ ? newVersion_->isStored() : true;
}

void FileVBackupItem::commitVersions() {
    if (committed_) return;
    committed_ = true;
    const CString localPath = ExpandPathVariables(path);
    StorageVersionControl* control = storage->getVersionControl();
    if (newVersion_ && control) control->addVersion(localPath, platform::fileTimeFromTicks(newVersionTime_));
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
    if (newVersion_) {
        const iterator written = newVersionRecord_.isEnd()
                                     ? index.insert(record, newVersion_.get())
                                     : index.update(index.getIterator(newVersionRecord_), newVersion_.get());
        if (own) newVersionRecord_ = written;
    }
    if (!history_) return;
    for (Rewrite& rewrite : history_->recordsToRewrite) {
        const iterator written = index.update(index.getIterator(rewrite.record), rewrite.item);
        if (own) rewrite.record = written;
    }
}

void FileVBackupItem::restore(RestoreOperation* operation, iterator record) {
    loadVersions(record);
    if (versionCount() == 0) {
        // Every stored file keeps at least one version; none left means the
        // link to them is broken, and restoring nothing would hide that.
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
    for (auto& [time, version] : history_->versions) {
        FileBackupItem& item = *version.item;
        underPath(item, path, [&] { item.forEachChunk(operation, version.record); });
        history_->recordsToRewrite.push_back({version.record, &item});
    }
}

void FileVBackupItem::serialize(Serializer* serializer) {
    serializer->ioString(iconKey);
}

HICON FileVBackupItem::getIcon() {
    return iconKey.IsEmpty() ? nullptr : iconStorage().getIcon(iconKey);
}

}  // namespace backup
