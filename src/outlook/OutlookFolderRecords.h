#pragma once
// The folder records of the Outlook mail item, asked for by folder path
// while the copy code walks the folders; the mail item writes them into the
// index after a successful run.
#include <map>
#include <memory>

#include "MSOutlookFolderItem.h"

class OutlookFolderRecords {
public:
    using iterator = Index::FileStorageIndex::iterator;

    // The folder's record: the one asked for before, else the stored one
    // below the mail item's record, else a new one. Null for a stored
    // record that is no folder record: that folder goes without one.
    Outlook::MSOutlookFolderItem* getRecord(const CString& folderPath);
    // Records asked for before stay.
    void bind(BackupStorageInfo* storage, iterator mailItemRecord);
    // Every record, in folder path order, below the mail item's record.
    void storeAll(iterator mailItemRecord);

private:
    Outlook::MSOutlookFolderItem* readStored(const CString& folderPath);

    std::map<CString, std::unique_ptr<Outlook::MSOutlookFolderItem>> records_;
    BackupStorageInfo* storage_ = nullptr;
    iterator position_;
};
