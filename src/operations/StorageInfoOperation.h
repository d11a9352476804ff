#pragma once
// Loads the in-memory picture of a storage from the user's current index
// file, writes it back (with the icons its items use and the local cache
// copy), and keeps the process-wide cache of the target's picture that the
// UI, the storage browser and the automation server read.
//
// A loader runs nested inside another operation or lives in the cache; it is
// never queued.
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "AbstractOperation.h"
#include "OperationType.h"
#include "StoredItemEntry.h"
#include "backup/BackupItem.h"
#include "backup/StorageLocation.h"
#include "backup/StoredFileEntry.h"

class BackupInputSource;
class IconStorage;
class SyncOkCancelDialog;

namespace Index {
class FileStorageIndex;
}

class StorageInfoOperation;

// A stored-items entry whose icon is still to be asked of the desktop.
struct UnaskedIcon {
    size_t entry = 0;
    IconQuery query;
};

// A reader's hold on a cached loader: while any hold lives, DropCached waits,
// so the loader and its open index outlive every use. Use it at once and let
// it go. A thread that holds one must not wait for the worker (which drops
// the cache before every run) or for the UI thread (which drops it on every
// tab switch), drop the cache itself, or ask the cache for a loader while
// another thread may be dropping it.
class CachedStorageInfo {
public:
    CachedStorageInfo() = default;
    CachedStorageInfo(std::shared_ptr<void> hold, std::shared_ptr<StorageInfoOperation> operation)
        : hold_(std::move(hold)), operation_(std::move(operation)) {}

    StorageInfoOperation* get() const { return operation_.get(); }
    StorageInfoOperation* operator->() const { return operation_.get(); }
    explicit operator bool() const { return operation_ != nullptr; }

private:
    // Declared first, released last: the loader is gone before DropCached
    // can go on.
    std::shared_ptr<void> hold_;
    std::shared_ptr<StorageInfoOperation> operation_;
};

class StorageInfoOperation : public AbstractOperation {
public:
    // Why the last load gave no picture.
    enum class LoadState {
        Loaded,
        NoStorage,     // no user folder, an old-format storage or no index file: nothing stored yet
        MediumAbsent,  // the medium is not in the drive or the server does not answer
        CopyFailed,    // the index could not be copied from the device
        Damaged,       // the index cannot be read: Index::DamagedIndexError
    };

    // The device may be empty: the loader then gives an empty picture.
    StorageInfoOperation(std::shared_ptr<Device> device, const CString& profile);

    void execute() override;
    int getOperationType() override { return OperationStorageInfo; }

    // Loads at first use; owned by the loader. Safe to call from several
    // readers of the cache.
    BackupStorageInfo* getStorageInfo();

    // One entry per item at the top of the index, in index order; empty
    // without a storage. With `unasked`, an item whose icon the desktop must
    // be asked for (one stored without an icon key) gets no icon here but a
    // place in `unasked`: the desktop may wait for the UI thread, which a
    // holder of a cached loader must not (askForIcons, once the hold is
    // gone). Without it the desktop is asked at once.
    void listStoredItems(std::vector<StoredItemEntry>& entries, std::vector<UnaskedIcon>* unasked = nullptr);
    static void askForIcons(std::vector<StoredItemEntry>& entries, const std::vector<UnaskedIcon>& unasked);

    // The non-interactive loader; the picture belongs to the caller.
    BackupStorageInfo* loadIndex(bool readOnly);
    // The loader that asks for the latest disc of a multi-disc set.
    BackupStorageInfo* loadIndexInteractive(const std::shared_ptr<SyncOkCancelDialog>& question, bool readOnly);
    // loadIndex of the local cache copy.
    BackupStorageInfo* loadCacheIndex();
    LoadState lastLoadState() const { return loadState_; }
    // An empty picture for a storage whose index cannot be read, which says
    // so through lastLoadState.
    static std::shared_ptr<StorageInfoOperation> damagedBlank(const CString& profile);

    // Writes the picture to the device and, with updateCache, to the local
    // cache copy. Null is nothing to write.
    bool commitStorageInfo(BackupStorageInfo* info, bool updateCache);
    // Stores the index under the next free number, with the icons; false
    // when there is not room for both or a store failed. The name it was
    // stored under goes to storedName when given.
    bool storeIndexAndIcons(BackupInputSource& index, IconStorage& icons, const std::vector<CString>& keys,
                            CString* storedName = nullptr);
    bool copyIcons(IconStorage& icons, const std::vector<CString>& keys);
    // Deletes the chunk files of the user's storage that its index does not
    // name: what interrupted backups left, and what earlier backups left to
    // their readers. Only files named as chunk files are touched; nothing
    // while someone reads the storage (ChunkReadersLock). Call it under the
    // storage's lock, after a save.
    void removeOrphanChunks();
    void clearIndexAndIcons();

    // The number and name of the current index file among the entries, -1
    // (and the name untouched) when there is none.
    static int64_t findNewestIndexFile(const std::vector<StoredFileEntry>& entries, CString& name);
    static CString getIndexFilePath(const std::shared_ptr<Device>& device, const CString& profile);
    static bool isLocalSingleDisk(const std::shared_ptr<Device>& device);

    // The cached loader of the target's storage, loaded on the calling
    // thread when there is none; fills an empty device with the target
    // device. While another thread loads it, the UI thread gets null at once
    // (that load may be waiting for the UI thread through its sink) and any
    // other thread waits for that load. Null also when skipWhenBusy and real
    // work is pending. A loader whose load a drop overtook is handed out but
    // not kept. Throws CEasyException with the text of a CriticalMediaError.
    // A storage whose index cannot be read gives damagedBlank.
    static CachedStorageInfo GetCached(std::shared_ptr<Device>& device, const CString& profile,
                                       IBackupHandlerEvents* sink, bool skipWhenBusy);
    // The automation server's loader: the cached one, else the local cache
    // copy of the storage user's storage. Never throws; may be empty.
    static CachedStorageInfo GetCurrent();
    // Deletes both cached loaders once no reader holds them; a load under
    // way is not waited for, and what it loads is not kept.
    static void DropCached();

private:
    // The name of the index file on a device with local paths.
    static CString localIndexName(const std::vector<StoredFileEntry>& entries, const CString& newestName);
    CString currentLocalIndexPath();
    std::unique_ptr<Index::FileStorageIndex> copyIndexToTemp(const CString& name, int accessMode);
    // The storage's index is replaced whole, after every chunk it names is
    // on the disk (see Index::replaceIndexFile).
    bool commitLocal(BackupStorageInfo& info, bool updateCache);
    void makeChunksDurable();
    // Nothing when the index could not be copied.
    std::optional<bool> commitNumbered(BackupStorageInfo& info, bool updateCache);
    // Stores the written index as the local cache's "index_1.dat" and drops
    // its older files; with clearIcons also the cache's icons.
    void refreshLocalCache(BackupInputSource& index, bool clearIcons);
    ProgressInfo* progressReceiver() { return parent ? static_cast<ProgressInfo*>(parent) : this; }

    StorageLocation location;
    LoadState loadState_ = LoadState::NoStorage;
    std::mutex loadLock_;
};
