/*
 * Stores a backup's files in plain folders below a root path. open detects the storage format and
 * insists the root exists; the user-storage calls check and make the levels from the storage root
 * down and remember each folder's identity, which storeFile and restoreFile check again before
 * each copy. stateLock_ guards the shared caches: remembered levels, the free-room estimate and
 * the file modes per folder.
 */
#include "SimpleDevice.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "StoragePath.h"
#include "backup/CopyFile.h"
#include "backup/FileInputSource.h"
#include "backup/FileOutputTarget.h"
#include "operations/AbstractOperation.h"
#include "operations/SyncDialogs.h"
#include "platform/devices/Drives.h"
#include "platform/errors/LastError.h"
#include "platform/files/AccessRights.h"
#include "platform/files/FileReplace.h"
#include "platform/text/TextTranslator.h"
#include "shared/ApiErrorText.h"
#include "shared/Directory.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/Paths.h"
#include "shared/Security.h"
#include "shared/StringUtils.h"
#include "shared/TextEncodings.h"
#include "shared/TimeUtils.h"
#include "shared/Trace.h"

namespace {

constexpr char16_t kLabelFile[] = u"brimvel.label";
// The reserve kept free is a thirtieth of the disk capped at this, so any disk over 960,000,000
// bytes keeps exactly 32,000,000 bytes.
constexpr ULONGLONG kMaxReserve = 32000000;
// While dropStorage counts entries, its progress shows elapsed milliseconds against this total and
// stops moving once it is reached.
constexpr ULONGLONG kDropCountingMs = 60000;
// A label is one short line; anything longer is no label.
constexpr uint64_t kMaxLabelBytes = 65536;

CString translate(const char16_t* key) {
    return platform::translateText(key);
}

bool exists(const CString& path) {
    return Util::File::Exists(Util::ToSystemPath(path));
}

// What the converting operations throw instead of the file layer's errors.
CriticalMediaError mediaError(const CEasyException& e) {
    // Reads the last error of the failed call, so nothing may run between the throw and this
    // check; a write-protected medium gets its own message.
    if (GetLastError() == ERROR_WRITE_PROTECT) return CriticalMediaError(translate(u"MsgErrorWriteProtect"));
    return CriticalMediaError(e.GetText(true));
}

// Passes work's result through; only CEasyException is turned into CriticalMediaError, and any
// other exception leaves unchanged.
template <class Work>
auto converting(Work work) {
    try {
        return work();
    } catch (const CEasyException& e) {
        throw mediaError(e);
    }
}

void discard(const CString& path) {
    Util::File::Remove(path, true);
}

// Drops every trailing '/', but a one-character path such as "/" stays whole.
CString withoutFinalSlash(CString path) {
    while (path.GetLength() > 1 && path[path.GetLength() - 1] == u'/') path.Truncate(path.GetLength() - 1);
    return path;
}

CriticalMediaError folderChanged(const CString& path) {
    return CriticalMediaError(FormatString(translate(u"ErrStorageFolderChanged"), path));
}

// Whether a folder name of the users folder is the encoded form of a name.
bool decodesExactly(const CString& folderName, CString& user) {
    // A folder counts only if it decodes to a non-empty name that encodes back to the folder name,
    // case ignored.
    user = decodeFileName(folderName);
    return !user.IsEmpty() && encodeFileName(user).CompareNoCase(folderName) == 0;
}

}  // namespace

SimpleDevice::SimpleDevice(const CString& rootPath) : rootPath(rootPath) {}

// Only an open device is closed, through this class's own close and with no progress.
SimpleDevice::~SimpleDevice() {
    if (opened) SimpleDevice::close(nullptr, false, true);
}

char16_t SimpleDevice::separator() const {
    return Util::SeparatorOf(rootPath);
}

CString SimpleDevice::pathOf(const StorageLocation& location, const CString& relative, bool fanOut) {
    return storagePath(rootPath, storageRootName, location, relative, separator(), fanOut);
}

CString SimpleDevice::getPath(const StorageLocation& location, const CString& relativePath) {
    return pathOf(location, relativePath, true);
}

