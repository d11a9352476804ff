#pragma once
// One backup run of the current user's selection. Items register what they
// must store through the store operation it derives from (addChunk, under
// the item the scan is at), hand over the chunk chains their new copies
// supersede (collectPreviousChunks), and ask its filter about every file.
// The run's time stamp (getCreated) is the time of the versions it stores.
//
// The run: choose the backup set (continue the stored one or start a new
// one), check the password against it, let the storage view scan every
// selected path, store, delete the stored files of superseded chunks (unless
// a restore reads the storage: ChunkReadersLock), and record the run in the
// report and the profile, which is saved.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "ExtBackupFilter.h"
#include "StoreOperation.h"
#include "SyncDialogs.h"
#include "backup/FileChunk.h"

// Continue the backup set (first button) or start a new one (second).
class SyncNewContinueBackupDialog : public SyncOkCancelDialog {
public:
    explicit SyncNewContinueBackupDialog(const CString& text, const CString& key = {});
    platform::MessageBoxRequest request() const;
    void operator()() override;
    void answerWithoutUser();
};

// Releases the snapshots of an earlier run; installed by the file backup
// area (the snapshot service lies above the operations).
using SnapshotReset = void (*)();
// Null removes it.
void setSnapshotReset(SnapshotReset reset);

class BackupOperation : public StoreOperation {
public:
    // Item index i is selectedPaths[i]; the filter may be null (every file).
    BackupOperation(std::shared_ptr<Device> device, const CString& profile, const std::vector<CString>& selectedPaths,
                    bool verify, bool compress, const CString& cipher, const CString& password,
                    std::unique_ptr<ExtBackupFilter> filter);

    void execute() override;
    int getOperationType() override { return OperationBackup; }

    // Remembers the stored files of a superseded chain for deletion after
    // the run, on devices that delete single files; null is ignored.
    void collectPreviousChunks(FileChunk* chunk);

    // The first path is the second or lies inside it (exact comparison).
    static bool isCoveredBy(const CString& path, const CString& other);

    // Registers a source as StoreOperation::addChunk does and notes an item
    // whose source the user skipped.
    FileChunk* addChunk(std::shared_ptr<BackupInputSource> source, std::optional<ULONGLONG> recordedSize = {});

    std::unique_ptr<ExtBackupFilter> filter;

protected:
    void chooseBackupSet();
    // Refuses a password the cipher cannot take or the stored set was not
    // written with, before anything is stored; the index is saved with the
    // run's password.
    void checkPassword();
    // Loads the stored set into storageInfo (null: nothing stored yet);
    // a medium or server that is away is asked for again, never taken for
    // an empty target.
    void loadStoredSet(const std::shared_ptr<SyncNewContinueBackupDialog>& question);
    void offerDeletePrevious();
    void scanItems();
    // Whether the path at position i is left to another selected path.
    bool isSkippedAsCovered(size_t i) const;
    void reportEmptyItems();
    void deletePreviousChunks();
    void deleteChunksOnMedium(const CString& label);
    void dropMediumChunks(const CString& label);
    // Keeps the previous chunks of items whose new data did not reach the
    // storage.
    void keepChunksOfUnstoredItems();
    // After the final save: chunk files no index names, left by interrupted
    // runs, are deleted.
    void removeOrphanChunks();
    void showSkippedItems();
    void recordRun();

    std::vector<CString> selectedPaths;
    // By medium label: the stored files waiting to be deleted.
    std::multimap<CString, FileChunk::Location> previousChunks;
    CString currentMediumLabel;
    CString skippedText;
    int skippedCount = 0;
    // Stored file names handed over while the scan was at an item, by item
    // index; chunks handed over later come from items whose data are stored.
    std::multimap<int, CString> collectedDuringScan;
    // Items with data that did not reach the storage.
    std::set<int> unstoredItems;
    bool scanning = false;
};
