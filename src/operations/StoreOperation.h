#pragma once
// Puts data onto a storage device. Items hand it the byte sources to store;
// each becomes an entry that is streamed through the write pipe
// (compression, cipher, checksum, MD5) into one stored file, and its chunk
// chain records where and how. After the entries of a medium the storage
// information is saved as the index, the medium is closed and, when asked,
// every stored file of it is read back and checked. On a disc device the
// store spans discs: it asks for each disc, labels it and continues an entry
// that did not fit on the next one.
//
// The base of the backup operation; the re-encrypt and upgrade operations
// hold one. Its own execute does nothing: a subclass calls store(). Runs on
// the operation worker only.
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "AbstractOperation.h"
#include "OrderedWorkers.h"
#include "OperationType.h"
#include "shared/Guid.h"

class BackupInputSource;
class FileChunk;
class PipeMaker;

// A run keeps an entry for every file it stores: the small fields share
// one word.
struct StoreEntry {
    int itemIndex = 0;
    bool onMedium = false;
    // The rest of an entry cut at the end of a disc.
    bool continuation = false;
    std::shared_ptr<BackupInputSource> source;
    // Head of the chain (not owned); one chunk per medium holding a part.
    FileChunk* chunk = nullptr;
    // Source bytes taken by the last write.
    ULONGLONG lastWritten = 0;
    // Source bytes already written: where the next write goes on.
    ULONGLONG offset = 0;
    ULONGLONG size = 0;
};

class StoreOperation : public AbstractOperation {
public:
    // The password builds the write pipe when the store starts and every
    // pipe built again after a failure.
    StoreOperation(std::shared_ptr<Device> device, const CString& profile, int itemCount, bool verify, bool compress,
                   const CString& cipher, const CString& password);
    ~StoreOperation() override;

    // Registers a source of the item at currentItem; the new chunk heads the
    // chain the item keeps, or null when the user skipped the source. The
    // size the item recorded for it sizes the entry until the store opens
    // the source (BackupInputSource::openToRead), whose size is then stored.
    FileChunk* addChunk(std::shared_ptr<BackupInputSource> source, std::optional<ULONGLONG> recordedSize = {});
    FileChunk* addChunkToMedium(std::shared_ptr<BackupInputSource> source, int itemIndex,
                                std::optional<ULONGLONG> recordedSize = {});
    // Stores an existing chunk again.
    void addEntry(std::shared_ptr<BackupInputSource> source, FileChunk* chunk, int itemIndex);

    // Writes every registered entry and the index. Throws the error that
    // ended the write: CriticalMediaError (a single medium that failed or is
    // full), CriticalGeneralError, CAbortedException, or the CEasyException
    // of a password the cipher refuses.
    void store();
    // Writes what fits on the medium in the device, saves the index, closes
    // and verifies the medium. False when it has to be written again.
    bool writeSingleMedia(const CString& label);
    bool workRemains() const;
    // Drops the entries and their sources once everything is stored and
    // the index saved; nothing is left to store or verify then.
    void releaseEntries();
    // The entries registered so far. An item whose backup failed takes back
    // what it registered after that count (dropEntriesFrom): the item goes,
    // and with it the chunks of those entries and the sources they borrow,
    // which are neither read nor closed again.
    size_t entryCount() const { return entries.size(); }
    void dropEntriesFrom(size_t count);

    // The disc questions; each throws CAbortedException when the user
    // cancels it, the label request only when more discs follow. Without a
    // user they are cancelled.
    void askInsertNewMedia() override;
    void askFirstDisc();
    void askWriteLabel(const CString& label, bool moreFollow);
    // "1 CD or 1 DVD": the discs of each media type of the device that the
    // bytes take; empty for none.
    CString discsNeededText(ULONGLONG bytes);

    void setProgress(ULONGLONG done, const CString& text1, const CString& text2) override;
    void execute() override {}
    int getOperationType() override { return OperationStore; }

    void setCurrentItem(int index) { currentItem = index; }
    int getCurrentItem() const { return currentItem; }
    ULONGLONG getTotalBytes() const { return totalBytes; }
    const CString& getMediaError() const { return mediaError; }

    // Display names by item index for per-item progress; not owned.
    const std::vector<CString>* itemNames = nullptr;
    // How an absent medium is waited for between tries of a run without a
    // user; tests give their own.
    std::function<void(DWORD ms)> waitBeforeRetry;
    // Threads that store entries at once on a device that allows it; 1
    // stores them one by one on the operation's thread.
    unsigned storeWorkers = defaultTransferWorkers();

protected:
    friend class ParallelStore;
    friend class ParallelVerify;
    // Entries live in the list's nodes, one block each.
    using EntryList = std::list<StoreEntry>;
    using Position = EntryList::iterator;
    // Where a continuation starts and the chunk it fills: a medium that
    // fails takes back only what was written on it, never the parts on the
    // media before. Only discs have them, so they are not in every entry.
    struct Continuation {
        ULONGLONG startOffset = 0;
        FileChunk* part = nullptr;
    };
    ULONGLONG startOffsetOf(const StoreEntry& entry) const;

