/*
 * Builds the mail item base with only the path's special prefix as its path.
 */
#include "OutlookBackupItem.h"

OutlookBackupItem::OutlookBackupItem(const CString& path, BackupStorageInfo* storage)
    : BackupItem(GetPrefix(path), storage) {}
