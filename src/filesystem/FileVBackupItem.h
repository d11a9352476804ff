#pragma once
// A file chosen for backup (record "filV", named by its path) with one
// "file" record below it per stored version, named by its version key. It
// compares the file with its reference version (the newest in incremental
// mode, the oldest in differential mode), stores a new version when it
// changed, drops versions beyond "Max Stored Versions", and restores the
// newest version not later than the restore's date.
//
// Nothing about the old versions changes before the new one is safe: the
// new version is registered, old ones released and their chunks handed to
// the backup only when the item is written into an index with the new
// version's data stored. A file that was skipped keeps all it had.
#include <map>
#include <memory>
#include <vector>

#include "FileBackupItem.h"
#include "FileItemSource.h"
#include "backup/BackupItem.h"
#include "backup/PackedText.h"

namespace backup {

class FileVBackupItem : public BackupItem {
    // The flags come first, in the room the base leaves after its own: a run
    // holds an item for every file it stores.
    bool committed_ = false;
    // A child record that is no version: its type code is damaged.
    bool foreignRecords_ = false;
    // The new version holds what the folder listing read about the file.
    bool listed_ = false;
    // The new version's data are registered with the run.
    bool newVersionMade_ = false;

public:
    bool modified;

    // The factory's form, filled from a record.
    explicit FileVBackupItem(BackupStorageInfo* owner);
    // A file that has no record yet: modified.
    FileVBackupItem(const CString& path, BackupStorageInfo* owner);
    ~FileVBackupItem() override;

    DWORD getType() const override { return VersionedFileItemType; }
    void backup(BackupOperation* operation, iterator record) override;
    void restore(RestoreOperation* operation, iterator record) override;
    void forEachChunk(ChunkOperation* operation, iterator record) override;
    bool update(iterator record) override;
    void storeToIndex(iterator record) override;
    bool isStored() override;
    void serialize(Serializer* serializer) override;
    using BackupItem::serialize;
    HICON getIcon() override;

    // The attribute data the folder listing read for the file: the change
    // check and the new version take them instead of asking again. The new
    // version starts from them.
    void setScanned(const WIN32_FILE_ATTRIBUTE_DATA& data);

    void loadVersions(iterator record);
    // Chooses the versions beyond the limit (they are released when the item
    // is written).
    void releaseOldVersions();

    PackedText iconKey;

private:
    struct Version {
        iterator record;
        std::unique_ptr<FileBackupItem> item;
    };
    struct Rewrite {
        iterator record;
        FileBackupItem* item;
    };
    using Versions = std::multimap<ULONGLONG, Version>;
    // The copy the run stores: a run holds one for every file it stores, so
    // it keeps what its record needs and the source its store entry reads,
    // and the record's item is made only to be written.
    struct NewVersion {
        explicit NewVersion(const CString& path) : source(path, recorded) {}
        // Until the version is made, the fields hold what the listing read.
        WIN32_FILE_ATTRIBUTE_DATA listed() const;
        // Size and last write time: the scan's, then those of the copy the
        // store opened to read.
        RecordedFile recorded;
        FILETIME creationTime{};
        DWORD attributes = 0;
        // Where its record is in the own index once written there.
        DWORD record = Index::FileStorageIndex::kNoRecord;
        std::unique_ptr<FileChunk> chunk;
        FileItemSource source;
    };

    // The reference version of the change check.
    Versions::iterator referenceVersion();
    // Registers the new version and releases the dropped ones, once.
    void commitVersions();
    // Registers the file's data with the run as the new version.
    void storeNewVersion(BackupOperation* operation);
    iterator writeNewVersion(Index::FileStorageIndex& index, iterator record);
    bool hasNewVersion() const { return newVersionMade_; }

    // What only a file with stored versions, or one counted under a
    // file-type key, has. A run holds an item for every file it stores, most
    // of them new, so it is made when needed.
    struct History {
        Versions versions;
        std::vector<Rewrite> recordsToRewrite;
        std::vector<iterator> recordsToErase;
        // Dropped versions waiting for the item to be written.
        std::vector<std::pair<ULONGLONG, Version>> released;
        // Where a file-type item counts the versions (under its own key),
        // taken from the forest while the item is backed up; none when they
        // are counted under the item's own path. Let go once they are
        // counted.
        std::unique_ptr<const CString> localPath;
    };
    History& history();
    size_t versionCount() const;

    std::unique_ptr<History> history_;
    BackupOperation* backupRun_ = nullptr;
    // In the item, not a block of its own: the address its store entry
    // borrows stays as long as the item.
    NewVersion newVersion_;
};

}  // namespace backup
