#include "ExpressRecords.h"

#include <utility>

#include "MessageMap.h"
#include "OEAccountsBackupItem.h"
#include "OutlookExpressAccounts.h"
#include "OutlookExpressBackupItem.h"
#include "OutlookExpressMailFolder.h"
#include "WMailAccountsBackupItem.h"
#include "backup/StorableItemFactory.h"

namespace {

std::vector<std::pair<DWORD, StorableItemMaker>> expressMakers() {
    return {
        // A top-level "olex" record belongs to the current mail item, which
        // keeps the older item inside it; until that item exists the older
        // item reads it itself, which visits the same sub-items and chunks.
        {OutlookExpressItemType,
         [](BackupStorageInfo* storage, bool) { return new Outlook::OutlookExpressBackupItem(storage); }},
        {OutlookExpressFolderType,
         [](BackupStorageInfo* storage, bool) { return new Outlook::OutlookExpressMailFolder(storage); }},
        {OutlookExpressAccountsType,
         [](BackupStorageInfo* storage, bool) { return new Outlook::OutlookExpressAccounts(storage); }},
        {OutlookExpressAccounts2Type,
         [](BackupStorageInfo* storage, bool) { return new OutlookX::OEAccountsBackupItem(storage); }},
        {WindowsMailAccountsType,
         [](BackupStorageInfo* storage, bool) { return new OutlookX::WMailAccountsBackupItem(storage); }},
        {MessageMapType, [](BackupStorageInfo*, bool) { return new OutlookX::MessageMap; }},
    };
}

}  // namespace

void registerExpressRecords() {
    for (auto& [type, maker] : expressMakers()) registerStorableItemType(type, std::move(maker));
}

std::vector<DWORD> expressRecordTypes() {
    std::vector<DWORD> types;
    for (const auto& entry : expressMakers()) types.push_back(entry.first);
    return types;
}
