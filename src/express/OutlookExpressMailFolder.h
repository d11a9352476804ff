#pragma once
// One whole Outlook Express mail-store file of one identity ("xfld"): a
// folder's ".dbx" file or the identity's "Folders.dbx", stored as one chunk
// chain with the time and size it had when last scanned.
#include <memory>

#include "OutlookExpressBackupSubitem.h"
#include "backup/ConvertedRecord.h"
#include "backup/FileChunk.h"

namespace Outlook {

class OutlookExpressMailFolder : public OutlookExpressBackupSubitem, public ConvertedRecord {
public:
    // All bits set: the size is unknown.
    static constexpr int64_t kUnknownSize = -1;

    explicit OutlookExpressMailFolder(BackupStorageInfo* storage) : OutlookExpressBackupSubitem(storage) {}
    OutlookExpressMailFolder(const CString& name, const CString& fileName, BackupStorageInfo* storage)
        : OutlookExpressBackupSubitem(name, storage), fileName(fileName), changed(true) {}

    DWORD getType() const override { return OutlookExpressFolderType; }
    using BackupItem::serialize;
    // File name, sub-item name, size, time, chunk chain. Throws
    // std::runtime_error for a null serializer.
    void serialize(Serializer* serializer) override;

    void setInfo(const CString& fileName, const CString& folderPath, const FILETIME& time, int64_t size);
    void setInfo(const ConvertedItemInfo& info) override {
        setInfo(info.fileName, info.name, info.lastWriteTime, kUnknownSize);
    }
    void setChunk(FileChunk* newChunk) override { chunk.reset(newChunk); }

    void forEachChunk(ChunkOperation* operation, iterator record) override;
    void backup(BackupOperation* operation, iterator record) override;
    void restore(RestoreOperation* operation, iterator record) override;
    bool update(iterator record) override;

    CString fileName;
    FILETIME lastWriteTime{};
    int64_t size = kUnknownSize;
    bool changed = false;
    std::unique_ptr<FileChunk> chunk;
};

}  // namespace Outlook
