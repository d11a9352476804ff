#include "OutlookRecords.h"

#include "MicrosoftOutlookBackupItem.h"
#include "Outlook97BackupItem.h"
#include "backup/StorableItemFactory.h"

void registerOutlookRecords() {
    registerStorableItemType(OutlookItemType, [](BackupStorageInfo* storage, bool) {
        return new Outlook::MicrosoftOutlookBackupItem(storage);
    });
    registerStorableItemType(
        Outlook97ItemType, [](BackupStorageInfo* storage, bool) { return new Outlook::Outlook97BackupItem(storage); });
}