CString SimpleDevice::folderOf(const StorageLocation& location) {
    CString folder = pathOf(location, {}, true);
    if (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == separator())
        folder.Truncate(folder.GetLength() - 1);
    return folder;
}

// A bad name throws here, which deleteFile treats as not this storage's; only a chunk of the files
// folder falls back to its flat path, and only when the fanned one is absent.
CString SimpleDevice::storedFilePath(const StorageLocation& location, const CString& name) {
    checkStoredName(location, name);
    const CString fanned = pathOf(location, name, true);
    if (location.kind != FilesFolder || exists(fanned)) return fanned;
    return pathOf(location, name, false);
}

// Trying to make the root first lets a reachable target whose folder is missing count as present;
// failing to make it is traced and answers false.
bool SimpleDevice::isMediaPresent() {
    try {
        Util::Directory::EnsureDirExists(rootPath);
    } catch (const CEasyException& e) {
        trace(u"[SimpleDevice::isMediaPresent] Util::Directory::EnsureDirExists(%s) throwed %s", rootPath,
              e.GetText(false));
        return false;
    }
    return exists(rootPath);
}

ULONGLONG SimpleDevice::getTotalSpace() {
    ULARGE_INTEGER total;
    if (!GetDiskFreeSpaceExW(Util::ToSystemPath(rootPath), nullptr, &total, nullptr)) return 0;
    return total.QuadPart;
}

ULONGLONG SimpleDevice::getFreeSpace() {
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(Util::ToSystemPath(rootPath), &available, nullptr, nullptr))
        throw CriticalGeneralError(translate(u"ErrDeviceSpaceAvailFailed") + getApiErrorText(GetLastError()));
    return available.QuadPart;
}

// PerUser unless both the storage root folder and its index.xml exist; the root name ends in the
// device's separator.
void SimpleDevice::detectFormat() {
    storageRootName = CString(kStorageRootFolder) + separator();
    storageFormat = PerUser;
    if (exists(pathOf({StorageRoot, {}}, {}, true)) && exists(pathOf({StorageRoot, {}}, u"index.xml", true)))
        storageFormat = OldXmlIndex;
}

// Never answers false. With an operation's sink, the missing root is asked for until it exists and
// any answer but MSG_RESULT_FIRST throws CAbortedException; without one, a missing root throws
// CriticalGeneralError.
bool SimpleDevice::open(ProgressInfo* progress) {
    if (opened) return true;
    try {
        Util::Directory::EnsureDirExists(rootPath);
    } catch (const CEasyException&) {
        // A drive not inserted yet: asked for below.
    }
    if (storageFormat == NotDetected) detectFormat();
    const auto* operation = dynamic_cast<AbstractOperation*>(progress);
    IBackupHandlerEvents* sink = operation ? operation->sink : nullptr;
    const CString missing = FormatString(translate(u"ErrPathDontExists"), rootPath);
    if (sink) {
        bool asked = false;
        while (!Util::File::CheckExists(rootPath)) {
            SyncRetryCancelDialog question(missing, u"ErrPathDontExists", rootPath);
            sink->runSync(&question);
            if (question.result != MSG_RESULT_FIRST) throw CAbortedException();
            asked = true;
        }
        // The target may have come with a storage of the old format on it.
        if (asked) detectFormat();
    } else if (!exists(rootPath)) {
        throw CriticalGeneralError(missing);
    }
    opened = true;
    return true;
}

// Forgets the room estimate and folder modes so a later store asks the disk again; the flags are
// ignored, and a progress is filled to 20 of 20 at once.
bool SimpleDevice::close(ProgressInfo* progress, bool, bool) {
    room_.known = false;
    fileModes_.clear();
    if (progress) {
        progress->setTotal(20);
        for (ULONGLONG step = 1; step <= 20; ++step) progress->setProgressValue(step);
    }
    opened = false;
    return true;
}

