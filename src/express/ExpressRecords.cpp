#include "ExpressRecords.h"

#include "MessageMap.h"
#include "OutlookExpressBackupItem.h"
#include "OutlookExpressMailFolder.h"
#include "backup/StorableItemFactory.h"

void registerExpressRecords() {
    // A top-level "olex" record belongs to the current mail item, which
    // keeps the older item inside it; until that item exists the older item
    // reads it itself, which visits the same sub-items and chunks.
    registerStorableItemType(OutlookExpressItemType, [](BackupStorageInfo* storage, bool) {
        return new Outlook::OutlookExpressBackupItem(storage);
    });
    registerStorableItemType(OutlookExpressFolderType, [](BackupStorageInfo* storage, bool) {
        return new Outlook::OutlookExpressMailFolder(storage);
    });
    registerStorableItemType(MessageMapType, [](BackupStorageInfo*, bool) { return new OutlookX::MessageMap; });
}
