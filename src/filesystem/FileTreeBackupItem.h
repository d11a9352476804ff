#pragma once
// Files gathered from anywhere, kept in a tree of folder items that mirrors
// the folders on disk: the item's record holds the records of the top-level
// folders, each folder record its subfolders and files. Files come in one by
// one; a folder is closed once nothing more will arrive in it, and is then
// dropped when it received nothing, or hung below its parent folder.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "backup/BackupItem.h"

class FolderBackupItem;

class FileTreeBackupItem : public BackupItem {
public:
    using BackupItem::BackupItem;
    ~FileTreeBackupItem() override;

    // True when a new or changed file went into the tree.
    bool addFile(const CString& filePath);
    // The index of the folder's entry, made or loaded when missing.
    unsigned getFolderIndex(const CString& folderPath);
    void closeFolder(const CString& folderPath);
    // Closes what is still open; the top-level folders become the roots.
    void collectRoots();
    // A file was added in this run: the record must be written.
    bool isChanged() const { return changed_ & 1; }

    void restore(RestoreOperation* operation, iterator record) override;
    void forEachChunk(ChunkOperation* operation, iterator record) override;
    void storeToIndex(iterator record) override;

protected:
    // Remembers where the item's own record is.
    void setOwnRecord(const iterator& record) { ownRecord_ = record; }
    // The folder items of the top level, in order, after collectRoots.
    void forEachRoot(const std::function<void(FolderBackupItem&, const iterator&)>& action);

private:
    struct Folder {
        iterator record;
        // Null once the folder was dropped; owned until it hangs below its
        // parent folder or becomes a root.
        FolderBackupItem* item = nullptr;
        std::unique_ptr<FolderBackupItem> owned;
    };
    struct Root {
        iterator record;
        std::unique_ptr<FolderBackupItem> item;
    };

    unsigned addFolder(const iterator& record, std::unique_ptr<FolderBackupItem> folder);
    iterator findStoredFolder(const CString& folderPath);
    void attachToParent(unsigned index);
    // The folder records below the item's record become the roots.
    void loadRoots(iterator record);

    unsigned char changed_ = 0;
    iterator ownRecord_;
    iterator cachedRecord_;
    std::vector<Folder> folders_;
    std::map<CString, unsigned> folderIndex_;
    std::set<CString> attached_;
    std::vector<Root> roots_;
};
