#pragma once
// The base of the mail items: the item path is only the special prefix of
// the selected path, which names the item's record; the rest of the path
// reaches the item as its selection.
#include "backup/BackupItem.h"

class OutlookBackupItem : public BackupItem {
public:
    explicit OutlookBackupItem(BackupStorageInfo* storage) : BackupItem(storage) {}
    // Throws std::runtime_error for a path without a special prefix.
    OutlookBackupItem(const CString& path, BackupStorageInfo* storage);

    HICON getIcon() override { return nullptr; }
};
