/*
 * Gives rename, hard-link and flush calls Windows-style signatures on top of Linux system calls.
 * File-data and file-system flushes first pass flushAllowed, which checks a process-wide test hook
 * guarded by a mutex; folder syncs do not pass it. Failures are turned into the last error. File
 * systems are also classed by their statfs type, so callers can tell where a file-system flush may
 * not be enough.
 */
#include "platform/files/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <string>

#include "platform/errors/Faults.h"
#include "platform/errors/LastError.h"
#include "platform/files/DescriptorCalls.h"
#include "platform/files/FileApi.h"

namespace {

// The folder part of a path: "/a/b" gives "/a", while "/a" and a path with no slash give "/".
std::string folderOf(const std::string& native) {
    const size_t slash = native.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : native.substr(0, slash);
}

// Flushes what `fd` names and closes it. A file system that cannot flush it
// (a folder on some, a special file) counts as done.
bool flushAndClose(int fd) {
    int result;
    // Retries only on EINTR. errno is saved before close, because close may overwrite it.
    do result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    const int err = errno;
    ::close(fd);
    // EINVAL means this kind of file cannot be flushed, so it counts as success.
    if (result != 0 && err != EINVAL) {
        platform::setLastErrorFromErrno(err);
        return false;
    }
    return true;
}

struct FlushHook {
    std::mutex lock;
    std::function<bool(const CString&)> call;
};

FlushHook& flushHook() {
    static FlushHook instance;
    return instance;
}

// False, with the error a failing disk gives, when the test hook refuses
// the flush.
bool flushAllowed(const CString& path) {
    // The hook is copied under the lock and called outside it. A hook may then call setFlushHook
    // without deadlocking, and concurrent flushes do not queue behind it.
    std::function<bool(const CString&)> call;
    {
        std::lock_guard guard(flushHook().lock);
        call = flushHook().call;
    }
    if (!call || call(path)) return true;
    SetLastError(ERROR_IO_DEVICE);
    return false;
}

bool syncFolder(const std::string& folder) {
    // O_DIRECTORY makes a path that is not a folder fail at open.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        platform::setLastErrorFromErrno(errno);
        return false;
    }
    return flushAndClose(fd);
}

}  // namespace

BOOL MoveFileExW(LPCWSTR source, LPCWSTR target, DWORD flags) {
    if (platform::faults::failsCall("MoveFileExW")) return FALSE;
    std::string from, to;
    if (!platform::nativePath(source, from) || !platform::nativePath(target, to)) return FALSE;
    // Without MOVEFILE_REPLACE_EXISTING, RENAME_NOREPLACE makes the kernel refuse an existing
    // target within the same atomic rename, so no separate existence check is needed.
    const unsigned renameFlags = (flags & MOVEFILE_REPLACE_EXISTING) ? 0 : RENAME_NOREPLACE;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), renameFlags) != 0) {
        // ENOENT is reported against the source path.
        if (errno == ENOENT) platform::setLastErrorForPath(ENOENT, from);
        else platform::setLastErrorFromErrno(errno);
        return FALSE;
    }
    // The rename is durable only once the target's folder is flushed. If that flush fails, the
    // rename has still happened, yet FALSE is returned.
    if ((flags & MOVEFILE_WRITE_THROUGH) && !syncFolder(folderOf(to))) return FALSE;
    return TRUE;
}

BOOL CreateHardLinkW(LPCWSTR newName, LPCWSTR existing, LPSECURITY_ATTRIBUTES) {
    std::string from, to;
    if (!platform::nativePath(existing, from) || !platform::nativePath(newName, to)) return FALSE;
    if (::link(from.c_str(), to.c_str()) != 0) {
        // EPERM from link becomes ERROR_NOT_SUPPORTED, for file systems without hard links.
        if (errno == ENOENT) platform::setLastErrorForPath(ENOENT, from);
        else if (errno == EPERM) SetLastError(ERROR_NOT_SUPPORTED);
        else platform::setLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

namespace platform {

bool flushFile(const CString& path) {
    std::string native;
    return nativePath(path.GetString(), native) && flushFileAt(AT_FDCWD, native.c_str(), path);
}

bool flushFileAt(int folder, const char* name, const CString& path) {
    if (!flushAllowed(path)) return false;
    // O_NOFOLLOW refuses a symbolic link in the last component instead of flushing its target. A
    // read-only descriptor is enough for fsync.
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        std::string native;
        if (nativePath(path.GetString(), native)) setLastErrorForPath(errno, native);
        return false;
    }
    return flushAndClose(fd);
}

bool syncFolderOf(const CString& path) {
    std::string native;
    return nativePath(path.GetString(), native) && syncFolder(folderOf(native));
}

bool syncFileSystemOf(const CString& path) {
    std::string native;
    if (!nativePath(path.GetString(), native) || !flushAllowed(path)) return false;
    // O_NONBLOCK keeps the open of a FIFO or device from waiting. The descriptor serves only to
    // name the file system for syncfs.
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        setLastErrorFromErrno(errno);
        return false;
    }
    const bool synced = ::syncfs(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!synced) setLastErrorFromErrno(err);
    return synced;
}

bool syncFileSystemAt(int fd, const CString& path) {
    if (!flushAllowed(path)) return false;
    if (::syncfs(fd) == 0) return true;
    setLastErrorFromErrno(errno);
    return false;
}

}  // namespace platform

namespace platform {

namespace {

bool isRemote(const struct statfs& info) {
    // NFS, SMB, CIFS, SMB2, FUSE, Coda, AFS, Ceph, 9P.
    static constexpr std::array<unsigned long, 9> kRemote = {0x6969,     0x517B,     0xFF534D42, 0xFE534D42, 0x65735546,
                                                             0x73757245, 0x5346414F, 0x00C36400, 0x01021997};
    // Compares the statfs type against the listed magic numbers.
    return std::find(kRemote.begin(), kRemote.end(), static_cast<unsigned long>(info.f_type)) != kRemote.end();
}

}  // namespace

bool isNetworkFileSystem(const CString& path) {
    std::string native;
    struct statfs info {};
    // A path that cannot be converted or statfs'd counts as remote, the cautious answer.
    return !nativePath(path.GetString(), native) || ::statfs(native.c_str(), &info) != 0 || isRemote(info);
}

bool isNetworkFileSystemAt(int fd) {
    struct statfs info {};
    return ::fstatfs(fd, &info) != 0 || isRemote(info);
}

}  // namespace platform

namespace platform {

void setFlushHook(std::function<bool(const CString& path)> hook) {
    std::lock_guard guard(flushHook().lock);
    flushHook().call = std::move(hook);
}

bool syncFileSystemsOf(const std::vector<CString>& paths, CString& failed) {
    // Devices already synced, so paths on one file system cost one syncfs: paths on devices A, A
    // and B give two calls.
    std::vector<dev_t> synced;
    for (const CString& path : paths) {
        std::string native;
        struct stat info {};
        // Paths that cannot be converted or stat'ed are skipped rather than failing the batch.
        if (!nativePath(path.GetString(), native) || ::stat(native.c_str(), &info) != 0) continue;
        if (std::find(synced.begin(), synced.end(), info.st_dev) != synced.end()) continue;
        synced.push_back(info.st_dev);
        if (!syncFileSystemOf(path)) {
            failed = path;
            return false;
        }
    }
    return true;
}

}  // namespace platform
