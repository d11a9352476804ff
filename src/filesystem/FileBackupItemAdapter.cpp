/*
 * Stands in for a record of kind "file". Its update runs only the inherited change check. Its
 * backup makes and backs up a versioned item for the same path, then renames this item to a
 * version key. Its storeToIndex writes the versioned record into the index and moves this one to
 * it. isStored follows the versioned item once there is one.
 */
#include "FileBackupItemAdapter.h"

#include "VersionKey.h"
#include "backup/BackupStorageInfo.h"
#include "platform/time/FileTime.h"
#include "shared/Trace.h"

namespace backup {

FileBackupItemAdapter::FileBackupItemAdapter(BackupStorageInfo* owner) : FileBackupItem(owner) {}

FileBackupItemAdapter::~FileBackupItemAdapter() = default;

bool FileBackupItemAdapter::update(iterator) {
    trace(u"[ FileBackupItemAdapter::update ] <trace> begin, name = %s, updated = %d", path, updated);
    // Only the change check: the attribute data are not stored, so the record keeps the values it
    // was read with.
    if (!updated) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        checkFile(data);
        updated = true;
    }
    trace(u"[ FileBackupItemAdapter::update ] <trace> end, wasModified = %d", modified);
    return modified;
}

void FileBackupItemAdapter::backup(BackupOperation* operation, iterator record) {
    if (processed) return;
    processed = true;
    auto versioned = std::make_unique<FileVBackupItem>(path, storage);
    versioned->update(Index::FileStorageIndex::end());
    versioned->backup(operation, record);
    versioned_ = std::move(versioned);
    // Renamed only after the versioned item has taken the real path and backed it up.
    takeVersionKey(record);
}

void FileBackupItemAdapter::takeVersionKey(iterator record) {
    if (!storage || !storage->getIndex()) return;
    Index::FileStorageIndex& index = *storage->getIndex();
    iterator topLevel = record;
    // Climbs while a parent exists and has a name.
    for (iterator parent = index.getParent(topLevel); !parent.isEnd() && !parent.getName().IsEmpty();
         parent = index.getParent(parent))
        topLevel = parent;
    const BackupMetaData& meta = storage->getMetaData();
    const auto found = meta.times.find(BackupMetaData::mapKey(topLevel.getName()));
    path = found == meta.times.end()
               ? versionKey(0)
               : versionKey(platform::fileTimeToTicks(platform::fileTimeFromTimeT(static_cast<time_t>(found->second))));
}

void FileBackupItemAdapter::storeToIndex(iterator record) {
    if (!versioned_ || !storage || !storage->getIndex()) return;
    Index::FileStorageIndex& index = *storage->getIndex();
    iterator versionedRecord;
    if (versionedRecord_.isEnd()) {
        const iterator own = index.getIterator(record);
        versionedRecord = index.insert(index.getParent(own), versioned_.get());
        index.move(own, versionedRecord);
    } else {
        versionedRecord = index.update(index.getIterator(versionedRecord_), versioned_.get());
    }
    // Kept only when the storage writes its own index; otherwise each call inserts afresh.
    if (storage->writesOwnIndex()) versionedRecord_ = versionedRecord;
    versioned_->storeToIndex(versionedRecord);
}

bool FileBackupItemAdapter::isStored() {
    return versioned_ ? versioned_->isStored() : FileBackupItem::isStored();
}

}  // namespace backup
