#pragma once
// Whoever made the items that restore stored mail-store files is told when
// each file is back, or given up, so it can import the files once all have
// reported.
class BackupItem;

namespace OutlookX {

class DbxRestoreOwner {
public:
    virtual void OnDbxRestored(BackupItem* item) = 0;
    // The item's file did not come back; the restore has named it.
    virtual void OnDbxFailed(BackupItem* item) = 0;

protected:
    ~DbxRestoreOwner() = default;
};

}  // namespace OutlookX
