#include "AccountsBackupItem.h"

#include "OEAccountsBackupItem.h"
#include "shared/WindowsVersion.h"

namespace OutlookX {

DWORD GetAccountsItemType() {
    return isVistaOrLater() ? WindowsMailAccountsType : OutlookExpressAccounts2Type;
}

std::unique_ptr<AccountsBackupItem> CreateAccountsItem(BackupStorageInfo* storage) {
    if (isVistaOrLater()) return nullptr;
    return std::make_unique<OEAccountsBackupItem>(storage);
}

}  // namespace OutlookX
