#pragma once
// The base of the older Outlook Express item's sub-items: a name that is
// also the record name ("identity/folder", "identity/FoldersTreeFile_SYS" or
// "Accounts") and whether the sub-item takes part in the run (not stored).
#include "backup/BackupItem.h"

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

protected:
    CString subitemName;
    bool selected = false;
};

}  // namespace Outlook
