#pragma once
// The Outlook Express item of the older storage format ("olex", record name
// "///E/"): a version number in its record, and its sub-items (mail folder
// files and the accounts) as child records.
#include <memory>
#include <set>
#include <vector>

#include "outlook/OutlookBackupItem.h"
#include "shared/OEFolderPath.h"

namespace Outlook {

class OutlookExpressBackupItem : public OutlookBackupItem {
public:
    explicit OutlookExpressBackupItem(BackupStorageInfo* storage);
    ~OutlookExpressBackupItem() override;

    DWORD getType() const override { return OutlookExpressItemType; }
    using BackupItem::serialize;
    // The version as a signed 32-bit value. Throws std::runtime_error for a
    // null serializer.
    void serialize(Serializer* serializer) override;
    // Data shorter than the version reads as version 1.
    void setMetaData(const std::string& data, const CString& name) override;

    // Reads the sub-items below the record and hands each its chunks.
    void forEachChunk(ChunkOperation* operation, iterator record) override;
    void backup(BackupOperation* operation, iterator record) override;
    void restore(RestoreOperation* operation, iterator record) override;
    bool update(iterator record) override;

    // Adds one path per stored message folder below the "olex" record (the
    // folder-tree files are no folders of their own).
    void GetStoredFolders(iterator record, std::set<OutlookX::OEFolderPath>& folders);
    // The folders RestoreToStore brings back.
    void SetRestoreFolders(const std::set<OutlookX::OEFolderPath>& folders) { restoreFolders = folders; }
    // Imports the restore folders' stored messages into the mail store; it
    // needs the mail stores, so it fails while they are not available.
    void RestoreToStore(RestoreOperation* operation, iterator record);

    struct Subitem {
        std::unique_ptr<BackupItem> item;
        iterator record;
    };

    std::vector<Subitem> subitems;
    int32_t version = 1;
    std::set<OutlookX::OEFolderPath> restoreFolders;

private:
    void loadSubitems(iterator record);
};

}  // namespace Outlook
