#pragma once
// One whole Outlook Express mail-store file of one identity ("xfld"): a
// folder's ".dbx" file or the identity's "Folders.dbx", stored as one chunk
// chain with the time and size it had when last scanned.
#include <memory>
#include <optional>

#include "OutlookExpressBackupSubitem.h"
#include "backup/ConvertedRecord.h"
#include "backup/FileChunk.h"

namespace OutlookX {
class FoldersDBXBackupItem;
class MessagesDBXBackupItem;
}  // namespace OutlookX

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
    // Stores the file through a snapshot when update found it changed.
    void backup(BackupOperation* operation, iterator record) override;
    // Queues the stored file over the one on disk unless that one has the
    // stored time, or is newer and the user keeps it.
    void restore(RestoreOperation* operation, iterator record) override;
    // Reads the file's size and time; whether it must be stored.
    bool update(iterator record) override;

    // The file in the store folder of the last identity with the user name
    // before the first "/"; empty when no identity has it. Throws
    // std::runtime_error for a stored file name that is not one plain name,
    // which would lead outside the store folder.
    CString MakeFullPath() override;

    // The stored "Folders.dbx" of the identity; the chain stays ours.
    std::shared_ptr<OutlookX::FoldersDBXBackupItem> MakeFoldersDbxItem();
    // The stored folder file; the chain stays ours.
    std::shared_ptr<OutlookX::MessagesDBXBackupItem> MakeMessagesDbxItem();

    CString fileName;
    FILETIME lastWriteTime{};
    int64_t size = kUnknownSize;
    bool changed = false;

private:
    CString identityPart() const;

    // What the record held before update read the file: a store that is
    // skipped leaves the record as it was.
    struct Scan {
        int64_t size;
        FILETIME time;
    };
    std::optional<Scan> recorded_;
};

}  // namespace Outlook
