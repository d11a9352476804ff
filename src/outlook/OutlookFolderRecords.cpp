/*
 * Caches one folder record per folder path for the duration of a run. bind sets the storage and
 * the mail item's index position; getRecord then returns a cached record, else the first matching
 * stored child under that position, else a fresh record. storeAll writes each non-null cached
 * record below the given position.
 */
#include "OutlookFolderRecords.h"

#include "backup/BackupStorageInfo.h"

Outlook::MSOutlookFolderItem* OutlookFolderRecords::getRecord(const CString& folderPath) {
    if (const auto found = records_.find(folderPath); found != records_.end()) return found->second.get();
    std::unique_ptr<Outlook::MSOutlookFolderItem> record;
    bool stored = false;
    // With no bound position (end iterator) nothing is looked up, and every folder gets a new
    // record.
    if (!position_.isEnd()) {
        Index::FileStorageIndex* index = storage_->getIndex();
        for (iterator child = index->begin(index->getIterator(position_)); !child.isEnd(); ++child) {
            if (child.getSign() != OutlookFolderType || child.getName() != folderPath) continue;
            record.reset(child.createItemAs<Outlook::MSOutlookFolderItem>(storage_));
            if (record) record->position = child;
            // A matching child whose item cannot be created as a folder record still counts as
            // found, so a null pointer is cached and that folder gets no record.
            stored = true;
            break;
        }
    }
    if (!stored) record = std::make_unique<Outlook::MSOutlookFolderItem>(folderPath, storage_);
    // A null record is cached too, so later calls return null without searching the index again.
    return records_.emplace(folderPath, std::move(record)).first->second.get();
}

void OutlookFolderRecords::bind(BackupStorageInfo* storage, iterator mailItemRecord) {
    storage_ = storage;
    position_ = mailItemRecord;
}

void OutlookFolderRecords::storeAll(iterator mailItemRecord) {
    for (const auto& entry : records_)
        if (entry.second) entry.second->storeToIndex(mailItemRecord);
}
