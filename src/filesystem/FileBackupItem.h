#pragma once
// One stored copy of one file (record "file"): the change check by
// last-write time and size, the store through the locked-file source, and
// the restore with the file's attributes and times.
#include <memory>
#include <optional>

#include "backup/BackupInputSource.h"
#include "backup/BackupItem.h"
#include "backup/FileChunk.h"
#include "platform/files/FileApi.h"

class FileBackupItem : public BackupItem {
public:
    // A new copy about to be stored: modified, nothing stored yet.
    FileBackupItem(const CString& path, BackupStorageInfo* owner);
    // The factory's form, filled from a record.
    explicit FileBackupItem(BackupStorageInfo* owner);
    ~FileBackupItem() override;
    FileBackupItem(const FileBackupItem&) = delete;
    FileBackupItem& operator=(const FileBackupItem&) = delete;

    static constexpr int64_t kUnknownSize = -1;

    DWORD getType() const override { return FileItemType; }
    void backup(BackupOperation* operation, iterator record) override;
    void restore(RestoreOperation* operation, iterator record) override;
    void forEachChunk(ChunkOperation* operation, iterator record) override;
    bool update(iterator record) override;
    void storeToIndex(iterator record) override;
    // A first chunk exists and holds the digest of what was written.
    bool isStored() override;
    void serialize(Serializer* serializer) override;
    using BackupItem::serialize;
    HICON getIcon() override;
    std::optional<IconQuery> iconQuery() override;

    // Gives up a chain this item superseded and still holds, once the item
    // is in the index for good; what remains is deleted with the item.
    void handOverSupersededChunks();
    // The attribute data a folder listing has just read for the file (not
    // owned): the next update takes them instead of asking the file system
    // again, and forgets them.
    void setScanned(const WIN32_FILE_ATTRIBUTE_DATA* data) { scanned_ = data; }
    // Registers the new copy's data, read from `source`, with the run.
    void store(BackupOperation* operation, std::shared_ptr<BackupInputSource> source);

    FILETIME lastWriteTime{};
    FILETIME creationTime{};
    DWORD attributes = 0;
    int64_t size = kUnknownSize;
    CString iconKey;
    bool modified;
    FileChunk* firstChunk = nullptr;

protected:
    // Reads the file's attribute data and sets `modified` as the change
    // check decides; the caller stores the values or not.
    void checkFile(WIN32_FILE_ATTRIBUTE_DATA& data);

private:
    // The size update has read, unless the file is to be sized when opened.
    std::optional<uint64_t> scannedSize() const;

    // The chain a new copy replaced: handed to the backup only once the new
    // copy is written into the index, so a file that could not be stored
    // keeps what it had.
    FileChunk* supersededChunk_ = nullptr;
    BackupOperation* backupRun_ = nullptr;
    const WIN32_FILE_ATTRIBUTE_DATA* scanned_ = nullptr;
};