// The folders to guard, from the top: the storage root once detectFormat has named it; for a
// non-empty user the users folder and the user's folder; then the files, icons and index folders.
// Only the root and users folder are shared, which makes checkLevel pass the root as sharing root.
std::vector<SimpleDevice::StorageLevel> SimpleDevice::levelsOf(const CString& user) {
    const auto level = [&](DevicePathKind kind, bool shared) {
        return StorageLevel{Util::ToSystemPath(pathOf({kind, user}, {}, false)), shared};
    };
    std::vector<StorageLevel> levels;
    if (!storageRootName.IsEmpty()) levels.push_back(level(StorageRoot, true));
    if (!StorageLocation(UserFolder, user).user.IsEmpty()) {
        levels.push_back(level(UsersFolder, true));
        levels.push_back(level(UserFolder, false));
    }
    for (DevicePathKind kind : {FilesFolder, IconsFolder, IndexFolder}) levels.push_back(level(kind, false));
    return levels;
}

bool SimpleDevice::guardsLevels() {
    return applySecurity && !platform::isNetworkFileSystem(Util::ToSystemPath(rootPath));
}

// Missing answers false; usable remembers the identity when one came back; any other standing sets
// the last error to access denied and throws CriticalMediaError naming the folder.
bool SimpleDevice::checkLevel(const StorageLevel& level) {
    const CString sharingRoot = level.shared ? Util::ToSystemPath(rootPath) : CString();
    std::optional<platform::EntryIdentity> identity;
    switch (platform::storageFolderStanding(level.path, sharingRoot, &identity)) {
        case platform::StorageFolderStanding::Usable:
            break;
        case platform::StorageFolderStanding::Missing:
            return false;
        default:
            SetLastError(ERROR_ACCESS_DENIED);
            throw CriticalMediaError(FormatString(translate(u"ErrStorageFolderForeign"), level.path));
    }
    if (identity) rememberLevel(withoutFinalSlash(level.path), *identity);
    return true;
}

// A path's first sighting records its identity; a later one with another identity means the folder
// was replaced and throws. Publishing the count makes levelsOfLocation's cached lists go stale.
void SimpleDevice::rememberLevel(const CString& path, const platform::EntryIdentity& identity) {
    const std::lock_guard guard(stateLock_);
    const auto [known, added] = checkedLevels_.emplace(path, identity);
    if (!added && known->second != identity) throw folderChanged(path);
    checkedCount_.store(checkedLevels_.size(), std::memory_order_release);
}

// The lock-free path answers the last list for this kind when it has the same user and no level
// was added since. Otherwise, under the lock, a matching list is reused or one is built of the
// remembered levels at or above the location's folder. madeLevels_ is only added to, so the
// pointers in lastLevels_ and the reference answered stay valid while the device lives.
const SimpleDevice::LocationLevels& SimpleDevice::levelsOfLocation(const StorageLocation& location) {
    const bool listed = location.kind >= 0 && static_cast<size_t>(location.kind) < lastLevels_.size();
    if (listed) {
        const LocationLevels* last = lastLevels_[location.kind].load(std::memory_order_acquire);
        if (last && last->user == location.user && last->checkedCount == checkedCount_.load(std::memory_order_acquire))
            return *last;
    }
    const CString folder = withoutFinalSlash(Util::ToSystemPath(pathOf({location.kind, location.user}, {}, false)));
    const std::lock_guard guard(stateLock_);
    // Locations of several users take turns: the ones made are reused.
    const auto same = [&](const std::unique_ptr<const LocationLevels>& made) {
        return made->kind == location.kind && made->user == location.user &&
               made->checkedCount == checkedLevels_.size();
    };
    auto found = std::find_if(madeLevels_.begin(), madeLevels_.end(), same);
    if (found == madeLevels_.end()) {
        auto made =
            std::make_unique<LocationLevels>(LocationLevels{location.kind, location.user, checkedLevels_.size(), {}});
        for (const auto& [path, identity] : checkedLevels_)
            if (folder == path || startsWith(folder, path + u"/")) made->levels.emplace_back(path, identity);
        found = madeLevels_.insert(madeLevels_.end(), std::move(made));
    }
    if (listed) lastLevels_[location.kind].store(found->get(), std::memory_order_release);
    return **found;
}

