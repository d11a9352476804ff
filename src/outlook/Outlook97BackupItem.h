#pragma once
// The Outlook 97 item ("ol97", record name "///97/"): the profile's PST file
// stored whole, as one chunk chain, with the size and last-write time it had
// when it was last scanned.
#include <memory>

#include "OutlookBackupItem.h"
#include "backup/ConvertedRecord.h"
#include "backup/FileChunk.h"

namespace Outlook {

class Outlook97BackupItem : public OutlookBackupItem, public ConvertedRecord {
public:
    explicit Outlook97BackupItem(BackupStorageInfo* storage);
    Outlook97BackupItem(const CString& path, BackupStorageInfo* storage);

    DWORD getType() const override { return Outlook97ItemType; }
    using BackupItem::serialize;
    // Size and time as 64-bit values, then the chunk chain.
    void serialize(Serializer* serializer) override;

    // The time of an old-format data file; its size counts as unknown.
    void initFromOldFormat(const FILETIME& time);
    void setInfo(const ConvertedItemInfo& info) override { initFromOldFormat(info.lastWriteTime); }
    void setChunk(FileChunk* newChunk) override { chunk.reset(newChunk); }

    void forEachChunk(ChunkOperation* operation, iterator record) override;
    // Stores the PST through a snapshot when update found it changed.
    void backup(BackupOperation* operation, iterator record) override;
    // Queues the stored PST over the profile's one, which must not be held.
    void restore(RestoreOperation* operation, iterator record) override;
    // Reads the PST's size and time; always true.
    bool update(iterator record) override;
    // False while a new copy was registered but has not reached the
    // storage: the index then keeps the record naming the old copy.
    bool isStored() override;
    // The new copy is in the index: the old one's files may go.
    void storeToIndex(iterator record) override;

    // -1 when unknown.
    int64_t size = -1;
    FILETIME time{};
    bool changed = false;
    std::unique_ptr<FileChunk> chunk;

private:
    // The chain the new copy replaces, kept until that copy is stored.
    std::unique_ptr<FileChunk> superseded_;
    BackupOperation* backupRun_ = nullptr;
    // What the record held before update read the file: a store that is
    // skipped leaves the record as it was.
    int64_t recordedSize_ = -1;
    FILETIME recordedTime_{};
};

}  // namespace Outlook
