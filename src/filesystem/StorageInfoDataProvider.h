#pragma once
// The items stored in the current profile's storage, read from the cached
// storage information of the operations (the target device of the storage
// services, the storage user's storage). A node's key (its child path of an
// empty child) is looked up in the index; what lies below it becomes its
// children: stored files ("file", "filV") as leaves, everything else as
// folders. A versioned file is a leaf although its versions are records
// below it. Items directly below the index root are named by their whole
// path, items below them by the last component; special items always by
// their whole path.
#include "FileTree.h"

class BackupStorageInfo;

namespace FileTree {

class StorageInfoDataProvider : public IDataProvider {
public:
    virtual ~StorageInfoDataProvider() = default;

    // No storage, no children. Throws CEasyException: "ErrAborted" when an
    // abort was requested before a key was listed; "ErrOpenStorage" when
    // the storage could not be read (its medium went away), after dropping
    // the cached storage information so that the next expansion loads it
    // again.
    void fillChildren(INode& node) override;

    // Not owned; told of every key just before it is listed.
    void setContext(IFillObserver* observer) { observer_ = observer; }
    void clearContext() { observer_ = nullptr; }

private:
    void fillFrom(BackupStorageInfo& info, INode& node);

    IFillObserver* observer_ = nullptr;
};

}  // namespace FileTree