    // What storing (a part of) an entry into one stored file gave.
    struct StoredPart {
        CString name;
        int result = 0;  // as Device::storeFile answers
        ULONGLONG storedSize = 0;
        ULONGLONG consumed = 0;  // source bytes taken
        // The entry's whole size as its source gave it when it was opened.
        ULONGLONG sourceSize = 0;
        CString checksum;
        CString md5;
    };

    // Where the disc loop stands between its passes.
    struct DiscLoop {
        int passes = 0;
        // The set's disc count while this pass's disc is counted.
        int discNumber = 0;
        bool newDisc = false;
        bool counted = false;
        // The disc of the last pass failed: ask for another before using it.
        bool refuseDisc = false;
    };

    // One disc per pass until everything and the index are on discs.
    void storeMultiDisk();
    void writeDiscPass(DiscLoop& loop);
    // The user may take a disc of another set (and empty it first).
    bool useDiscOfAnotherSet(const CString& discLabel);
    void takeDiscBack(DiscLoop& loop);
    int discsNeeded(int passes);
    bool askDiscRequest(int kind, const CString& label);

    void appendEntry(std::shared_ptr<BackupInputSource> source, FileChunk* chunk, int itemIndex, ULONGLONG size);
    void fillMedia();
    void notifyItemsDone();
    Position getFittingItem();
    // False when the entry did not end on this medium (put back or split).
    bool writeEntry(Position position);
    bool writeEntryOnce(Position position);
    // The entry's whole size for a store of its next part: a part from the
    // start opens the source (BackupInputSource::openToRead).
    static ULONGLONG sizeToRead(StoreEntry& entry);
    void resizeEntry(StoreEntry& entry, ULONGLONG size);
    // Fills the entry's chunk from a finished store; false as writeEntryOnce.
    bool recordStored(Position position, const StoredPart& part);
    // A source that changed while it was read is read again, this many
    // reads in all, before it fails like any other source (a Retry of the
    // user gives it as many again).
    static constexpr int kReadsOfAChangingSource = 3;
    // The user skipped the entry: the item keeps what was stored before.
    void skipEntry(Position position, const CString& reason);
    // Retry, Skip or Abort for a source that failed; the question names the
    // source whatever the failure's text says.
    int askAboutSource(BackupInputSource& source, const CString& failure);
    // Entries are stored and verified on several threads.
    bool transfersInParallel() const;
    // Gives the medium up: the file cut short is deleted, and the finished
    // ones unless `keepFinished` leaves them to the orphan clean-up of the
    // storage's next backup.
    void undoMedium(bool keepFinished = false);
    void closeMedium();
    bool verifyMedium();
    // False at the first stored file of the medium that differs.
    bool verifyEntries();
    bool verifyChunk(const FileChunk& chunk, const CString& sourceName);
    void rollbackEntry(Position position);
    void resetEntry(StoreEntry& entry);
    // The medium is given up: its entries wait to be written again.
    void makeMediumPending();
    void saveIndexAfterMedium();
    void saveFinalIndex();
    void saveIntermediateIndex();
    // Opens the device, asking (or waiting) while its medium is absent; the
    // question is the absent-medium text unless a key is given.
    void openDeviceForMedium(const CString& questionKey);
    CString newFileName();
    std::unique_ptr<PipeMaker> createPipe();
    // A write pipe, and a pipe that reads a stored file back, whose digests
    // go to the strings given.
    std::unique_ptr<PipeMaker> makeWritePipe(CString* checksum, CString* md5) const;
    std::unique_ptr<PipeMaker> makeVerifyPipe(CString* checksum, CString* md5) const;
    // The checksum (Adler-32 for the fast cipher, else CRC-32) and the MD5 of
    // the bytes as stored.
    void addDigests(PipeMaker& pipe, CString* checksum, CString* md5) const;
    StorageLocation filesFolder() const { return {FilesFolder, profile}; }

    bool indexPending = false;
    bool isDiscDevice = false;
    bool retrying = false;
    EntryList entries;
    std::map<const StoreEntry*, Continuation> continuations;
    Position current;
    Position mediumStart;
    CString pendingFile;
    std::unique_ptr<PipeMaker> writePipe;
    std::unique_ptr<PipeMaker> verifyPipe;
    bool compress;
    bool verify;
    CString cipher;
    CString password;
    CString currentLabel;
    ULONGLONG totalBytes = 0;
    ULONGLONG doneBytes = 0;
    ULONGLONG mediumBytes = 0;
    std::vector<ULONGLONG> itemTotal;
    std::vector<ULONGLONG> itemWritten;
    std::vector<ULONGLONG> itemVerified;
    int currentItem = 0;
    ULONGLONG currentChunkBytes = 0;
    // 0 writing, 1 closing a medium, 2 verifying, 3 other.
    int progressMode = 3;
    CString mediaError;
    int namePoolCount = 0;
    std::map<BYTE, std::vector<Guid::Bytes>> namePool;
};
