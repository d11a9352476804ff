#include "StorageInfoOperation.h"

#include <condition_variable>
#include <limits>
#include <optional>
#include <set>

#include "OperationQueue.h"
#include "StorageServices.h"
#include "SyncDialogs.h"
#include "backup/BackupStorageInfo.h"
#include "backup/ChunkFileNames.h"
#include "backup/CopyFile.h"
#include "backup/DamagedIndexError.h"
#include "backup/FileOutputTarget.h"
#include "backup/FileStorageIndex.h"
#include "backup/IconStorage.h"
#include "backup/IndexCommit.h"
#include "backup/MemoryInputSource.h"
#include "backup/StorageIndexInputSource.h"
#include "platform/errors/LastError.h"
#include "platform/files/FileReplace.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/process/Process.h"
#include "shared/ApiErrorText.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/Paths.h"
#include "shared/ShellIcons.h"
#include "shared/StringUtils.h"
#include "shared/TempFiles.h"
#include "xml/LangDictionary.h"

namespace {

constexpr char16_t kFirstIndexName[] = u"index_1.dat";

// The cache of the target's loader and of the local cache copy's loader.
// `lock` guards what follows and is never held while a loader loads: a load
// reports its status through the sink, which may wait for the UI thread,
// and the UI thread takes `lock` for every lookup and drop. Readers are
// counted for as long as they hold a loader; dropping waits until none is
// left. A count rather than a shared mutex, so that one thread may hold
// several loaders at once.
struct Cache {
    std::mutex lock;
    std::condition_variable changed;
    std::shared_ptr<StorageInfoOperation> cached;
    std::shared_ptr<StorageInfoOperation> cachedLocal;
    // A thread loads the target's loader.
    bool loading = false;
    // Counts the drops: a loader whose load began before one is not kept.
    unsigned drops = 0;
    int readers = 0;
};

Cache& cache() {
    static Cache instance;
    return instance;
}

void releaseReader(void*) {
    Cache& c = cache();
    std::lock_guard guard(c.lock);
    if (--c.readers == 0) c.changed.notify_all();
}

// Called with `lock` held, so no drop runs between the count and the hold.
CachedStorageInfo hold(const std::shared_ptr<StorageInfoOperation>& operation) {
    Cache& c = cache();
    ++c.readers;
    return CachedStorageInfo(std::shared_ptr<void>(&c, releaseReader), operation);
}

// Keeps the loader unless the cache was dropped while it loaded (or another
// took its place); the caller holds it either way. Called with `lock` held.
CachedStorageInfo keep(std::shared_ptr<StorageInfoOperation>& slot, const std::shared_ptr<StorageInfoOperation>& loader,
                       unsigned dropsBefore) {
    if (!slot && cache().drops == dropsBefore) slot = loader;
    return hold(loader);
}

// The UI thread never waits for another thread's load: that load may be
// waiting for the UI thread.
bool mayWaitForLoad() {
    const platform::UiDispatcher* dispatcher = platform::uiDispatcher();
    return !dispatcher || !dispatcher->isUiThread();
}

// Marks the target's load as running for as long as it lives; made with
// `lock` held, gone without it.
class LoadingMark {
public:
    LoadingMark() {
        Cache& c = cache();
        c.loading = true;
    }
    ~LoadingMark() {
        Cache& c = cache();
        std::lock_guard guard(c.lock);
        c.loading = false;
        c.changed.notify_all();
    }
    LoadingMark(const LoadingMark&) = delete;
    LoadingMark& operator=(const LoadingMark&) = delete;
};

std::shared_ptr<StorageInfoOperation> blankLoader(const CString& profile) {
    return std::make_shared<StorageInfoOperation>(nullptr, profile);
}

// Deletes the file unless released: a temporary index copy that never
// became an index.
class TempFileGuard {
public:
    explicit TempFileGuard(const CString& path) : path_(path) {}
    ~TempFileGuard() {
        if (!path_.IsEmpty()) Util::File::Remove(path_, true);
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    void release() { path_.Empty(); }

private:
    CString path_;
};

}  // namespace

StorageInfoOperation::StorageInfoOperation(std::shared_ptr<Device> device, const CString& profile)
    : AbstractOperation(std::move(device), profile, 0), location(IndexFolder, profile) {}

void StorageInfoOperation::execute() {
    if (!device) {
        setStorageInfo(std::make_unique<BackupStorageInfo>());
        return;
    }
    openStorage(false, true);
    device->close(nullptr, true, false);
}

BackupStorageInfo* StorageInfoOperation::getStorageInfo() {
    std::lock_guard guard(loadLock_);
    if (!storageInfo) execute();
    return storageInfo.get();
}

void StorageInfoOperation::listStoredItems(std::vector<StoredItemEntry>& entries, std::vector<UnaskedIcon>* unasked) {
    entries.clear();
    BackupStorageInfo* info = getStorageInfo();
    Index::FileStorageIndex* index = info ? info->getIndex() : nullptr;
    if (!index) return;
    // As the view read it: a damaged record leaves the times out, not the items.
    BackupMetaData meta = info->getMetaData();
    for (auto record = index->begin(index->root()); !record.isEnd(); ++record) {
        if (BackupStorageInfo::isOwnRecord(record.getSign())) continue;
        const std::unique_ptr<BackupItem> item(record.createItemAs<BackupItem>(info));
        if (!item) continue;
        StoredItemEntry entry;
        entry.name = item->path == u"///O/" || item->path == u"///E/" ? item->fullItemPath() : item->path;
        std::optional<IconQuery> query = unasked ? item->iconQuery() : std::nullopt;
        if (query)
            unasked->push_back({entries.size(), std::move(*query)});
        else
            entry.icon = item->getIcon();
        entry.time = static_cast<ULONGLONG>(meta.getValue(item->path));
        entry.isFile = item->getType() == FileItemType || item->getType() == VersionedFileItemType;
        entries.push_back(entry);
    }
}

void StorageInfoOperation::askForIcons(std::vector<StoredItemEntry>& entries, const std::vector<UnaskedIcon>& unasked) {
    for (const UnaskedIcon& icon : unasked) {
        if (icon.entry >= entries.size()) continue;
        const CString key = iconStorage().getFileIconKey(icon.query.path, icon.query.attributes);
        if (!key.IsEmpty()) entries[icon.entry].icon = iconStorage().getIcon(key);
    }
}

int64_t StorageInfoOperation::findNewestIndexFile(const std::vector<StoredFileEntry>& entries, CString& name) {
    int64_t best = -1;
    for (const StoredFileEntry& entry : entries) {
        const CString& candidate = entry.name;
        if (candidate.GetLength() < 10 || !startsWith(candidate, u"index_") || !endsWith(candidate, u".dat")) continue;
        const int64_t number = toInt64(candidate.Mid(6, candidate.GetLength() - 10));
        if (number > best) {
            best = number;
            name = candidate;
        }
    }
    return best;
}

CString StorageInfoOperation::getIndexFilePath(const std::shared_ptr<Device>& device, const CString& profile) {
    return device->getPath(StorageLocation(IndexFolder, profile), kFirstIndexName);
}

bool StorageInfoOperation::isLocalSingleDisk(const std::shared_ptr<Device>& device) {
    return device && !device->isMultiDisk() && device->hasLocalPath();
}

CString StorageInfoOperation::localIndexName(const std::vector<StoredFileEntry>& entries, const CString& newestName) {
    // A storage saved through a device without local paths holds only
    // higher-numbered files; its newest one is then the index.
    for (const StoredFileEntry& entry : entries)
        if (entry.name == kFirstIndexName) return kFirstIndexName;
    return newestName;
}

CString StorageInfoOperation::currentLocalIndexPath() {
    std::vector<StoredFileEntry> entries;
    CString newest;
    if (!device->listFiles(entries, location) || findNewestIndexFile(entries, newest) < 0)
        return getIndexFilePath(device, profile);
    return device->getPath(location, localIndexName(entries, newest));
}

std::unique_ptr<Index::FileStorageIndex> StorageInfoOperation::copyIndexToTemp(const CString& name, int accessMode) {
    const CString temp = Util::GetTempFileName(u"BVidx");
    TempFileGuard guard(temp);
    {
        FileOutputTarget target(temp, u"index", true);
        if (!device->restoreFile(name, &target, nullptr, progressReceiver(), location, nullptr)) return nullptr;
        target.close();
    }
    auto index = std::make_unique<Index::FileStorageIndex>(temp, accessMode, true);
    guard.release();
    return index;
}

BackupStorageInfo* StorageInfoOperation::loadIndex(bool readOnly) {
    loadState_ = LoadState::MediumAbsent;
    if (!device || !device->isMediaPresent()) return nullptr;
    try {
        openDevice(device);
    } catch (const AbsentMediaError&) {
        return nullptr;
    }

    loadState_ = LoadState::NoStorage;
    if (device->getStorageFormat() != PerUser) return nullptr;
    // Taken before the index is read, so that the index read is the one the
    // save replaces.
    if (!readOnly) lockStorageForWriting();
    if (!device->hasUserStorage(profile)) return nullptr;
    // Before the index is read: no backup deletes the chunk files it names
    // while a restore reads them.
    if (readOnly) lockStorageForReading();
    std::vector<StoredFileEntry> entries;
    CString name;
    if (!device->listFiles(entries, location) || findNewestIndexFile(entries, name) < 0) return nullptr;

    StatusGuard status(*this, CLangDictionary::Translate(u"MsgRestoringIndex"));
    checkAborted();
    // A reader opens the index in place, by its path.
    device->checkStorageFolders(location);
    std::unique_ptr<Index::FileStorageIndex> index;
    if (isLocalSingleDisk(device) && readOnly) {
        index = std::make_unique<Index::FileStorageIndex>(device->getPath(location, localIndexName(entries, name)), 0,
                                                          false);
    } else if (isLocalSingleDisk(device)) {
        // A writer works on a private copy; the storage's index is only ever
        // replaced whole by the save.
        index = copyIndexToTemp(localIndexName(entries, name), 1);
    } else if (device->hasLocalPath() && readOnly) {
        index = std::make_unique<Index::FileStorageIndex>(device->getPath(location, name), 0, false);
    } else {
        index = copyIndexToTemp(name, 0);
        if (!index) {
            loadState_ = LoadState::CopyFailed;
            return nullptr;
        }
    }
    std::unique_ptr<BackupStorageInfo> info;
    try {
        info = std::make_unique<BackupStorageInfo>(std::move(index));
    } catch (const Index::DamagedIndexError&) {
        loadState_ = LoadState::Damaged;
        throw;
    }
    // Written back, the view would drop what a damaged record of its own held.
    if (!readOnly && !info->damagedRecords().empty()) throw Index::DamagedIndexError();
    iconStorage().setStorage(device, profile);
    loadState_ = LoadState::Loaded;
    return info.release();
}

BackupStorageInfo* StorageInfoOperation::loadIndexInteractive(const std::shared_ptr<SyncOkCancelDialog>& question,
                                                              bool readOnly) {
    if (!isInteractive() || !device || !device->isMultiDisk()) return loadIndex(readOnly);
    while (true) {
        if (device->isMediaPresent()) {
            std::unique_ptr<BackupStorageInfo> disc(loadIndex(readOnly));
            if (disc) {
                if (!disc->isOutdated()) return disc.release();
                if (readOnly) {
                    std::unique_ptr<BackupStorageInfo> cached(loadCacheIndex());
                    if (cached && cached->isSameStorage(disc.get())) return cached.release();
                }
                if (askOkCancel(u"MsgUseOldStorageAnyway", true, false)) return disc.release();
            }
        }
        ask(*question, true);
        if (question->result == MSG_RESULT_SECOND) return nullptr;
    }
}

BackupStorageInfo* StorageInfoOperation::loadCacheIndex() {
    StorageInfoOperation loader(createLocalCacheDevice(), profile);
    loader.sink = sink;
    loader.silent = silent;
    loader.parent = this;
    return loader.loadIndex(true);
}

bool StorageInfoOperation::commitStorageInfo(BackupStorageInfo* info, bool updateCache) {
    if (!info) return true;
    bool result = false;
    if (isLocalSingleDisk(device)) {
        result = commitLocal(*info, updateCache);
    } else {
        // A copy of the index that cannot be made leaves everything as it was.
        const std::optional<bool> stored = commitNumbered(*info, updateCache);
        if (!stored) return false;
        result = *stored;
    }
    iconStorage().save();
    DropCached();
    return result;
}

bool StorageInfoOperation::commitLocal(BackupStorageInfo& info, bool updateCache) {
    if (!info.getIndex())
        info.adoptIndex(std::make_unique<Index::FileStorageIndex>(Util::GetTempFileName(u"BVidx"), 1, true));
    info.writeIndex(*info.getIndex());
    std::vector<CString> keys;
    info.getIconKeys(keys);
    copyIcons(iconStorage(), keys);
    const CString target = currentLocalIndexPath();
    makeChunksDurable();
    Index::replaceIndexFile(*info.getIndex(), target, [&] { device->checkStorageFolders(location); });
    if (updateCache) {
        device->checkStorageFolders(location);
        Index::FileStorageIndex committed(target, 0, false);
        StorageIndexInputSource written(&committed, false);
        refreshLocalCache(written, false);
    }
    return true;
}

void StorageInfoOperation::makeChunksDurable() {
    // One flush of the storage's file system covers every chunk file of the
    // run and the folders that name them.
    const CString folder = device->getPath(location, {});
    const auto failed = [&](const CString& detail) {
        return CriticalMediaError(FormatString(CLangDictionary::Translate(u"ErrFileSystem"), folder, detail));
    };
    if (!platform::syncFileSystemOf(Util::ToSystemPath(folder))) throw failed(getApiErrorText(GetLastError()));
    try {
        Index::passCommitStep(Index::CommitStep::ChunksDurable);
    } catch (const std::runtime_error& error) {
        throw failed(CString::fromUtf8(error.what()));
    }
}

std::optional<bool> StorageInfoOperation::commitNumbered(BackupStorageInfo& info, bool updateCache) {
    const CString temp = Util::GetTempFileName(u"BVidx");
    TempFileGuard guard(temp);
    if (Index::FileStorageIndex* own = info.getIndex()) {
        StorageIndexInputSource current(own, false);
        FileOutputTarget copy(temp, {}, false);
        if (copyFile(&current, &copy, nullptr, nullptr, nullptr, false, 0) != 1) return std::nullopt;
        copy.close();
    }
    auto index = std::make_unique<Index::FileStorageIndex>(temp, 1, true);
    guard.release();
    info.writeIndex(*index);
    const CString compacted = Util::GetTempFileName(u"BVidx");
    TempFileGuard compactedGuard(compacted);
    try {
        index->compactTo(compacted);
    } catch (const Index::DamagedIndexError&) {
        throw;
    } catch (const std::runtime_error& error) {
        // The working copy could not be written, as on a full local disk.
        throw CriticalGeneralError(
            FormatString(CLangDictionary::Translate(u"ErrFileSystem"), compacted, CString::fromUtf8(error.what())));
    }
    index.reset();
    StorageIndexInputSource written(new Index::FileStorageIndex(compacted, 0, true), true);
    compactedGuard.release();

    std::vector<CString> keys;
    info.getIconKeys(keys);
    CString storedName;
    if (!storeIndexAndIcons(written, iconStorage(), keys, &storedName)) return false;
    // The older indexes go only once the new one is safe on the device.
    if (device->getDeleteMode() == 2) removeItems(location, storedName);
    if (updateCache) refreshLocalCache(written, true);
    return true;
}

void StorageInfoOperation::refreshLocalCache(BackupInputSource& index, bool clearIcons) {
    // No cached loader may keep the cache's index open while it is replaced.
    DropCached();
    const std::shared_ptr<Device> cacheDevice = createLocalCacheDevice();
    if (!cacheDevice) return;
    StorageInfoOperation cacheLoader(cacheDevice, profile);
    cacheLoader.parent = this;
    cacheDevice->open(this);
    if (!cacheDevice->hasUserStorage(profile)) cacheDevice->createUserStorage(profile);
    if (cacheDevice->storeFile(&index, kFirstIndexName, nullptr, this, location, nullptr) != 0) {
        cacheLoader.removeItems(location, kFirstIndexName);
        if (clearIcons) cacheLoader.removeItems(StorageLocation(IconsFolder, profile));
    }
    cacheDevice->close(nullptr, true, false);
}

bool StorageInfoOperation::storeIndexAndIcons(BackupInputSource& index, IconStorage& icons,
                                              const std::vector<CString>& keys, CString* storedName) {
    const ULONGLONG needed = static_cast<ULONGLONG>(icons.getTotalSize(keys)) + index.getSize();
    if (static_cast<int64_t>(needed) > static_cast<int64_t>(device->getFreeSpace())) return false;
    if (!device->hasUserStorage(profile)) device->createUserStorage(profile);

    std::vector<StoredFileEntry> entries;
    CString newest;
    const int64_t current = device->listFiles(entries, location) ? findNewestIndexFile(entries, newest) : -1;
    // No number follows the largest one; such a folder was not written by us.
    if (current == std::numeric_limits<int64_t>::max()) return false;
    const CString name = u"index_" + int64ToString(current < 0 ? 1 : current + 1) + u".dat";
    checkAborted();
    if (!copyIcons(icons, keys)) return false;
    // Only a whole index is one: a store the room cut off keeps none.
    if (device->storeFile(&index, name, nullptr, progressReceiver(), location, nullptr) != 1) return false;
    if (storedName) *storedName = name;
    return true;
}

void StorageInfoOperation::removeOrphanChunks() {
    // A reader may hold an older index, whose chunk files this one does not name.
    if (!isLocalSingleDisk(device) || device->getDeleteMode() != 2 || !mayDeleteChunkFiles()) return;
    const Index::ChunkFileSet referenced = [&] {
        Index::FileStorageIndex index(currentLocalIndexPath(), 0, false);
        return Index::referencedChunkFiles(index);
    }();
    const StorageLocation files(FilesFolder, profile);
    std::vector<CString> names;
    if (!device->listFileNames(names, files)) return;
    for (const CString& name : names) {
        checkAborted();
        if (Index::isChunkFileName(name) && !referenced.contains(name)) device->deleteFile(name, files);
    }
}

bool StorageInfoOperation::copyIcons(IconStorage& icons, const std::vector<CString>& keys) {
    if (icons.getTotalSize(keys) > device->getFreeSpace()) return false;
    const StorageLocation iconsFolder(IconsFolder, profile);
    for (const CString& key : keys) {
        checkAborted();
        std::vector<BYTE> bytes;
        if (!icons.getIconData(key, bytes)) continue;
        MemoryInputSource source(bytes.data(), bytes.size());
        if (device->storeFile(&source, key + u".i", nullptr, nullptr, iconsFolder, nullptr) != 1) return false;
    }
    return true;
}

void StorageInfoOperation::clearIndexAndIcons() {
    removeItems(StorageLocation(IconsFolder, profile));
    removeItems(location);
}

namespace {

// A loader run at once on the calling thread, with the sink and quietly.
std::shared_ptr<StorageInfoOperation> loaded(std::shared_ptr<Device> device, const CString& profile,
                                             IBackupHandlerEvents* sink) {
    auto loader = std::make_shared<StorageInfoOperation>(std::move(device), profile);
    if (sink) loader->sink = sink;
    loader->silent = 1;
    loader->execute();
    return loader;
}

// The target's loader; a storage that cannot be read gives an empty one,
// which says so where its index is damaged.
std::shared_ptr<StorageInfoOperation> loadTarget(std::shared_ptr<Device>& device, const CString& profile,
                                                 IBackupHandlerEvents* sink) {
    if (!device) device = createTargetDevice();
    if (device && device->isMediaPresent()) {
        try {
            const StorageDeviceInfo info = queryStorageDevice(device, profile, sink);
            if (info.storageExists && info.format == PerUser) return loaded(device, profile, sink);
            device->close(nullptr, true, false);
        } catch (const CriticalMediaError& error) {
            throw CEasyException(error.text, false);
        } catch (const Index::DamagedIndexError&) {
            return StorageInfoOperation::damagedBlank(profile);
        } catch (...) {
        }
        return blankLoader(profile);
    }
    try {
        return loaded(createLocalCacheDevice(), profile, sink);
    } catch (const Index::DamagedIndexError&) {
        return StorageInfoOperation::damagedBlank(profile);
    } catch (...) {
        return blankLoader(profile);
    }
}

}  // namespace

std::shared_ptr<StorageInfoOperation> StorageInfoOperation::damagedBlank(const CString& profile) {
    std::shared_ptr<StorageInfoOperation> blank = blankLoader(profile);
    blank->loadState_ = LoadState::Damaged;
    return blank;
}

CachedStorageInfo StorageInfoOperation::GetCached(std::shared_ptr<Device>& device, const CString& profile,
                                                  IBackupHandlerEvents* sink, bool skipWhenBusy) {
    if (skipWhenBusy && nonScanOperationPending()) return {};
    Cache& c = cache();
    std::unique_lock guard(c.lock);
    if (c.loading) {
        if (!mayWaitForLoad()) return {};
        c.changed.wait(guard, [&] { return !c.loading; });
    }
    if (c.cached) return hold(c.cached);
    const unsigned dropsBefore = c.drops;
    std::shared_ptr<StorageInfoOperation> loader;
    {
        const LoadingMark loading;
        guard.unlock();
        loader = loadTarget(device, profile, sink);
    }
    guard.lock();
    return keep(c.cached, loader, dropsBefore);
}

CachedStorageInfo StorageInfoOperation::GetCurrent() {
    const CString user = getStorageUserName();
    Cache& c = cache();
    unsigned dropsBefore = 0;
    {
        std::lock_guard guard(c.lock);
        if (c.cached) return hold(c.cached);
        if (c.cachedLocal) return hold(c.cachedLocal);
        dropsBefore = c.drops;
    }
    try {
        const std::shared_ptr<StorageInfoOperation> local = loaded(createLocalCacheDevice(), user, nullptr);
        std::lock_guard guard(c.lock);
        return keep(c.cachedLocal, local, dropsBefore);
    } catch (...) {
    }
    const DWORD started = GetTickCount();
    CachedStorageInfo result;
    try {
        std::shared_ptr<Device> target;
        result = GetCached(target, user, nullptr, true);
    } catch (...) {
        return {};
    }
    if ((GetTickCount() - started) / 1000 >= 5) refreshShellIcons();
    return result;
}

void StorageInfoOperation::DropCached() {
    Cache& c = cache();
    std::unique_lock guard(c.lock);
    ++c.drops;
    c.changed.wait(guard, [&] { return c.readers == 0; });
    // Deleted after the lock, while nobody can reach them.
    std::shared_ptr<StorageInfoOperation> cached = std::move(c.cached);
    std::shared_ptr<StorageInfoOperation> cachedLocal = std::move(c.cachedLocal);
    guard.unlock();
}
