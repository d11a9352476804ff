#pragma once
// What the file forest needs of the item of the file-type collection (record
// "ftco", path "///FTC/"): files selected by type that no stored or handled
// folder covers are handed to it one by one. The collection's own area
// installs the maker; without one such paths cannot be backed up.
#include <functional>

#include "backup/BackupItem.h"

class FileTypeCollectionItem : public BackupItem {
public:
    using BackupItem::BackupItem;

    // From now on update takes the files handed in instead of searching the
    // drives itself.
    virtual void takeFilesFromForest() = 0;
    // Adds a file to the group of its type; false when nothing was added.
    virtual bool addFile(const CString& path, BackupOperation* operation) = 0;
};

using FileTypeCollectionMaker = std::function<FileTypeCollectionItem*(BackupStorageInfo* owner)>;

// An empty maker removes it.
void setFileTypeCollectionMaker(FileTypeCollectionMaker maker);
// A new item owned by the caller; throws std::runtime_error without a maker.
FileTypeCollectionItem* createFileTypeCollectionItem(BackupStorageInfo* owner);
