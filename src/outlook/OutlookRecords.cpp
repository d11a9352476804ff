/*
 * Registers a factory for each Outlook record type, and one maker for each Outlook path prefix, so
 * stored records and chosen paths both become Outlook item objects. The bool passed to record
 * factories is ignored.
 */
#include "OutlookRecords.h"

#include "MSOutlookFolderItem.h"
#include "MicrosoftOutlookBackupItem.h"
#include "Outlook97BackupItem.h"
#include "backup/BackupStorageInfo.h"
#include "backup/StorableItemFactory.h"

void registerOutlookRecords() {
    registerStorableItemType(OutlookItemType, [](BackupStorageInfo* storage, bool) {
        return new Outlook::MicrosoftOutlookBackupItem(storage);
    });
    registerStorableItemType(
        Outlook97ItemType, [](BackupStorageInfo* storage, bool) { return new Outlook::Outlook97BackupItem(storage); });
    registerStorableItemType(
        OutlookFolderType, [](BackupStorageInfo* storage, bool) { return new Outlook::MSOutlookFolderItem(storage); });
    // Paths under "///O/" become Outlook items and paths under "///97/" become Outlook 97 items,
    // each bound to the given storage.
    registerPathItemMaker(u"///O/", [](const CString& path, BackupStorageInfo* storage) {
        return new Outlook::MicrosoftOutlookBackupItem(path, storage);
    });
    registerPathItemMaker(u"///97/", [](const CString& path, BackupStorageInfo* storage) {
        return new Outlook::Outlook97BackupItem(path, storage);
    });
}
