#pragma once
// Whoever made the items that restore stored mail-store files is told when
// each file is back, so it can import the files once all are.
class BackupItem;

namespace OutlookX {

class DbxRestoreOwner {
public:
    virtual void OnDbxRestored(BackupItem* item) = 0;

protected:
    ~DbxRestoreOwner() = default;
};

}  // namespace OutlookX
