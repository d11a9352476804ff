/*
 * Picks the accounts record type and the accounts item class by the same system check, so the type
 * matches the item made.
 */
#include "AccountsBackupItem.h"

#include "OEAccountsBackupItem.h"
#include "WMailAccountsBackupItem.h"
#include "shared/WindowsVersion.h"

namespace OutlookX {

DWORD GetAccountsItemType() {
    return isVistaOrLater() ? WindowsMailAccountsType : OutlookExpressAccounts2Type;
}

std::unique_ptr<AccountsBackupItem> CreateAccountsItem(BackupStorageInfo* storage) {
    if (isVistaOrLater()) return std::make_unique<WMailAccountsBackupItem>(storage);
    return std::make_unique<OEAccountsBackupItem>(storage);
}

}  // namespace OutlookX
