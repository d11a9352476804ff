#pragma once
// A folder chosen for backup (record "fldr", named by its path) with the
// records of its files and subfolders below it. A scan keeps only what
// changed: new files become versioned items, stored ones are asked whether
// they changed, new subfolders are scanned in turn. A folder item made with
// scanChildren false stands only for a level of the path between a stored
// folder and a newly selected item below it.
#include <map>
#include <memory>
#include <vector>

#include "backup/BackupItem.h"
#include "platform/files/FindFile.h"

class FolderBackupItem : public BackupItem {
public:
    FolderBackupItem(const CString& path, BackupStorageInfo* owner, bool scanChildren);
    // The factory's form, filled from a record.
    explicit FolderBackupItem(BackupStorageInfo* owner);
    ~FolderBackupItem() override;

    DWORD getType() const override { return FolderItemType; }
    void backup(BackupOperation* operation, iterator record) override;
    void restore(RestoreOperation* operation, iterator record) override;
    void forEachChunk(ChunkOperation* operation, iterator record) override;
    // True when the folder has children to store.
    bool update(iterator record) override;
    void storeToIndex(iterator record) override;
    bool isStored() override;
    void serialize(Serializer* serializer) override;
    using BackupItem::serialize;
    HICON getIcon() override;

    bool isEmpty() const { return children_.empty() && adoptedRecords_.empty(); }
    // The folder takes the item over, with its record when it has one.
    void addChild(std::unique_ptr<BackupItem> item, iterator record = Index::FileStorageIndex::end());
    // Reads the attributes; throws "ErrFileSystem" for what is not a folder.
    void readAttributes();
    // Whether `name` in the folder (a system path) is the storage the
    // current profile backs up into: it lies directly in the target folder.
    static bool isOwnStorage(const CString& systemFolder, const CString& name);

    CString iconKey;
    DWORD attributes = 0;

private:
    // A run holds one for every file it stores: the record is kept as its
    // offset in the storage's index, kNoRecord until the child is written.
    struct Child {
        DWORD record;
        std::unique_ptr<BackupItem> item;
    };
    iterator recordOf(const Child& child) const;

    // Lists the folder and keeps the entries that have something to store.
    void scan(iterator record);
    // Adds the count of the entries that are not folders or regular files to
    // the run's report.
    void reportSkipped(const CString& systemFolder, const std::vector<WIN32_FIND_DATAW>& entries) const;
    bool isScanned(const CString& systemFolder, const WIN32_FIND_DATAW& entry) const;
    std::vector<CString> subfoldersToScan(const CString& systemFolder,
                                          const std::vector<WIN32_FIND_DATAW>& entries) const;
    // `entry` is what the listing read about the child.
    void scanEntry(const CString& childPath, const WIN32_FIND_DATAW& entry, const std::map<CString, iterator>& stored);
    // Stored records of direct children: below the folder's record, and at
    // the top level (those are adopted).
    std::map<CString, iterator> storedChildren(iterator record);
    // Restores one child record; a damaged one is reported and passed over.
    void restoreChild(RestoreOperation* operation, iterator child);

    bool scanChildren_;
    std::vector<Child> children_;
    std::vector<iterator> adoptedRecords_;
};
