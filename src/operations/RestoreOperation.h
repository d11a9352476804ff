#pragma once
// Brings stored items back, in three phases on the worker thread:
// preparation (each selected item decides where its data go and queues one
// output target per stored file), reading (the queued chunks medium by
// medium through the read pipe into their targets) and finishing (each fully
// read item is told so; what failed is reported in one error text). Where no
// medium is asked for, the queued files are read and finished in rounds
// while the preparation walks on, so a run holds a bounded number of them.
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "AbstractOperation.h"
#include "OperationType.h"
#include "OrderedWorkers.h"
#include "backup/RestoreSiblings.h"
#include "platform/files/FileApi.h"
#include "platform/files/FileMode.h"
#include "shared/FolderMaker.h"

class BackupItem;
class BackupOutputTarget;
class DurableRenames;
class FileChunk;
class PasswordCheckItem;

class RestoreOperation : public AbstractOperation {
public:
    struct PendingRestore {
        std::unique_ptr<BackupOutputTarget> target;
        // The next chunk to read; null once all were read or the entry was
        // dropped with its medium.
        FileChunk* chunk = nullptr;
        BackupItem* item = nullptr;
        int itemIndex = 0;
        // A chunk of it could not be read; the rest is not tried.
        bool failed = false;
        // Why, when more is known than that the data could not be read.
        CString reason;
        // The password did not open its data.
        bool wrongPassword = false;
    };

    // Restores to the former places. versionTime is the operation's time
    // stamp: versioned items restore the newest version not later.
    RestoreOperation(std::shared_ptr<Device> device, const CString& profile, const std::vector<CString>& items,
                     const CString& password, bool overwriteAll, LONGLONG versionTime);
    // Restores one item below a chosen folder.
    RestoreOperation(std::shared_ptr<Device> device, const CString& profile, const CString& item,
                     const CString& password, const CString& target, bool overwriteAll, LONGLONG versionTime);
    ~RestoreOperation() override;

    // Services for the items while they restore.
    // The system form of a stored path at its destination. Empty for a path
    // outside the substituted one and for one that would leave the chosen
    // folder: the item is then failed, named in the run's errors.
    CString translatePath(const CString& path);
    // The folder is made, with its attributes, once the files are written,
    // unless the password of its selected item proved wrong.
    void createFolder(const CString& path, DWORD attributes);
    bool confirmOverwrite(const CString& text, bool standardQuestion);
    // The file already at a destination path, looked up once; never looked
    // up in a folder the preparation found missing.
    bool findExisting(const CString& target, WIN32_FILE_ATTRIBUTE_DATA& data);
    // Takes the target; nothing without a chunk. Throws
    // Index::DamagedIndexError for a chain that names a file that is no
    // chunk file.
    void queueFinishStep(BackupOutputTarget* target, FileChunk* firstChunk, BackupItem* item);
    int getRestoredCount() const { return queuedCount; }
    // Takes a walked item, whose queued files point into it, until they are
    // restored; reads a round of queued files once enough wait.
    void keepUntilRestored(std::unique_ptr<BackupItem> item);
    // A record at or below the stored path cannot be read: the item is
    // reported as failed while the others restore.
    void recordDamaged(const CString& path);

    void setProgress(ULONGLONG done, const CString& text1, const CString& text2) override;
    void execute() override;
    int getOperationType() override { return OperationRestore; }

    // A file can be created in the folder (and is deleted again).
    static bool canCreateFileIn(const CString& folder);

    // How long the realtime monitor goes on ignoring the restored files after
    // the run; tests shorten it.
    DWORD ignoreReleaseDelayMs = 300;
    // Threads that read the chunks of one medium at once on a device that
    // allows it; 1 reads them one by one on the operation's thread.
    unsigned restoreWorkers = defaultTransferWorkers();
    // Restored files are made durable, and then take their names, in
    // batches of this many files (or of 256 MB); tests make them small.
    size_t filesPerFlush = 1000;
    // Queued files read in one round while the preparation walks on; tests
    // make it small.
    size_t filesPerRound = 5000;

protected:
    // From opening the index until the last chunk is read.
    bool readsChunkFiles() const override { return true; }

private:
    friend class ParallelRestore;

    // What reading one chunk into its target gave.
    struct ChunkRead {
        // Read whole with the digests it was stored with (and, the last
        // chunk, its target closed).
        bool matched = false;
        CString password;  // the one it was read with
        std::exception_ptr error;
    };