void SimpleDevice::checkStorageFolders(const StorageLocation& location) {
    const LocationLevels& levels = levelsOfLocation(location);
    // Nothing remembered (no guarded check ran) means nothing to compare.
    if (levels.levels.empty()) return;
    // The deepest level is reached through all the others: while it is
    // still the folder first found, a write by path lands in it whatever
    // became of the levels above, and one look per store is all it costs.
    // Only when it changed are the levels looked at from the top, to name
    // the one that was replaced.
    const auto& [deepest, identity] = levels.levels.back();
    if (platform::entryIdentity(deepest) == identity) return;
    for (const auto& [path, found] : levels.levels)
        if (platform::entryIdentity(path) != found) throw folderChanged(path);
    throw folderChanged(deepest);
}

bool SimpleDevice::checkLevels(const CString& user) {
    bool all = true;
    // checkLevel runs before && all, so every level is checked even after one is missing, and a
    // foreign one anywhere throws.
    for (const StorageLevel& level : levelsOf(user)) all = checkLevel(level) && all;
    return all;
}

void SimpleDevice::makeLevels(const CString& user) {
    if (checkLevels(user)) return;
    for (const StorageLevel& level : levelsOf(user)) {
        if (checkLevel(level)) continue;
        createStorageFolder(level.path);
        // Another user may have put something of his there first.
        checkLevel(level);
    }
}

// An undetected format answers false. With guarding, a missing level answers false and a foreign
// one throws; the old format guards only the storage root level.
bool SimpleDevice::hasUserStorage(const CString& user) {
    return converting([&] {
        switch (storageFormat) {
            case PerUser:
                if (guardsLevels() && !checkLevels(user)) return false;
                for (DevicePathKind kind : {UserFolder, FilesFolder, IconsFolder, IndexFolder})
                    if (!Util::File::CheckExists(pathOf({kind, user}, {}, false))) return false;
                return true;
            case OldXmlIndex:
                if (guardsLevels() && !checkLevel(levelsOf({}).front())) return false;
                return Util::File::CheckExists(pathOf({StorageRoot, {}}, {}, true)) &&
                       Util::File::CheckExists(pathOf({StorageRoot, {}}, u"index.xml", true));
            default:
                return false;
        }
    });
}

// Makes the guarded levels first when guarding is on, then the user's four folders, each given the
// storage's rights when security applies; answers true or throws CriticalMediaError.
bool SimpleDevice::createUserStorage(const CString& user) {
    return converting([&] {
        if (guardsLevels()) makeLevels(user);
        for (DevicePathKind kind : {UserFolder, FilesFolder, IconsFolder, IndexFolder}) {
            const CString folder = pathOf({kind, user}, {}, false);
            if (applySecurity) {
                createStorageFolder(folder);
                grantEveryoneFullAccess(folder);
            } else {
                Util::Directory::EnsureDirExists(folder);
            }
        }
        return true;
    });
}

// Set 2, disk 3 gives the label Brimvel_Set2_Disk3 and writes Brimvel_Set2_Disk3|2|3| then the set
// id, as UTF-8, into the user's folder.
CString SimpleDevice::writeDiskLabel(int setNumber, int diskNumber, const CString& setId, const CString& user) {
    return converting([&] {
        const CString label = FormatString(u"Brimvel_Set%i_Disk%i", setNumber, diskNumber);
        const std::string text = FormatString(u"%s|%i|%i|%s", label, setNumber, diskNumber, setId).toUtf8();
        const CString path = pathOf({UserFolder, user}, kLabelFile, true);
        FileOutputTarget target(path, {}, true);
        target.write(reinterpret_cast<const BYTE*>(text.data()), text.size());
        target.close();
        grantEveryoneFullAccess(path);
        return label;
    });
}

// The user's label is tried first, then the one with no user. A missing, oversized or unreadable
// file, or fewer than four '|' parts, answers an empty label and leaves the outputs untouched; a
// set id containing '|' comes back cut there.
CString SimpleDevice::readDiskLabel(int* setNumber, int* diskNumber, CString* setId, const CString& user) {
    CString path = pathOf({UserFolder, user}, kLabelFile, true);
    if (!exists(path)) path = pathOf({UserFolder, {}}, kLabelFile, true);
    if (!exists(path)) return {};
    std::string bytes;
    try {
        FileInputSource source(path, {});
        const uint64_t size = source.getSize();
        if (size > kMaxLabelBytes) return {};
        bytes.resize(size);
        if (size && !source.read(reinterpret_cast<BYTE*>(bytes.data()), size, 0)) return {};
    } catch (const BackupInputSource::Exception&) {
        return {};
    }
    std::vector<CString> parts;
    splitString(CString::fromUtf8(bytes), u'|', &parts);
    if (parts.size() <= 3) return {};
    if (setNumber) *setNumber = toInt(parts[1]);
    if (diskNumber) *diskNumber = toInt(parts[2]);
    if (setId) *setId = parts[3];
    return parts[0];
}

