/*
 * Emulates a volume snapshot service on top of folders under the snapshots cache folder. A
 * Components object records volumes into a pending set, and DoSnapshotSet turns that set into a
 * locked folder with one empty device directory per snapshot, kept in the process-wide ownSets.
 * Files are copied only later, when prepareOpen is called for a path below a device directory;
 * freeze then copies the live file there. The mutex guards knobs, the call log and ownSets, and
 * every COM entry point except Enumerator::Next takes it. Sets of ended processes are found
 * through their set.lock, which only a living creator keeps flocked.
 */
#include "platform/devices/SnapshotService.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/com/ComObject.h"
#include "platform/devices/Drives.h"
#include "platform/devices/MountInfo.h"
#include "platform/errors/LastError.h"
#include "platform/files/FileApi.h"
#include "platform/files/FileState.h"
#include "platform/files/Folders.h"
#include "platform/process/OsProfile.h"
#include "platform/text/Utf.h"
#include "platform/time/FileTime.h"

namespace platform::snapshots {
namespace {

// AddToSnapshotSet refuses a 65th volume with VSS_E_MAXIMUM_NUMBER_OF_VOLUMES_REACHED.
constexpr size_t kMaxVolumesPerSet = 64;
constexpr const char* kLockName = "set.lock";
constexpr const char* kInfoName = "set.info";

struct Snapshot {
    // Also names the snapshot's device directory, through guidText.
    VSS_ID id;
    std::string volume;      // mount point with its trailing "/"
    std::string devicePath;  // the snapshot's directory
    // The set's context ORed with knobs.extraAttributes at DoSnapshotSet.
    LONG attributes = 0;
    VSS_TIMESTAMP created = 0;
};

struct SnapshotSet {
    // Also the folder name below root(), as guidText(id).
    VSS_ID id;
    std::string folder;
    // Holds an exclusive flock for the set's whole life, so lockOrphan in another process fails
    // while this one lives.
    int lockFd = -1;
    std::vector<Snapshot> snapshots;
    // The destructor of Components drops only the sets whose creator is that object.
    const void* creator = nullptr;  // the components object that made it
};

// Process-wide state, under `mutex`.
std::mutex mutex;
// Read by called, supported, freezeContent and DoSnapshotSet; set and replaced by setKnobs.
Knobs knobs;
std::vector<std::string> calls;
std::vector<SnapshotSet> ownSets;

HRESULT called(const std::string& name, const std::string& argument = {}) {
    calls.push_back(argument.empty() ? name : name + "(" + argument + ")");
    const auto it = knobs.failingCalls.find(name);
    return it == knobs.failingCalls.end() ? S_OK : it->second;
}

std::string guidText(const GUID& g) {
    // 38 characters of "{8-4-4-4-12}" uppercase hex plus the terminating zero.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// Accepts only the exact form guidText writes. Because sscanf's %X also takes lowercase digits and
// shorter fields, the parsed GUID is written back and compared with the input. "{0000000a-…}"
// parses, but it is rejected, because guidText gives "{0000000A-…}".
bool parseGuid(const std::string& text, GUID& g) {
    unsigned d1, d2, d3, b[8];
    int end = 0;
    if (text.size() != 38 ||
        std::sscanf(text.c_str(), "{%8X-%4X-%4X-%2X%2X-%2X%2X%2X%2X%2X%2X}%n", &d1, &d2, &d3, &b[0], &b[1], &b[2],
                    &b[3], &b[4], &b[5], &b[6], &b[7], &end) != 11 ||
        end != 38 ||
        guidText(GUID{d1,
                      static_cast<WORD>(d2),
                      static_cast<WORD>(d3),
                      {static_cast<BYTE>(b[0]), static_cast<BYTE>(b[1]), static_cast<BYTE>(b[2]),
                       static_cast<BYTE>(b[3]), static_cast<BYTE>(b[4]), static_cast<BYTE>(b[5]),
                       static_cast<BYTE>(b[6]), static_cast<BYTE>(b[7])}}) != text)
        return false;
    g = GUID{d1, static_cast<WORD>(d2), static_cast<WORD>(d3), {}};
    for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<BYTE>(b[i]);
    return true;
}

std::string root() {
    return snapshotsFolder().toUtf8();
}

// Called by nftw for each entry, children before their folder because of FTW_DEPTH. FTW_DP marks a
// folder whose children are already handled, so it is removed with rmdir and everything else with
// unlink. An entry that has already vanished counts as removed.
int removeEntry(const char* path, const struct stat*, int type, FTW*) {
    return (type == FTW_DP ? rmdir(path) : unlink(path)) == 0 || errno == ENOENT ? 0 : -1;
}

// Removes a tree without following links.
bool removeTree(const std::string& folder) {
    // FTW_PHYS makes a symbolic link get unlinked instead of followed. A missing folder counts as
    // removed.
    return nftw(folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0 || errno == ENOENT;
}

// The mount entry of a volume name (a mount point, its trailing "/" optional).
std::optional<MountEntry> volumeEntry(const std::string& volume) {
    // Trailing slashes are stripped except for a lone "/", since mount points are listed without
    // them: "/home/" is looked up as "/home", and "/" stays "/".
    std::string point = volume;
    while (point.size() > 1 && point.back() == '/') point.pop_back();
    for (MountEntry& e : readMountInfo(mountInfoPath()))
        if (e.mountPoint == point) return std::move(e);
    return std::nullopt;
}

std::string volumeName(const char16_t* text) {
    // A null or empty name stays empty, and any other name ends with one "/": "/home" becomes
    // "/home/". The result is also the key used for knobs.unsupportedVolumes and the duplicate
    // check.
    std::string volume = utf16ToUtf8(text ? std::u16string_view(text) : std::u16string_view());
    if (!volume.empty() && volume.back() != '/') volume += '/';
    return volume;
}

bool supported(const std::string& volume, const MountEntry& entry) {
    return !isNetworkFileSystem(entry.fsType) && !isPseudoFileSystem(entry.fsType) &&
           !knobs.unsupportedVolumes.count(volume);
}

bool writeInfo(const SnapshotSet& set) {
    // Written to "set.info.new" and renamed over set.info, so a reader sees either no description
    // or a complete one. Each line is the snapshot id, attributes, created and volume, separated
    // by tabs.
    const std::string info = set.folder + "/" + kInfoName, temporary = info + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const Snapshot& s : set.snapshots)
            out << guidText(s.id) << '\t' << s.attributes << '\t' << s.created << '\t' << s.volume << '\n';
        if (!out.flush()) return false;
    }
    return rename(temporary.c_str(), info.c_str()) == 0;
}

// The snapshots of a set folder's "set.info"; false when it is not a set.
bool readInfo(const std::string& folder, std::vector<Snapshot>& snapshots) {
    std::ifstream in(folder + "/" + kInfoName);
    if (!in) return false;
    // A single malformed line, or an empty volume, rejects the whole folder. A folder whose
    // description has no lines is not a set either.
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, volume;
        Snapshot s;
        if (!std::getline(fields, id, '\t') || !parseGuid(id, s.id) || !(fields >> s.attributes >> s.created) ||
            fields.get() != '\t' || !std::getline(fields, volume) || volume.empty())
            return false;
        s.volume = volume;
        // The device path is rebuilt from the folder and the id text, which parseGuid has just
        // shown to be in canonical form.
        s.devicePath = folder + "/" + id;
        snapshots.push_back(std::move(s));
    }
    return !snapshots.empty();
}

SnapshotSet* ownSet(const VSS_ID& id) {
    for (SnapshotSet& set : ownSets)
        if (set.id == id) return &set;
    return nullptr;
}

void dropOwnSet(const VSS_ID& id) {
    for (auto it = ownSets.begin(); it != ownSets.end(); ++it) {
        if (it->id != id) continue;
        // The lock is closed only after the tree is gone. Until then no other process can take the
        // lock and treat the set as an orphan while it is being removed.
        removeTree(it->folder);
        if (it->lockFd >= 0) ::close(it->lockFd);
        ownSets.erase(it);
        return;
    }
}

// A set folder of an ended process: its lock can be taken. The descriptor
// holding the lock is returned (-1 when the set is alive or not a set).
int lockOrphan(const std::string& folder) {
    // Without O_CREAT, a folder with no set.lock gives -1. O_NOFOLLOW refuses a lock name that is
    // a symbolic link.
    const int fd = ::open((folder + "/" + kLockName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Finds the own snapshot whose device path is a strict folder prefix of `native`, and gives back
// the rest as `relative`. With devicePath ".../{S}/{A}" and native ".../{S}/{A}/u/a.txt", relative
// becomes "u/a.txt". The device directory itself, with or without a trailing "/", is not matched.
SnapshotSet* ownSetHolding(const std::string& native, std::string& relative, const Snapshot*& snapshot) {
    for (SnapshotSet& set : ownSets)
        for (const Snapshot& s : set.snapshots)
            if (native.size() > s.devicePath.size() + 1 && native.compare(0, s.devicePath.size(), s.devicePath) == 0 &&
                native[s.devicePath.size()] == '/') {
                relative = native.substr(s.devicePath.size() + 1);
                snapshot = &s;
                return &set;
            }
    return nullptr;
}

// Refuses empty, "." and ".." components, so the path cannot leave the device directory or the
// volume. "a//b" has an empty component. The final check catches "" and a trailing "/", which
// getline drops.
bool plainRelative(const std::string& relative) {
    std::istringstream parts(relative);
    for (std::string part; std::getline(parts, part, '/');)
        if (part.empty() || part == "." || part == "..") return false;
    return !relative.empty() && relative.back() != '/';
}

bool makeParents(const std::string& base, const std::string& relative) {
    // Creates every folder of `relative` except the last component, mode 0700, one level at a
    // time: "a/b/c.txt" creates base/a, then base/a/b. Folders that already exist are fine.
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
        const std::string folder = base + "/" + relative.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Copies the whole file from its start; false with errno on a failed call.
bool copyAll(int from, int to, off_t& copied) {
    // Starts `to` empty, so a retry after a changed file leaves no bytes of the earlier copy.
    if (ftruncate(to, 0) != 0) return false;
    char buffer[64 * 1024];
    copied = 0;
    for (;;) {
        // Reads at the absolute offset, so the descriptor's file position plays no part. `copied`
        // ends as the number of bytes read up to end of file.
        const ssize_t n = pread(from, buffer, sizeof buffer, copied);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        // Loops over short writes. EINTR retries the same range.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = pwrite(to, buffer + done, static_cast<size_t>(n - done), copied + done);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return false;
            done += w;
        }
        copied += n;
    }
}

// Whether the first `length` bytes of both files are the same.
bool sameBytes(int one, int other, off_t length) {
    char a[32 * 1024], b[sizeof a];
    for (off_t at = 0; at < length;) {
        // At most 32 KiB at a time. A short read on either side counts as a difference.
        const size_t piece = static_cast<size_t>(std::min<off_t>(sizeof a, length - at));
        if (pread(one, a, piece, at) != static_cast<ssize_t>(piece) ||
            pread(other, b, piece, at) != static_cast<ssize_t>(piece) || std::memcmp(a, b, piece) != 0)
            return false;
        at += static_cast<off_t>(piece);
    }
    return true;
}

// Fills `to` with the content `from` has at one moment: a reflink, or a copy
// during which the file did not change. A store through a shared mapping
// into a page already written moves no time of the file: where another open
// file may write it, the copy must also hold what the file holds after it.
// False with the last error set.
bool freezeContent(int from, int to, const std::string& original) {
    // A reflink shares the source's extents at this instant, so no retry or check is needed. Any
    // failure of it falls back to copying.
    if (!knobs.noReflink && ioctl(to, FICLONE, from) == 0) return true;
    // At least one attempt, even when knobs.freezeAttempts is zero or negative.
    for (int attempt = 0; attempt < std::max(1, knobs.freezeAttempts); ++attempt) {
        // From a state that a write in the same tick could not leave as it
        // is, or the copy could hold two states under one.
        FileState before;
        std::optional<Writers> writers;
        // Caches the writers it finds, so the check after the copy knows whether they were asked
        // before the copy began.
        const auto writersNow = [from, &writers] {
            writers = writersOfDescriptor(from);
            return *writers;
        };
        const bool settled = settledState(before, writersNow, [from](FileState& state) {
            struct stat st {};
            if (fstat(from, &st) != 0) {
                setLastErrorFromErrno(errno);
                return false;
            }
            state = fileStateOf(st);
            return true;
        });
        // A sharing violation from settledState uses up an attempt. Any other error ends the
        // freeze at once.
        if (!settled) {
            if (GetLastError() == ERROR_SHARING_VIOLATION) continue;
            return false;
        }
        // Asked before the copy: a writer that comes later stamps the file.
        if (!writers) writersNow();
        struct stat after {};
        off_t copied = 0;
        if (!copyAll(from, to, copied)) {
            setLastErrorFromErrno(errno);
            return false;
        }
        if (knobs.afterCopy) knobs.afterCopy(original);
        if (fstat(from, &after) != 0) {
            setLastErrorFromErrno(errno);
            return false;
        }
        // The copy counts only when the state after the copy matches the one before and the byte
        // count equals the final size. When writers were found, or when none could be ruled out,
        // the bytes must also compare equal.
        if (before == fileStateOf(after) && copied == after.st_size &&
            (writers == Writers::None || sameBytes(from, to, copied)))
            return true;
    }
    // The file kept changing: no consistent content can be had now.
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
}

bool freeze(const std::string& original, const std::string& deviceDirectory, const std::string& relative,
            const std::string& target) {
    // O_NONBLOCK keeps a FIFO from holding up the open. The regular-file check below then refuses
    // it.
    const int from = ::open(original.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (from < 0) {
        setLastErrorForPath(errno, original);
        return false;
    }
    struct stat st {};
    if (fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(from);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // mkostemp replaces the six X's with a unique suffix beside the target. The target appears
    // only through the rename below, so prepareOpen's lstat never sees a half-written file.
    std::string temporary = target + ".freeze-XXXXXX";
    const int to = makeParents(deviceDirectory, relative) ? mkostemp(temporary.data(), O_CLOEXEC) : -1;
    if (to < 0) {
        setLastErrorFromErrno(errno);
        ::close(from);
        return false;
    }
    bool frozen = freezeContent(from, to, original);
    // Taken before the closes and the rename, so a failed freeze reports its own error. When there
    // is none, the failure is reported as ERROR_IO_DEVICE.
    const DWORD error = GetLastError();
    if (frozen) {
        // The frozen copy gets the access and modification times the original had when it was
        // opened.
        const timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(to, times);
    }
    ::close(from);
    frozen = ::close(to) == 0 && frozen && rename(temporary.c_str(), target.c_str()) == 0;
    if (!frozen) {
        unlink(temporary.c_str());
        SetLastError(error != ERROR_SUCCESS ? error : ERROR_IO_DEVICE);
    }
    return frozen;
}

// DoSnapshotSet has already finished by the time this exists, so Wait only logs the call.
// QueryStatus reports the knobs.asyncStatus captured at creation.
class Async final : public platform::com::ComImpl<IVssAsync> {
public:
    explicit Async(HRESULT status) : ComImpl(platform::com::Threading::Free), status_(status) {}
    HRESULT Wait(DWORD milliseconds) override {
        std::lock_guard lock(mutex);
        return called("Wait", std::to_string(milliseconds));
    }
    HRESULT QueryStatus(HRESULT* status, INT*) override {
        std::lock_guard lock(mutex);
        const HRESULT hr = called("QueryStatus");
        if (FAILED(hr)) return hr;
        if (!status) return E_POINTER;
        *status = status_;
        return S_OK;
    }

private:
    HRESULT status_;
};

class Enumerator final : public platform::com::ComImpl<IVssEnumObject> {
public:
    explicit Enumerator(std::vector<VSS_OBJECT_PROP> objects)
        : ComImpl(platform::com::Threading::Free), objects_(std::move(objects)) {}
    // Hands out the next objects in order. With 3 objects, Next(2) fetches 2 and returns S_OK, and
    // the following Next(2) fetches 1 and returns S_FALSE. It uses its own mutex_, not the
    // process-wide one.
    HRESULT Next(ULONG count, VSS_OBJECT_PROP* objects, ULONG* fetched) override {
        if (!objects || !fetched) return E_POINTER;
        ULONG n = 0;
        std::lock_guard lock(mutex_);
        while (n < count && next_ < objects_.size()) objects[n++] = objects_[next_++];
        *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }

private:
    std::mutex mutex_;
    std::vector<VSS_OBJECT_PROP> objects_;
    size_t next_ = 0;
};

// Builds the properties one snapshot reports. count is the number of snapshots in its set, and the
// status depends on the edition.
VSS_SNAPSHOT_PROP propertiesOf(const VSS_ID& setId, size_t count, const Snapshot& s, bool xpEdition) {
    VSS_SNAPSHOT_PROP p;
    p.m_SnapshotId = s.id;
    p.m_SnapshotSetId = setId;
    p.m_lSnapshotsCount = static_cast<LONG>(count);
    p.m_pwszSnapshotDeviceObject = CString::fromUtf8(s.devicePath);
    p.m_pwszOriginalVolumeName = CString::fromUtf8(s.volume);
    p.m_lSnapshotAttributes = s.attributes;
    p.m_tsCreationTimestamp = s.created;
    p.m_eStatus = xpEdition ? VSS_SS_CREATED_XP : VSS_SS_CREATED;
    return p;
}

// The XP edition has no interface id: callers reach it by dynamic_cast.
class Components final : public IVssBackupComponents, public IVssBackupComponentsXP, public platform::com::ComObject {
public:
    explicit Components(bool xpEdition) : ComObject(platform::com::Threading::Free), xpEdition_(xpEdition) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Answers only IUnknown and IVssBackupComponents.
        if (iid != IID_IUnknown && iid != platform::com::iidOf<IVssBackupComponents>()) return E_NOINTERFACE;
        *object = static_cast<IVssBackupComponents*>(this);
        addReference();
        return S_OK;
    }
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }

    HRESULT InitializeForBackup(const char16_t*) override {
        std::lock_guard lock(mutex);
        const HRESULT hr = called("InitializeForBackup");
        if (SUCCEEDED(hr)) initialized_ = true;
        return hr;
    }

    // Logs first, then refuses on the XP edition. The context can change only between
    // InitializeForBackup and StartSnapshotSet, and only to the two backup contexts.
    HRESULT SetContext(LONG context) override {
        std::lock_guard lock(mutex);
        const HRESULT hr = called("SetContext", std::to_string(context));
        if (FAILED(hr)) return hr;
        if (xpEdition_) return E_NOTIMPL;
        if (!initialized_ || pending_) return VSS_E_BAD_STATE;
        if (context != VSS_CTX_BACKUP && context != VSS_CTX_FILE_SHARE_BACKUP) return E_INVALIDARG;
        context_ = context;
        return S_OK;
    }

    // Opens a pending set with a fresh id. Only one set can be pending per object.
    HRESULT StartSnapshotSet(VSS_ID* setId) override {
        std::lock_guard lock(mutex);
        const HRESULT hr = called("StartSnapshotSet");
        if (FAILED(hr)) return hr;
        if (!setId) return E_POINTER;
        if (!initialized_) return VSS_E_BAD_STATE;
        if (pending_) return VSS_E_SNAPSHOT_SET_IN_PROGRESS;
        if (FAILED(CoCreateGuid(&pendingId_))) return E_FAIL;
        pending_ = true;
        pendingSnapshots_.clear();
        *setId = pendingId_;
        return S_OK;
    }

    HRESULT IsVolumeSupported(VSS_ID providerId, const char16_t* volumeText, BOOL* result) override {
        std::lock_guard lock(mutex);
        const std::string volume = volumeName(volumeText);
        const HRESULT hr = called("IsVolumeSupported", volume);
        if (FAILED(hr)) return hr;
        if (!result) return E_POINTER;
        // Only the default provider, GUID_NULL, is known.
        if (providerId != GUID_NULL) return VSS_E_OBJECT_NOT_FOUND;
        if (!initialized_) return VSS_E_BAD_STATE;
        const auto entry = volumeEntry(volume);
        if (!entry) return VSS_E_OBJECT_NOT_FOUND;
        *result = supported(volume, *entry) ? TRUE : FALSE;
        return S_OK;
    }

    HRESULT AddToSnapshotSet(const char16_t* volumeText, VSS_ID providerId, VSS_ID* snapshotId) override {
        std::lock_guard lock(mutex);
        const std::string volume = volumeName(volumeText);
        const HRESULT hr = called("AddToSnapshotSet", volume);
        if (FAILED(hr)) return hr;
        if (!snapshotId) return E_POINTER;
        if (!pending_) return VSS_E_BAD_STATE;
        if (providerId != GUID_NULL) return VSS_E_OBJECT_NOT_FOUND;
        const auto entry = volumeEntry(volume);
        if (!entry) return VSS_E_OBJECT_NOT_FOUND;
        if (!supported(volume, *entry)) return VSS_E_VOLUME_NOT_SUPPORTED;
        // Each volume can be added to a pending set only once.
        for (const Snapshot& s : pendingSnapshots_)
            if (s.volume == volume) return VSS_E_OBJECT_ALREADY_EXISTS;
        if (pendingSnapshots_.size() >= kMaxVolumesPerSet) return VSS_E_MAXIMUM_NUMBER_OF_VOLUMES_REACHED;
        Snapshot s;
        if (FAILED(CoCreateGuid(&s.id))) return E_FAIL;
        s.volume = volume;
        pendingSnapshots_.push_back(s);
        *snapshotId = s.id;
        return S_OK;
    }

    HRESULT DoSnapshotSet(IVssAsync** async) override {
        std::lock_guard lock(mutex);
        const HRESULT hr = called("DoSnapshotSet");
        if (FAILED(hr)) return hr;
        if (!async) return E_POINTER;
        // pending_ is cleared before any step that can fail, so a failed DoSnapshotSet still ends
        // the pending set. A new StartSnapshotSet is needed after it.
        if (!pending_ || pendingSnapshots_.empty()) return VSS_E_BAD_STATE;
        pending_ = false;
        SnapshotSet set;
        set.id = pendingId_;
        set.creator = this;
        set.folder = root() + "/" + guidText(set.id);
        if (!folders::ensurePrivateFolder(snapshotsFolder()) || mkdir(set.folder.c_str(), 0700) != 0)
            return E_ACCESSDENIED;
        // O_EXCL creates the lock file only if it does not exist. The flock is then held for as
        // long as lockFd stays open.
        set.lockFd = ::open((set.folder + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        bool made = set.lockFd >= 0 && flock(set.lockFd, LOCK_EX | LOCK_NB) == 0;
        FILETIME time;
        GetSystemTimeAsFileTime(&time);
        // Every snapshot of the set gets this same creation time.
        const auto now = static_cast<VSS_TIMESTAMP>(fileTimeToTicks(time));
        for (Snapshot& s : pendingSnapshots_) {
            s.devicePath = set.folder + "/" + guidText(s.id);
            s.attributes = context_ | knobs.extraAttributes;
            s.created = now;
            // Once any step fails, `made` stays false and no more folders are created. The whole
            // tree is removed below.
            made = made && mkdir(s.devicePath.c_str(), 0700) == 0;
            set.snapshots.push_back(s);
        }
        // The description comes last: a folder without it is not a set yet.
        made = made && writeInfo(set);
        if (!made) {
            removeTree(set.folder);
            if (set.lockFd >= 0) ::close(set.lockFd);
            return E_FAIL;
        }
        ownSets.push_back(std::move(set));
        pendingSnapshots_.clear();
        *async = new Async(knobs.asyncStatus);
        return S_OK;
    }

    HRESULT GetSnapshotProperties(VSS_ID snapshotId, VSS_SNAPSHOT_PROP* properties) override {
        std::lock_guard lock(mutex);
        const HRESULT hr = called("GetSnapshotProperties");
        if (FAILED(hr)) return hr;
        if (!properties) return E_POINTER;
        // Searches the sets of every Components object in this process, not only this one's.
        for (const SnapshotSet& set : ownSets)
            for (const Snapshot& s : set.snapshots)
                if (s.id == snapshotId) {
                    *properties = propertiesOf(set.id, set.snapshots.size(), s, xpEdition_);
                    return S_OK;
                }
        return VSS_E_OBJECT_NOT_FOUND;
    }

    HRESULT DeleteSnapshots(VSS_ID sourceId, VSS_OBJECT_TYPE type, BOOL, LONG* deleted, VSS_ID* nondeleted) override {
        std::lock_guard lock(mutex);
        const HRESULT hr = called("DeleteSnapshots", guidText(sourceId));
        if (FAILED(hr)) return hr;
        if (!deleted || !nondeleted) return E_POINTER;
        *deleted = 0;
        *nondeleted = GUID_NULL;
        // Only whole sets can be deleted.
        if (type != VSS_OBJECT_SNAPSHOT_SET) return E_INVALIDARG;
        // Own sets are dropped whichever object in this process made them.
        if (const SnapshotSet* set = ownSet(sourceId)) {
            *deleted = static_cast<LONG>(set->snapshots.size());
            dropOwnSet(sourceId);
            return S_OK;
        }
        const std::string folder = root() + "/" + guidText(sourceId);
        std::vector<Snapshot> snapshots;
        if (!readInfo(folder, snapshots)) return VSS_E_OBJECT_NOT_FOUND;
        // The lock stays held while the tree is removed. That stops another process from working
        // on the same orphan at the same time.
        const int lockFd = lockOrphan(folder);
        if (lockFd < 0) {
            // Alive in another process: not ours to delete.
            *nondeleted = snapshots.front().id;
            return E_ACCESSDENIED;
        }
        const bool removed = removeTree(folder);
        ::close(lockFd);
        if (!removed) return E_FAIL;
        *deleted = static_cast<LONG>(snapshots.size());
        return S_OK;
    }

    HRESULT Query(VSS_ID queriedId, VSS_OBJECT_TYPE queriedType, VSS_OBJECT_TYPE returnedType,
                  IVssEnumObject** enumerator) override {
        std::lock_guard lock(mutex);
        const HRESULT hr = called("Query");
        if (FAILED(hr)) return hr;
        if (!enumerator) return E_POINTER;
        // Only the query for all snapshots is supported: null id, no object type, snapshots
        // returned.
        if (queriedId != GUID_NULL || queriedType != VSS_OBJECT_NONE || returnedType != VSS_OBJECT_SNAPSHOT)
            return E_INVALIDARG;
        std::vector<VSS_OBJECT_PROP> objects;
        auto add = [&](const VSS_ID& setId, const std::vector<Snapshot>& snapshots) {
            for (const Snapshot& s : snapshots) {
                VSS_OBJECT_PROP object;
                object.Type = VSS_OBJECT_SNAPSHOT;
                object.Obj.Snap = propertiesOf(setId, snapshots.size(), s, xpEdition_);
                objects.push_back(std::move(object));
            }
        };
        for (const SnapshotSet& set : ownSets) add(set.id, set.snapshots);
        for (const std::string& name : setFolderNames()) {
            VSS_ID id;
            std::vector<Snapshot> snapshots;
            const std::string folder = root() + "/" + name;
            // Orphans are folders with canonical GUID names that are not own sets, that hold a
            // readable description, and whose lock is free. The lock is released right after the
            // check.
            if (!parseGuid(name, id) || ownSet(id) || !readInfo(folder, snapshots)) continue;
            const int lockFd = lockOrphan(folder);
            if (lockFd < 0) continue;
            ::close(lockFd);
            add(id, snapshots);
        }
        *enumerator = new Enumerator(std::move(objects));
        return S_OK;
    }

private:
    ~Components() override {
        // Non-persistent snapshots go with the object that made them.
        std::lock_guard lock(mutex);
        // The ids are collected first, because dropOwnSet erases from ownSets while it would
        // otherwise be iterated.
        std::vector<VSS_ID> made;
        for (const SnapshotSet& set : ownSets)
            if (set.creator == this) made.push_back(set.id);
        for (const VSS_ID& id : made) dropOwnSet(id);
    }

    // Every entry that starts with "{" is a candidate; Query checks each one further. A missing
    // snapshots folder gives no names.
    static std::vector<std::string> setFolderNames() {
        std::vector<std::string> names;
        DIR* dir = opendir(root().c_str());
        if (!dir) return names;
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] == '{') names.emplace_back(entry->d_name);
        closedir(dir);
        return names;
    }

    const bool xpEdition_;
    bool initialized_ = false;
    // The attributes of snapshots made without a SetContext call.
    LONG context_ = VSS_CTX_BACKUP;
    bool pending_ = false;
    VSS_ID pendingId_;
    std::vector<Snapshot> pendingSnapshots_;
};

}  // namespace

void setKnobs(const Knobs& changed) {
    std::lock_guard lock(mutex);
    knobs = changed;
}

void resetKnobs() {
    setKnobs(Knobs{});
}

std::vector<std::string> callLog() {
    std::lock_guard lock(mutex);
    return calls;
}

void clearCallLog() {
    std::lock_guard lock(mutex);
    calls.clear();
}

CString snapshotsFolder() {
    return folders::appCache() + u"/Snapshots";
}

// Returns at once when this process has no sets. Paths outside every device directory pass through
// unchanged.
bool prepareOpen(const std::string& native, bool writing) {
    std::lock_guard lock(mutex);
    if (ownSets.empty()) return true;
    std::string relative;
    const Snapshot* snapshot = nullptr;
    if (!ownSetHolding(native, relative, snapshot)) return true;
    if (writing) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (!plainRelative(relative)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    struct stat st {};
    // An existing entry means the file was already frozen, or a folder was created for a deeper
    // file. It is opened as it is.
    if (lstat(native.c_str(), &st) == 0) return true;  // frozen before (or a folder made for one)
    // The original is the volume joined with the relative path: volume "/home/" and relative
    // "u/a.txt" give "/home/u/a.txt".
    return freeze(snapshot->volume + relative, snapshot->devicePath, relative, native);
}

}  // namespace platform::snapshots

HRESULT CreateVssBackupComponents(IVssBackupComponents** backupComponents) {
    using namespace platform::snapshots;
    std::lock_guard lock(mutex);
    const HRESULT hr = called("CreateVssBackupComponents");
    if (FAILED(hr)) return hr;
    if (!backupComponents) return E_POINTER;
    // Windows XP and older give the XP edition of the interface.
    const platform::OsProfile profile = platform::osProfile();
    // Version 5.1 and below gives the XP edition, and 5.2 and above do not.
    const bool xpEdition = profile.major < 5 || (profile.major == 5 && profile.minor < 2);
    *backupComponents = new Components(xpEdition);
    return S_OK;
}