    void prepare();
    void prepareItem(const CString& path);
    void indexQueued();
    void addUnrestorable(const CString& path, const CString& reason);
    bool placeAvailable(const CString& place);
    // False when the path is to be skipped.
    bool chooseAlternative(const CString& path, const CString& place, bool& refused);
    void completeEmptyItems();
    void readChunks();
    void restoreMedium(const CString& label);
    void dropMedium(const CString& label, bool refused);
    void restoreChunks(const std::vector<PendingRestore*>& due);
    void restoreChunk(PendingRestore& entry);
    // Reads the entry's next chunk and completes the target after its last;
    // throws nothing (the error is kept).
    ChunkRead readChunk(PendingRestore& entry, const CString& withPassword, ProgressInfo* progress) const;
    // True when the chunk is done with (read or failed); false when it is to
    // be read again with the password the user gave. Asks the user; throws
    // what ends the restore.
    bool settleChunk(PendingRestore& entry, const ChunkRead& read);
    // Give the entry up; true.
    bool failChunk(PendingRestore& entry, const CString& reason = {});
    bool failWrongPassword(PendingRestore& entry);
    void readPasswordRecord();
    // Names the index's own damaged records among the run's failures.
    void reportDamagedRecords();
    void reportDamagedRecord(const CString& name);
    // Asked once a chunk's key check refused the password: whether the
    // password is the storage's all the same, so that the refusal is damage
    // to that chunk alone.
    bool passwordProven(const FileChunk& refused);
    // One of the smallest chunks still to read on the refused one's medium
    // opens with the password.
    bool smallestOpen(const FileChunk& refused) const;
    // The chunk reads whole with the password.
    bool opensWith(const FileChunk& chunk) const;
    // Empty stored data open with any password.
    static bool checksNoPassword(const PendingRestore& entry);
    bool passwordFailed(int itemIndex) const { return wrongPasswordItems.count(itemIndex) != 0; }

    // What became of the pending restores, by kind, names for the message.
    struct Outcome {
        std::vector<CString> failed;
        std::vector<CString> wrongPassword;
        std::vector<CString> notAvailable;
        int succeeded = 0;
    };
    // Carries what ended a round through the preparation's walk, which
    // takes a runtime_error for damage to the record being walked.
    struct RoundFailure {
        std::exception_ptr error;
    };
    // Reads, places and finishes the queued files. Before the last round,
    // files with no stored data wait for it: only then is it known whether
    // their item's password proved wrong.
    void restoreQueued(bool last);
    void finish();
    void finishEntry(PendingRestore& entry);
    void makeFolders();
    static CString failureMessage(const Outcome& outcome);
    // No "..", and no link on the way below the chosen folder.
    bool isInsideTarget(const CString& result);
    // The longest folder at the start of both paths, whole components only.
    static CString sharedFolder(const CString& a, const CString& b);
    // The attributes of a folder on the way to the files, INVALID_FILE_ATTRIBUTES
    // when it is missing; each asked for once while the restore prepares, as
    // the many files of one folder pass through it.
    DWORD folderAttributes(const CString& folder);
    // The folder that a file or folder at the path (native) is restored
    // into, which the restore writes below without following a link: the
    // chosen folder, or the nearest existing folder on the way to the former
    // place. Either, when the preparation found it missing, the nearest
    // existing one above it. While the restore prepares only.
    CString rootFor(const CString& path);

    std::vector<CString> items;
    bool perItemProgress = false;
    // Queued for the next round.
    std::vector<std::unique_ptr<PendingRestore>> pending;
    // Files with no stored data, waiting for the last round.
    std::vector<std::unique_ptr<PendingRestore>> deferred;
    // The round's pending entries by the media of their chunks.
    std::multimap<CString, PendingRestore*> entriesByLabel;
    // Rounds run while the preparation walks.
    bool readsWhileWalking = false;
    // The realtime monitor is told to pass the restored files by.
    bool realtime = false;
    // Walked items the next round's files point into.
    std::vector<std::unique_ptr<BackupItem>> walkedItems;
    // Those the deferred files point into.
    std::vector<std::unique_ptr<BackupItem>> keptItems;
    // Folders that received files (native paths).
    std::set<CString> placedFolders;
    // What became of the finished rounds' files.
    Outcome outcome;
    CString password;
    bool overwriteAll;
    bool skipAll = false;
    CString substFrom;
    CString substTo;
    std::vector<LONGLONG> itemTotals;
    std::vector<LONGLONG> itemDone;
    int currentItem = -1;
    bool substitute = false;
    bool singleTarget = false;
    CString alternativeFolder;
    int queuedCount = 0;
    // Items that failed before any data was read, each with its reason.
    std::vector<CString> unrestorable;
    struct PendingFolder {
        CString folder;
        // rootFor the folder.
        CString root;
        DWORD attributes;
        bool driveRoot;
        int itemIndex;
    };
    // Folders that wait for their files.
    std::vector<PendingFolder> folders;
    // Selected items (by index) in which a password check failed.
    std::set<int> wrongPasswordItems;
    // The storage's password record, read while its index is open; null
    // when it has none.
    std::unique_ptr<PasswordCheckItem> passwordRecord;
    // Passwords judged in this run: true for one the storage took.
    std::map<CString, bool> passwordVerdicts;
    // Made while the files are read: the preparation makes nothing.
    std::map<CString, DWORD> preparedFolders;
    // The last folder found inside the chosen one (`insideRoot`), every step
    // up to it seen.
    CString insideFolder;
    CString insideRoot;
    // rootFor the missing folders met while the restore prepares.
    std::map<CString, CString> rootsOfMissing;
    // Shared by the restored files and the folders made at the end.
    std::shared_ptr<Util::FolderMaker> folderMaker = std::make_shared<Util::FolderMaker>();
    const unsigned umask = platform::currentUmask();
    // Names the files restored files are written into; made by execute.
    std::shared_ptr<RestoreSiblings> siblings;
    // Made by execute. After `pending`: files still waiting for their batch
    // go before the targets that hold their realtime locks.
    std::unique_ptr<DurableRenames> renames;
};