std::unique_ptr<BackupOutputTarget> SimpleDevice::createFileTarget(const CString& path, unsigned mode,
                                                                   bool flushOnClose) {
    return std::make_unique<file_target>(path, mode, flushOnClose);
}

// Only chunks of the files folder skip the flush on close, and only on a local file system; the
// root's answer is asked once and kept, -1 meaning not yet asked.
bool SimpleDevice::flushesEachFile(const StorageLocation& location) {
    if (location.kind != FilesFolder) return true;
    if (onNetworkFileSystem < 0) onNetworkFileSystem = platform::isNetworkFileSystem(Util::ToSystemPath(rootPath));
    return onNetworkFileSystem != 0;
}

// Between queries the room is the last free value minus what stores wrote since, clamped at 0. The
// disk is asked again when nothing is known, after a second, or within 256 MiB of the reserve:
// with 10 GB free, 3 GB written and a 32,000,000-byte reserve, 7 GB comes from the cache.
std::pair<ULONGLONG, ULONGLONG> SimpleDevice::roomForStore() {
    constexpr auto kRecheckAfter = std::chrono::seconds(1);
    // Room beyond the reserve below which every store asks again.
    constexpr ULONGLONG kRecheckMargin = 256ULL << 20;
    const std::lock_guard guard(stateLock_);
    const auto now = std::chrono::steady_clock::now();
    const ULONGLONG reserve = std::min<ULONGLONG>(room_.total / 30, kMaxReserve);
    const ULONGLONG left = room_.free - std::min(room_.free, room_.writtenSince);
    if (!room_.known || now - room_.askedAt > kRecheckAfter || left < reserve + kRecheckMargin) {
        ULARGE_INTEGER available, total;
        if (!GetDiskFreeSpaceExW(Util::ToSystemPath(rootPath), &available, &total, nullptr))
            throw CriticalGeneralError(translate(u"ErrDeviceSpaceAvailFailed") + getApiErrorText(GetLastError()));
        room_ = {total.QuadPart, available.QuadPart, 0, now, true};
        return {room_.total, room_.free};
    }
    return {room_.total, left};
}

unsigned SimpleDevice::knownFileMode(const CString& folder) const {
    const std::lock_guard guard(stateLock_);
    const auto found = fileModes_.find(folder);
    return found == fileModes_.end() ? 0 : found->second;
}

