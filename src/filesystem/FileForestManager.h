#pragma once
// The forest of one backup's file-system selections, fitted to the records
// the storage index holds, so that every file has exactly one place: below
// the stored folder record that contains it, else at the top level. It also
// deletes stored file-system records and answers whether a path is covered
// by what is stored or handled in this run. Used by the operation worker
// only.
#include <map>
#include <memory>
#include <set>

#include "backup/BackupItem.h"
#include "FolderListings.h"
#include "backup/FileForestManager.h"

class FolderBackupItem;
class FileTypeCollectionItem;

namespace FileSystem {

class FileForestManager : public ::FileForestManager {
public:
    explicit FileForestManager(BackupStorageInfo* owner);
    ~FileForestManager() override;

    // A selected file-system or file-type collection path; false when
    // nothing was added.
    bool addFolderRecord(const CString& selectedPath, BackupOperation* operation) override;
    bool addRecord(const CString& selectedPath, const iterator& record, BackupOperation* operation) override;
    // Deletes a stored file-system record with its chunks, its versions and
    // the folder records it leaves empty.
    bool build(const iterator& record, ChunkOperation* operation) override;

    bool isCovered(const CString& path);
    // The key a file-type item backs its files up under, for as long as it
    // backs them up; every add starts with none.
    void setBaseKey(const CString& key) { baseKey_ = key; }
    bool hasBaseKey() const { return !baseKey_.IsEmpty(); }
    // The path under which the versions of an item are counted: below the
    // base key when there is one.
    CString getLocalPath(const CString& itemPath) const;
    // The path, or a folder above it, was backed up in this run.
    bool isHandled(const CString& path) const;
    // The folder listings of this run's scans.
    FolderListings& listings() { return listings_; }

private:
    struct PathLess {
        bool operator()(const CString& a, const CString& b) const;
    };

    bool addNewPath(const CString& selected, const iterator& containing, BackupOperation* operation);
    bool addFileTypePath(const CString& path, BackupOperation* operation);
    void backupItem(std::unique_ptr<BackupItem> item, const CString& topLevelName, const iterator& record,
                    BackupOperation* operation);
    iterator findContainingRecord(const CString& path);
    // The stored folder's item, which new entries below it join.
    void holdFolder(const iterator& folderRecord);
    // Below the folder of the item's path, through levels made for it.
    void placeItem(std::unique_ptr<BackupItem> item);
    void addRoot(const CString& path);
    iterator topLevelRecord(const iterator& record);
    void releaseVersions(const iterator& record);
    CString versionPath(const iterator& record);
    FileTypeCollectionItem* getFileTypeCollection();
    void queueErase(const iterator& record);
    bool isQueuedForErase(const iterator& record) const { return erased_.count(record.getOffset()) != 0; }

    BackupStorageInfo* owner_;
    CString baseKey_;
    bool rootsLoaded_ = false;
    std::map<CString, FolderBackupItem*, PathLess> folderItems_;
    std::set<CString, PathLess> roots_;
    // Items backed up in this run (not the folder levels made for them).
    std::set<CString, PathLess> handled_;
    std::set<DWORD> erased_;
    FileTypeCollectionItem* collection_ = nullptr;
    iterator collectionRecord_;
    FolderListings listings_;
};

}  // namespace FileSystem
