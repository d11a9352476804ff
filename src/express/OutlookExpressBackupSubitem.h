#pragma once
// The base of the older Outlook Express item's sub-items: a name that is
// also the record name ("identity/folder", "identity/FoldersTreeFile_SYS" or
// "Accounts") and whether the sub-item takes part in the run (not stored).
#include <memory>

#include "backup/BackupItem.h"
#include "backup/FileChunk.h"

class BackupOperation;

namespace Outlook {

class OutlookExpressBackupSubitem : public BackupItem {
public:
    explicit OutlookExpressBackupSubitem(BackupStorageInfo* storage) : BackupItem(storage) {}
    OutlookExpressBackupSubitem(const CString& name, BackupStorageInfo* storage)
        : BackupItem(name, storage), subitemName(name), selected(true) {}

    virtual void setSelected(bool value) { selected = value; }
    virtual bool isSelected() { return selected; }
    virtual CString GetSubitemName() { return subitemName; }
    // Where the sub-item's data lies on this computer; empty when unknown.
    virtual CString MakeFullPath() { return CString(); }

    HICON getIcon() override { return nullptr; }
    // False while a new copy was registered but has not reached the storage:
    // the owner then keeps the record naming the old one.
    bool isStored() override;
    // The new copy is in the index: the old one's files may go.
    void storeToIndex(iterator record) override;

    std::unique_ptr<FileChunk> chunk;

protected:
    // The chain `added` by the run replaces the sub-item's; the old one is
    // kept until the new one is stored, so a failed store loses nothing.
    void replaceChunk(BackupOperation* operation, FileChunk* added);

    CString subitemName;
    bool selected = false;

private:
    std::unique_ptr<FileChunk> superseded_;
    BackupOperation* backupRun_ = nullptr;
};

}  // namespace Outlook