// Answers 2 without writing when the room is at or below the reserve, which is 10,000,000 bytes on
// a 300,000,000-byte disk. Otherwise copies at most the room above the reserve, removes the file
// on any result but 1, and adds a finished copy to the room estimate.
int SimpleDevice::storeFile(BackupInputSource* source, const CString& name, ProcessingFilter* filter,
                            ProgressInfo* progress, const StorageLocation& location, ULONGLONG* bytesWritten) {
    trace(u"SimpleDevice:storing file %s", name);
    if (bytesWritten) *bytesWritten = 0;
    checkStoredName(location, name);
    checkStorageFolders(location);
    const CString path = getPath(location, name);
    const auto [total, free] = roomForStore();
    const ULONGLONG reserve = std::min<ULONGLONG>(total / 30, kMaxReserve);
    // No room beyond the reserve: nothing is written, and the caller asks
    // for the next medium.
    if (free <= reserve) return 2;
    const CString folder = Util::ToSystemPath(extractDirectory(path));
    // 0 means no mode is known for this folder yet: the file is made owner-only (0600) and given
    // its rights afterwards.
    const unsigned mode = knownFileMode(folder);
    bool needsRights = true;
    ULONGLONG written = 0;
    int result = 0;
    DWORD failure = ERROR_SUCCESS;
    try {
        std::unique_ptr<BackupOutputTarget> target =
            createFileTarget(path, mode ? mode : 0600, flushesEachFile(location));
        const auto* file = dynamic_cast<const file_target*>(target.get());
        // Rights must still be granted when no mode was known, the target is not a file_target, or
        // the taken name was replaced rather than made with the mode.
        needsRights = !mode || !file || !file->madeWithMode();
        result = copyFile(source, target.get(), filter, progress, &written, true, free - reserve, kStoreBlocks);
        if (result == 0) failure = GetLastError();
        if (bytesWritten) *bytesWritten = written;
        try {
            target->close();
        } catch (const BackupOutputTarget::Exception&) {
            // A failing close turns even a full copy into a failure; its error is kept only if the
            // copy had not failed already.
            if (result != 0) failure = GetLastError();
            result = 0;  // the bytes may not have reached the disk
        }
    } catch (const CEasyException& e) {
        trace(u"Exception during SimpleDevice::storeFile, %s", e.GetText(false));
        discard(path);
        throw mediaError(e);
    } catch (...) {
        discard(path);
        throw;
    }
    if (result != 1) {
        // A cut-off chunk must not stay under its name: the store of this
        // file starts again on the next medium.
        discard(path);
        if (bytesWritten && result == 0) *bytesWritten = 0;
        // A disk that filled up before the reserve did says so, not just that
        // the write failed.
        if (result == 0 && failure == ERROR_DISK_FULL)
            throw CriticalMediaError(FormatString(translate(u"ErrFileSystem"), path, getApiErrorText(failure)));
        return result;
    }
    {
        const std::lock_guard guard(stateLock_);
        room_.writtenSince += written;
    }
    // The first file of a folder gets its rights the long way; the mode it
    // gets then is given to the later ones as they are made.
    if (needsRights) {
        grantEveryoneFullAccess(path);
        // The mode is cached only when the system answers a non-zero one; later files of this
        // folder are then made with it and skip the grant.
        if (const unsigned given = platform::fullAccessFileMode(folder)) {
            const std::lock_guard guard(stateLock_);
            fileModes_[folder] = given;
        }
    }
    return result;
}

// Files-folder chunks are opened privately from the fanned path, falling back to the flat one when
// that open fails; other files come from the fanned path. A copy result of 0 answers false.
bool SimpleDevice::restoreFile(const CString& name, BackupOutputTarget* target, ProcessingFilter* filter,
                               ProgressInfo* progress, const StorageLocation& location, ULONGLONG* bytesRead) {
    trace(u"SimpleDevice:restoring file %s", name);
    return converting([&] {
        checkStoredName(location, name);
        checkStorageFolders(location);
        // Stored chunks are opened as the program's own files; a chunk not
        // fanned out is one stored flat by an earlier version.
        if (location.kind != FilesFolder) {
            FileInputSource source(pathOf(location, name, true), {});
            return copyFile(&source, target, filter, progress, bytesRead, false, 0) != 0;
        }
        auto source = std::make_unique<FileInputSource>(pathOf(location, name, true), CString(),
                                                        FileInputSource::Sharing::Private);
        if (!source->tryOpen())
            source = std::make_unique<FileInputSource>(pathOf(location, name, false), CString(),
                                                       FileInputSource::Sharing::Private);
        return copyFile(source.get(), target, filter, progress, bytesRead, false, 0) != 0;
    });
}

// Answers whether the file is gone, so an absent file answers true; a rejected name answers false.
bool SimpleDevice::deleteFile(const CString& name, const StorageLocation& location) {
    CString path;
    try {
        path = storedFilePath(location, name);
    } catch (const CriticalMediaError&) {
        return false;  // not a name of this storage
    }
    Util::File::Remove(path, true);
    return !exists(path);
}

