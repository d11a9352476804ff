/*
 * Keeps one table of record type codes and their makers; registration and the list of types both
 * read it, so the two always name the same codes.
 */
#include "ExpressRecords.h"

#include <utility>

#include "MessageMap.h"
#include "OEAccountsBackupItem.h"
#include "OEBackupItem2.h"
#include "OutlookExpressAccounts.h"
#include "OutlookExpressBackupItem.h"
#include "OutlookExpressMailFolder.h"
#include "WMailAccountsBackupItem.h"
#include "backup/BackupStorageInfo.h"
#include "backup/StorableItemFactory.h"

namespace {

// The table is built afresh at each call. Each maker takes the storage and whether the record's
// parent is the root, and answers a new item for the factory.
std::vector<std::pair<DWORD, StorableItemMaker>> expressMakers() {
    return {
        {OutlookExpressItem2Type,
         [](BackupStorageInfo* storage, bool) { return new OutlookX::OEBackupItem2(storage, false); }},
        // A top-level "olex" record is the current mail item in its legacy
        // form, which keeps the older item inside it; below another record
        // (and for the old-format converter) it is the older item itself.
        {OutlookExpressItemType,
         [](BackupStorageInfo* storage, bool parentIsRoot) -> StorableItem* {
             if (parentIsRoot) return new OutlookX::OEBackupItem2(storage, true);
             return new Outlook::OutlookExpressBackupItem(storage);
         }},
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
    // Each maker is moved into the item factory under its type code.
    for (auto& [type, maker] : expressMakers()) registerStorableItemType(type, std::move(maker));
    // A selection path starting "///E/" makes the mail item from that path.
    registerPathItemMaker(u"///E/", [](const CString& path, BackupStorageInfo* storage) {
        return new OutlookX::OEBackupItem2(path, storage);
    });
}

std::vector<DWORD> expressRecordTypes() {
    std::vector<DWORD> types;
    // The codes come in table order.
    for (const auto& entry : expressMakers()) types.push_back(entry.first);
    return types;
}
