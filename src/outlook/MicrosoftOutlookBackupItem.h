#pragma once
// The Outlook mail item ("msol", record name "///O/"). Its record data is an
// XML text: per chosen top-level folder the newest item time copied so far
// and its item count, and the same per subfolder.
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "OutlookBackupItem.h"
#include "OutlookFolderRecords.h"
#include "OutlookFolderState.h"
#include "backup/FileInputSource.h"
#include "shared/MappedFileView.h"
#include "shared/MapiIndexingSuspender.h"

class AbstractOperation;
class COutlookData;
class FileChunk;

namespace Outlook {

struct MailFolderEntry {
    CString name;
    // An OLE date; 0 when the folder was never backed up.
    double time = 0.0;
    // -1 when the folder has no backup yet.
    int32_t old_count = -1;
    bool selected = false;
};

class MicrosoftOutlookBackupItem : public OutlookBackupItem {
public:
    explicit MicrosoftOutlookBackupItem(BackupStorageInfo* storage);
    MicrosoftOutlookBackupItem(const CString& path, BackupStorageInfo* storage);
    ~MicrosoftOutlookBackupItem() override;

    DWORD getType() const override { return OutlookItemType; }
    // The record: "///O/" and the XML text, UTF-16LE, zero-padded to a
    // multiple of 16384 bytes.
    void serialize(std::string& data, CString& name) override;
    // Reads the XML text before the padding; entries are appended to the
    // folder list as it is. Throws std::runtime_error for data that is no XML.
    void setMetaData(const std::string& data, const CString& name) override;
    // The record data is the XML text, not serializer fields.
    void serialize(Serializer*) override {}

    // The temporary PST of a backup run, read even while Outlook still holds
    // byte-range locks on it; the file is deleted with the source.
    class PSTFileSource : public FileInputSource {
    public:
        explicit PSTFileSource(const CString& fileName);
        ~PSTFileSource() override;

        bool read(BYTE* buffer, uint64_t length, uint64_t offset) override;
        void close() override;
        void open() override;
        // Reads at most the first 4096 bytes: true when the file can be
        // read whole, through the view or with nobody locking any of it.
        bool probe();
        bool isMapped() const { return mapped_; }

    private:
        // A shared lock over the whole file, let go at once.
        bool canLockWhole();
        // Reads go through the view while the file cannot be locked whole.
        void mapWhenLocked();

        MappedFileView view_{true};
        bool mapped_ = false;
    };

    // Hands every chunk record below the item's record to the operation.
    void forEachChunk(ChunkOperation* operation, iterator record) override;
    // Copies what is new in the selected folders into a new PST and
    // registers it as a chunk.
    void backup(BackupOperation* operation, iterator record) override;
    // Queues every stored PST into a temporary file.
    void restore(RestoreOperation* operation, iterator record) override;
    // Imports one restored PST into the selected folders of the mailbox.
    void restoreNotification(RestoreOperation* operation, BackupOutputTarget* target) override;
    // The folders named after "///O/" are the selected ones.
    void setSelection(const CString& path) override;
    // Changed on every scan, without asking Outlook.
    bool update(iterator) override { return true; }
    // False while this run's PST has not reached the storage: the record
    // then keeps the folder times it had.
    bool isStored() override;
    void storeToIndex(iterator record) override;
    HICON getIcon() override;
    CString fullItemPath() override { return makeItemPath(); }

    // "///O/" and "|" plus the name of every folder the item knows.
    CString makeItemPath() const;

    // Waits for the PST to become readable; when it never does, the source
    // is deleted and "ErrFailedGetOutlookData" thrown.
    static void waitUntilReadable(std::unique_ptr<PSTFileSource>& source, AbstractOperation* operation);

    std::list<MailFolderEntry> folders;
    // By folder path (names joined by "/"), ordered by code units.
    std::map<CString, OutlookFolderState> folderStates;
    std::list<std::unique_ptr<FileChunk>> chunks;
    // The temporary files the stored PSTs are restored into.
    std::vector<CString> restoreFiles;
    // This run's chunk (also in the chunk list); null when none.
    FileChunk* newChunk = nullptr;
    OutlookFolderRecords folderRecords;

private:
    // Clears the profile of the program's broken services.
    static void removeGhostServices();
    // Appends the chunk records below the item's record to the chunk list,
    // each with its record.
    void collectChunks(iterator record, const std::function<void(FileChunk*)>& visit);
    std::map<CString, OutlookFolderState> selectionMap() const;
    // Copies into the PST; the newest item time copied, 0 when nothing was.
    DATE copyIntoPst(BackupOperation* operation, const CString& pst, std::map<CString, OutlookFolderState>& selection,
                     iterator record);
    void raiseFolderTimes(DATE newest);

    // The record each chunk of the chunk list was built from.
    std::map<FileChunk*, iterator> chunkRecords_;
    // Where this run's chunk went in the item's own index.
    iterator newChunkRecord_;
    std::unique_ptr<COutlookData> restoreData_;
    MapiIndexingSuspender indexingSuspender_;
};

}  // namespace Outlook