// After a CriticalMediaError if the folder may not be deleted, two passes run with the
// users-folder filter: one counts entries, showing elapsed time as progress, and one removes files
// as found, then the folders in reverse of the order found.
bool SimpleDevice::dropStorage(ProgressInfo* progress, const StorageLocation& location) {
    const CString path = Util::ToSystemPath(folderOf(location));
    if (!platform::mayDelete(path)) throw CriticalMediaError(translate(u"MsgDropStorageAccessDenied"));
    FileSystem::ExcludeUsersFolderFilter filter;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    if (progress) progress->setTotal(kDropCountingMs);
    ULONGLONG entries = 0;
    for (FileSystem::FileIterator it(path, &filter); !it.atEnd(); it.next()) {
        ++entries;
        const auto elapsed =
            static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        if (progress && elapsed < kDropCountingMs) progress->setProgressValue(elapsed);
    }
    if (progress) progress->setTotal(entries);
    ULONGLONG done = 0;
    std::vector<CString> folders;
    for (FileSystem::FileIterator it(path, &filter); !it.atEnd(); it.next()) {
        if (it.isDirectory()) {
            folders.push_back(it.getPath());
            continue;
        }
        Util::File::Remove(it.getPath(), true);
        if (progress) progress->setProgressValue(++done);
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        Util::Directory::Remove(*it, true);
        if (progress) progress->setProgressValue(++done);
    }
    // The empty user's folder keeps the users folder, so success means its files, icons and index
    // folders are gone.
    if (location.kind == UserFolder && location.user.IsEmpty()) {
        for (DevicePathKind kind : {FilesFolder, IconsFolder, IndexFolder})
            if (exists(pathOf({kind, {}}, {}, false))) return false;
        return true;
    }
    return !exists(path);
}

// With descend, only files are listed and subfolders are walked after FindClose, so one search is
// open at a time; without it, folders are listed too. High 1 and low 5 give a size of
// 4,294,967,301.
void SimpleDevice::listFolder(const CString& folder, bool descend, std::vector<StoredFileEntry>& out) {
    const CString system = Util::ToSystemPath(folder);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(system + u"/*", &data);
    if (find == INVALID_HANDLE_VALUE) return;
    std::vector<CString> subfolders;
    do {
        const CString name(data.cFileName);
        if (name == u"." || name == u"..") continue;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && descend) {
            subfolders.push_back(system + u"/" + name);
            continue;
        }
        StoredFileEntry entry;
        entry.name = name;
        entry.size = (ULONGLONG{data.nFileSizeHigh} << 32) + data.nFileSizeLow;
        entry.lastWriteTime = toCTime(data.ftLastWriteTime);
        out.push_back(entry);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    for (const CString& subfolder : subfolders) listFolder(subfolder, true, out);
}

// From the folder entries alone: the files are not asked for their size,
// times and attributes (a statx and an lgetxattr each).
bool SimpleDevice::listFileNames(std::vector<CString>& out, const StorageLocation& location) {
    // Other locations give the bare names of every file at any depth below their folder; an error
    // ends the walk early but still answers true.
    if (location.kind == UsersFolder) return Device::listFileNames(out, location);
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::recursive_directory_iterator it(Util::ToSystemPath(folderOf(location)).toUtf8(), error), end;
         !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (!it->is_directory(typeError)) out.push_back(CString::fromUtf8(it->path().filename().string()));
    }
    return true;
}

bool SimpleDevice::listFiles(std::vector<StoredFileEntry>& out, const StorageLocation& location) {
    return converting([&] {
        if (location.kind != UsersFolder) {
            listFolder(folderOf(location), true, out);
            return true;
        }
        // For the users folder, a shared index folder adds an entry named Default User, and each
        // exactly decoding folder adds one under its user name.
        if (exists(pathOf({IndexFolder, {}}, {}, false))) {
            StoredFileEntry shared;
            shared.name = u"Default User";
            out.push_back(shared);
        }
        const CString users = folderOf({UsersFolder, {}});
        if (!exists(users)) return true;
        std::vector<StoredFileEntry> folders;
        listFolder(users, false, folders);
        for (StoredFileEntry& entry : folders) {
            CString user;
            // A folder someone else put there is not a user's storage.
            if (!decodesExactly(entry.name, user)) continue;
            entry.name = user;
            out.push_back(entry);
        }
        return true;
    });
}

namespace FileSystem {

bool ExcludeUsersFolderFilter::accept(const CString&, const WIN32_FIND_DATAW& data) {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    // Files always pass; folders named users, in any case, are rejected.
    return CString(data.cFileName).CompareNoCase(u"users") != 0;
}

}  // namespace FileSystem
