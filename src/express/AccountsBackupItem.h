#pragma once
// The accounts of the mail client, stored below the mail item's record: the
// Outlook Express accounts item ("xac2") on systems before Vista, the
// Windows Mail one ("wmac") from Vista on.
#include <memory>
#include <set>

#include "backup/BackupItem.h"
#include "shared/OEFolderPath.h"

namespace OutlookX {

class AccountsBackupItem : public BackupItem {
public:
    explicit AccountsBackupItem(BackupStorageInfo* storage) : BackupItem(CString(), storage) {}

    // The accounts nodes of the selection.
    virtual void setPaths(const std::set<OEFolderPath>& paths) = 0;
    // The accounts nodes the item stands for.
    virtual std::set<OEFolderPath> getPaths() = 0;
};

// The record type of the running system's accounts item.
DWORD GetAccountsItemType();
// A new accounts item for the running system.
std::unique_ptr<AccountsBackupItem> CreateAccountsItem(BackupStorageInfo* storage);

}  // namespace OutlookX
