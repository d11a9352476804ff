/*
 * Implements the Win32 file calls over POSIX descriptors. Each open file becomes a FileObject
 * registered as a handle; every call looks the object up by handle, works on its descriptor and
 * turns errno into the last error. Share modes are held as markers on a readable descriptor (a
 * second open for write-only handles), and byte-range locks go through RangeLocks on that same
 * descriptor. Windows attribute bits with no Linux meaning live in one byte of an extended
 * attribute, while read-only, hidden, folder and device are derived from mode, name and file type.
 * The file position is tracked in the object, so ReadFile, WriteFile, SetFilePointerEx and
 * SetEndOfFile all read or move that copy.
 */
#include "platform/files/FileApi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "platform/devices/DeviceIo.h"
#include "platform/devices/SnapshotService.h"
#include "platform/errors/Faults.h"
#include "platform/errors/LastError.h"
#include "platform/files/ByteRangeLocks.h"
#include "platform/files/DescriptorCalls.h"
#include "platform/files/FileStat.h"
#include "platform/files/FileState.h"
#include "platform/files/ShareModes.h"
#include "platform/text/Utf.h"
#include "platform/time/FileTime.h"

namespace platform {
namespace {

// The extended attribute holding the stored attribute byte. storedAttributes reads it;
// setNewFileAttributes, SetFileAttributesW and setFolderAttributes write or remove it.
constexpr const char* kAttribXattr = "user.brimvel.attrib";
// Bits that have a meaning of their own on Linux and are never stored.
constexpr DWORD kDerivedBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY |
                               FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_NORMAL;

// The handle object of an open file or folder. It owns the data descriptor, the optional marker
// descriptor, the path to unlink when the handle is closed, the range locks and the tracked
// position.
class FileObject : public WaitableObject {
public:
    // `markerFd` is a second descriptor of a write-only open that holds its
    // share markers (they need one open for reading), or -1.
    FileObject(int fd, int markerFd, std::string deleteOnClose)
        : fd(fd), markerFd_(markerFd), deleteOnClose_(std::move(deleteOnClose)) {}
    // Every read and write here is synchronous, so no I/O is ever pending and
    // a file is signalled, like a file opened without overlapped I/O on Windows.
    DWORD wait(DWORD) override { return WAIT_OBJECT_0; }
    // Closes only what release left open: release sets both descriptors to -1, so a released
    // object closes nothing twice.
    ~FileObject() override {
        if (fd >= 0) ::close(fd);
        if (markerFd_ >= 0) ::close(markerFd_);
    }
    // Closes the handle and reports the result. EINTR from close counts as success. The
    // delete-on-close unlink runs after both descriptors are closed, and its own failure is not
    // reported.
    bool release() override {
        const int err = ::close(fd) == 0 || errno == EINTR ? 0 : errno;
        fd = -1;
        if (markerFd_ >= 0) ::close(markerFd_);
        markerFd_ = -1;
        if (!deleteOnClose_.empty()) unlink(deleteOnClose_.c_str());
        if (err) setLastErrorFromErrno(err);
        return err == 0;
    }
    // The descriptor whose open file description holds the byte-range locks.
    int lockFd() const { return markerFd_ >= 0 ? markerFd_ : fd; }
    // Where the next ReadFile or WriteFile starts: kept here, since only the
    // calls of this file move the descriptor's offset, and asking the kernel
    // would cost a call per read or write.
    uint64_t position() const { return position_.load(std::memory_order_relaxed); }
    void setPosition(uint64_t at) { position_.store(at, std::memory_order_relaxed); }

    // -1 once release has run.
    int fd;
    RangeLocks locks;
    // False for a private file (createPrivateFile): no other open can hold a
    // lock on it, so reads and writes do not look for one.
    bool checksLocks = true;

private:
    // -1 when fd itself is readable and holds the markers, or when no second open could be made.
    int markerFd_;
    // Empty when the file is kept at close.
    std::string deleteOnClose_;
    // Atomic because one handle may be used from several threads.
    std::atomic<uint64_t> position_{0};
};

// Null for any handle whose object is not a FileObject.
std::shared_ptr<FileObject> fileOf(HANDLE handle) { return handleObjectAs<FileObject>(handle); }

// The file behind a handle that is to be read or written.
std::shared_ptr<FileObject> dataFileOf(HANDLE handle) {
    auto object = fileOf(handle);
    // A volume handle is not a FileObject; reading or writing it through these calls fails with
    // ERROR_INVALID_FUNCTION.
    if (!object && isVolumeHandle(handle)) SetLastError(ERROR_INVALID_FUNCTION);
    return object;
}

FILETIME fromStatx(const statx_timestamp& t) { return fileTimeFromTimespec(timespec{t.tv_sec, t.tv_nsec}); }

DWORD storedAttributes(int fd, const std::string& native) {
    unsigned char byte = 0;
    // With a descriptor, the attribute is read from it. Otherwise it is read by path without
    // following a last link.
    const ssize_t n = fd >= 0 ? fgetxattr(fd, kAttribXattr, &byte, 1) : lgetxattr(native.c_str(), kAttribXattr, &byte, 1);
    // Any read other than exactly one byte gives 0. The derived bits are masked out, so a stored
    // byte cannot claim read-only or folder: a stored 0x21 yields 0x20.
    return n == 1 ? (byte & ~kDerivedBits & 0xFF) : 0;
}

// Builds the Windows view of a stat. A link reads as a reparse point only, a folder or regular
// file takes its bits from mode and xattr, and anything else is a device. NORMAL is set only when
// no other bit is.
void fillStat(const struct statx& st, int fd, const std::string& native, FileStat& out) {
    const mode_t mode = st.stx_mode;
    const size_t slash = native.find_last_of('/');
    // Hidden means the last component starts with a dot. "/a/.cfg" has its slash at 2 and '.' at
    // 3, so it is hidden; "/a/b/" ends at the slash and is not. An empty native (a descriptor
    // stat) has no slash and is never hidden.
    const bool dotName = slash != std::string::npos && native.size() > slash + 1 && native[slash + 1] == '.';
    DWORD attributes = 0;
    if (S_ISLNK(mode)) {
        attributes = FILE_ATTRIBUTE_REPARSE_POINT;
    } else if (S_ISDIR(mode) || S_ISREG(mode)) {
        attributes = S_ISDIR(mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
        // Read-only means no write bit for anyone: 0444 gives READONLY, 0644 does not.
        if ((mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
        attributes |= storedAttributes(fd, native);
    } else {
        attributes = FILE_ATTRIBUTE_DEVICE;
    }
    if (dotName) attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    out.attributes = attributes;
    out.lastAccess = fromStatx(st.stx_atime);
    out.lastWrite = fromStatx(st.stx_mtime);
    // The kernel may leave the birth time unfilled, which stx_mask tells; creation then falls back
    // to the last write time.
    out.creation = (st.stx_mask & STATX_BTIME) ? fromStatx(st.stx_btime) : out.lastWrite;
    out.mode = mode;
    // Folders, links and devices report size 0.
    out.size = S_ISREG(mode) ? st.stx_size : 0;
}

constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;

bool isOpenForWrite(DWORD access) {
    // GENERIC_ALL counts as writing here and as reading in isOpenForRead.
    return access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
}
bool isOpenForRead(DWORD access) { return access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA); }

// Retries only on EINTR; errno from the last attempt is left for the caller.
int openRetrying(const char* path, int flags, mode_t mode) {
    int fd;
    do fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens per the disposition; `existed` tells whether an existing file was
// opened where the disposition would have created one. Truncation is left to
// the caller (`truncate`), after the share modes allowed the open.
int openByDisposition(const std::string& native, int flags, DWORD disposition, bool& existed, bool& truncate) {
    // Mode given to open, narrowed by the process umask.
    constexpr mode_t kNewFileMode = 0664;
    existed = false;
    truncate = false;
    switch (disposition) {
        case CREATE_NEW:
            return openRetrying(native.c_str(), flags | O_CREAT | O_EXCL, kNewFileMode);
        case CREATE_ALWAYS:
        case OPEN_ALWAYS: {
            // The exclusive try tells exactly whether the file existed. An EEXIST means it did,
            // and the second open then runs without O_CREAT.
            const int fd = openRetrying(native.c_str(), flags | O_CREAT | O_EXCL, kNewFileMode);
            if (fd >= 0 || errno != EEXIST) return fd;
            existed = true;
            // Only CREATE_ALWAYS empties a found file; OPEN_ALWAYS keeps its content.
            truncate = disposition == CREATE_ALWAYS;
            return openRetrying(native.c_str(), flags, 0);
        }
        case OPEN_EXISTING:
            return openRetrying(native.c_str(), flags, 0);
        case TRUNCATE_EXISTING:
            truncate = true;
            return openRetrying(native.c_str(), flags, 0);
        default:
            // An unknown disposition fails as EINVAL before anything is opened.
            errno = EINVAL;
            return -1;
    }
}

// "/a/b" gives "/a", "/a" gives "/", and a name without any slash also gives "/".
std::string parentOf(const std::string& native) {
    const size_t slash = native.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : native.substr(0, slash);
}

// A descriptor open for reading that can hold the share markers of `fd`: fd
// itself when it reads, else a second open of the same file (-1 when the file
// cannot be read, which leaves that open without share modes).
int markerDescriptorFor(int fd, bool reads) {
    if (reads) return fd;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // Reopening through /proc/self/fd makes a new open of the same file with read access. It fails
    // when the caller may not read the file.
    return openRetrying(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
}

// Whether an open of the regular file `name` in the folder open at `folder`
// (AT_FDCWD for a path) keeps it from being deleted or renamed; false with
// nothing set when the file cannot be looked at.
bool deleteDeniedFor(int folder, const char* name) {
    int fd;
    // O_NOFOLLOW makes a link fail to open, so links are never checked. O_NONBLOCK keeps the open
    // of a FIFO from blocking.
    do fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st {};
    // Only regular files carry share markers, so only they can deny deletion.
    const bool denied = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && deleteIsDenied(fd);
    ::close(fd);
    if (denied) SetLastError(ERROR_SHARING_VIOLATION);
    return denied;
}

}  // namespace

bool statEntry(int dirFd, const char* name, const std::string& native, FileStat& out) {
    struct statx st {};
    // A last link is not followed, so it reads as a reparse point; native serves only for the
    // hidden test.
    if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW, kStatxMask, &st) != 0) return false;
    fillStat(st, -1, native, out);
    return true;
}

bool statDescriptor(int fd, FileStat& out) {
    struct statx st {};
    // An empty path with AT_EMPTY_PATH stats the descriptor itself; the attribute byte is then
    // read through fd.
    if (statx(fd, "", AT_EMPTY_PATH, kStatxMask, &st) != 0) return false;
    fillStat(st, fd, std::string(), out);
    return true;
}

bool isFileHandle(HANDLE handle) { return handleObjectAs<FileObject>(handle) != nullptr; }

bool nativePath(const char16_t* path, std::string& native) {
    // A null path is treated as empty.
    const std::u16string_view text(path ? path : u"");
    // Only absolute POSIX paths are accepted, converted from UTF-16 to UTF-8.
    if (!text.empty() && text[0] == u'/') {
        native = utf16ToUtf8(text);
        return true;
    }
    // A UNC "\\" prefix gives ERROR_BAD_NETPATH; drive letters, relative paths and empty text give
    // ERROR_PATH_NOT_FOUND.
    SetLastError(text.substr(0, 2) == u"\\\\" ? ERROR_BAD_NETPATH : ERROR_PATH_NOT_FOUND);
    return false;
}

DWORD setLastErrorForPath(int err, const std::string& native) {
    // Splits ENOENT as Windows does. For "/x/y/z" with "/x/y" missing or not a folder the error is
    // ERROR_PATH_NOT_FOUND; otherwise the ordinary errno mapping applies.
    if (err == ENOENT) {
        struct stat st {};
        if (stat(parentOf(native).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return ERROR_PATH_NOT_FOUND;
        }
    }
    return setLastErrorFromErrno(err);
}

// Positioned read that neither uses nor moves the tracked position and checks no range locks. It
// loops until count bytes are read or the end of the file. `read` also holds what arrived before
// an error.
bool readAt(HANDLE file, uint64_t offset, void* buffer, size_t count, size_t& read) {
    read = 0;
    const auto object = fileOf(file);
    if (!object) return false;
    while (read < count) {
        const ssize_t n = pread(object->fd, static_cast<char*>(buffer) + read, count - read,
                                static_cast<off_t>(offset + read));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            setLastErrorFromErrno(errno);
            return false;
        }
        if (n == 0) break;
        read += static_cast<size_t>(n);
    }
    return true;
}

bool allocateSpace(HANDLE file, uint64_t offset, uint64_t length) {
    const auto object = fileOf(file);
    if (!object) return false;
    // Nothing to reserve; posix_fallocate is not called with a zero length.
    if (length == 0) return true;
    int err;
    // posix_fallocate returns its error instead of setting errno, so the returned value is retried
    // and reported.
    do err = posix_fallocate(object->fd, static_cast<off_t>(offset), static_cast<off_t>(length));
    while (err == EINTR);
    if (err != 0) {
        setLastErrorFromErrno(err);
        return false;
    }
    return true;
}

void startWriteBack(HANDLE file) {
    // Offset and length 0 cover the whole file. Writeback is started but not waited for, and
    // errors are ignored.
    if (const auto object = fileOf(file)) sync_file_range(object->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Positioned write like readAt: no lock check and no change to the tracked position; it loops
// until every byte is written.
bool writeAt(HANDLE file, uint64_t offset, const void* buffer, size_t count) {
    const auto object = fileOf(file);
    if (!object) return false;
    for (size_t done = 0; done < count;) {
        const ssize_t n = pwrite(object->fd, static_cast<const char*>(buffer) + done, count - done,
                                 static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            setLastErrorFromErrno(errno);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

mode_t processUmask() {
    // Read once: asking umask() means setting it, which would race with
    // other threads creating files.
    static const mode_t mask = [] {
        // glibc's "e" mode opens the stream close-on-exec.
        FILE* status = fopen("/proc/self/status", "re");
        // Used when /proc cannot be read or has no Umask line.
        unsigned value = 022;
        if (status) {
            char line[256];
            while (fgets(line, sizeof line, status))
                if (sscanf(line, "Umask: %o", &value) == 1) break;
            fclose(status);
        }
        return static_cast<mode_t>(value);
    }();
    return mask;
}

HANDLE createPrivateFile(const CString& path, unsigned mode) {
    std::string native;
    if (!nativePath(path, native)) return INVALID_HANDLE_VALUE;
    return createPrivateFileAt(AT_FDCWD, native.c_str(), native, mode);
}

// O_EXCL means an existing file or link is never opened, only a new file made. The handle takes no
// share markers and checks no locks.
HANDLE createPrivateFileAt(int folder, const char* name, const std::string& native, unsigned mode) {
    if (!snapshots::prepareOpen(native, true)) return INVALID_HANDLE_VALUE;
    int fd;
    do fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == EEXIST) SetLastError(ERROR_FILE_EXISTS);
        else setLastErrorForPath(errno, native);
        return INVALID_HANDLE_VALUE;
    }
    // open narrows `mode` by the umask, so fchmod restores it when the umask would have taken a
    // bit. For 0660 with umask 022, 0660 & 022 = 020, so fchmod runs; for 0600 the result is 0 and
    // the call is skipped.
    if ((mode & processUmask()) != 0 && fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        const int err = errno;
        ::close(fd);
        // Removes the new file so none is left with the narrowed mode.
        unlinkat(folder, name, 0);
        setLastErrorFromErrno(err);
        return INVALID_HANDLE_VALUE;
    }
    auto object = std::make_shared<FileObject>(fd, -1, std::string());
    object->checksLocks = false;
    // Set explicitly so callers never see an error left from earlier.
    SetLastError(ERROR_SUCCESS);
    return registerHandle(std::move(object));
}

// Read-only open of a regular file with no share markers and no lock checks; `size` comes from the
// same fstat.
HANDLE openPrivateFile(const CString& path, uint64_t& size) {
    std::string native;
    if (!nativePath(path, native) || !snapshots::prepareOpen(native, false)) return INVALID_HANDLE_VALUE;
    const int fd = openRetrying(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0) {
        setLastErrorForPath(errno, native);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    size = static_cast<uint64_t>(st.st_size);
    auto object = std::make_shared<FileObject>(fd, -1, std::string());
    object->checksLocks = false;
    SetLastError(ERROR_SUCCESS);
    return registerHandle(std::move(object));
}

bool setNewFileAttributes(HANDLE file, unsigned mode, DWORD attributes) {
    const auto object = fileOf(file);
    if (!object) return false;
    // Read-only is the absence of every write bit; without it the owner may
    // write, as SetFileAttributesW has it.
    mode_t granted = mode & 07777;
    // With mode 0644 and READONLY the file gets 0444. With mode 0444 and no READONLY it gets 0644,
    // since only the owner's write bit is added.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        granted &= ~0222;
    else if ((granted & 0222) == 0)
        granted |= 0200;
    if (fchmod(object->fd, granted) != 0) {
        setLastErrorFromErrno(errno);
        return false;
    }
    const auto stored = static_cast<unsigned char>(attributes & ~kDerivedBits & 0xFF);
    // Only a nonzero byte is written; nothing is removed here.
    if (stored != 0) fsetxattr(object->fd, kAttribXattr, &stored, 1, 0);  // dropped where the file system has no xattrs
    return true;
}

}  // namespace platform

using namespace platform;

// Steps run in order: volume check, path, open by disposition, type check, clearing O_NONBLOCK,
// share markers, truncation, registration. Truncating after the markers means an open refused for
// sharing never destroys content.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE /*templateFile*/) {
    if (const char16_t letter = volumeDeviceLetter(path)) return openVolume(letter, access, disposition);
    std::string native;
    if (!nativePath(path, native)) return INVALID_HANDLE_VALUE;
    const bool write = isOpenForWrite(access);
    // Any open without write access reads, so access 0 opens O_RDONLY and can still hold share
    // markers on fd.
    const bool reads = !write || isOpenForRead(access);
    // The flag tells prepareOpen whether this open may change the file.
    if (!snapshots::prepareOpen(native, write || disposition != OPEN_EXISTING)) return INVALID_HANDLE_VALUE;
    // O_NOFOLLOW refuses a last link. O_NONBLOCK keeps a FIFO or device from blocking the open and
    // is cleared once the file is known to be regular or a folder.
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    flags |= write ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY;
    bool existed = false, truncate = false;
    const int fd = openByDisposition(native, flags, disposition, existed, truncate);
    if (fd < 0) {
        if (errno == EEXIST) SetLastError(ERROR_FILE_EXISTS);
        else setLastErrorForPath(errno, native);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st {};
    const bool folderAllowed = (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) != 0;
    // Only regular files pass, and folders only with FILE_FLAG_BACKUP_SEMANTICS; anything else is
    // ERROR_ACCESS_DENIED.
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && folderAllowed))) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The open flags are known, so they are set without asking for them;
    // F_SETFL changes only the status flags among them.
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const bool deleteOnClose = flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE;
    int markerFd = -1;
    if (S_ISREG(st.st_mode)) {
        const int markers = markerDescriptorFor(fd, reads);
        // Delete-on-close counts as DELETE access when the share modes are checked.
        const DWORD dataAccess = access | (deleteOnClose ? DELETE : 0);
        // A program outside the layer that holds a write lock has the file
        // open for writing, without saying how it shares it.
        const bool refuseForeignWriter = !(shareMode & FILE_SHARE_WRITE) &&
                                         (isOpenForRead(dataAccess) || write || (dataAccess & DELETE));
        // With no readable marker descriptor (-1), the open goes ahead without share modes.
        if (markers >= 0 && !takeShareMarkers(markers, dataAccess, shareMode, refuseForeignWriter)) {
            if (markers != fd) ::close(markers);
            ::close(fd);
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
        if (markers != fd) markerFd = markers;
    }
    if (truncate && ftruncate(fd, 0) != 0) {
        const int err = errno;
        if (markerFd >= 0) ::close(markerFd);
        ::close(fd);
        // EINVAL from ftruncate is reported as access denied.
        setLastErrorFromErrno(err == EINVAL ? EACCES : err);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle =
        registerHandle(std::make_shared<FileObject>(fd, markerFd, deleteOnClose ? native : std::string()));
    // On success, ERROR_ALREADY_EXISTS tells an OPEN_ALWAYS or CREATE_ALWAYS caller that the file
    // was found.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void* /*overlapped*/) {
    if (read) *read = 0;
    const auto object = dataFileOf(file);
    if (!object) return FALSE;
    // The whole requested range at the current position is checked against other holders' locks
    // before any byte is read.
    if (count > 0 && object->checksLocks && !object->locks.mayRead(object->lockFd(), object->position(), count))
        return FALSE;
    DWORD done = 0;
    while (done < count) {
        // Plain read(), so the kernel offset moves in step with the tracked position.
        const ssize_t n = ::read(object->fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // On an error the position still moves by what was read. From position 100, asking 50
            // bytes of a 120-byte file reads 20, leaves position 120 and returns TRUE with *read =
            // 20.
            object->setPosition(object->position() + done);
            setLastErrorFromErrno(errno);
            return FALSE;
        }
        if (n == 0) break;
        done += static_cast<DWORD>(n);
        if (read) *read = done;
    }
    object->setPosition(object->position() + done);
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void* /*overlapped*/) {
    if (written) *written = 0;
    const auto object = dataFileOf(file);
    if (!object) return FALSE;
    // As in ReadFile, the range written is checked against locks before any byte goes out.
    if (count > 0 && object->checksLocks && !object->locks.mayWrite(object->lockFd(), object->position(), count))
        return FALSE;
    for (DWORD done = 0; done < count;) {
        const ssize_t n = ::write(object->fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The position moves by the bytes that reached the file before the failure.
            object->setPosition(object->position() + done);
            // A write that makes no progress would loop for ever: the disk is full.
            setLastErrorFromErrno(n < 0 ? errno : ENOSPC);
            return FALSE;
        }
        done += static_cast<DWORD>(n);
        if (written) *written = done;
    }
    // Here done equals count.
    object->setPosition(object->position() + count);
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
    // A fault hook may make the call fail on purpose.
    if (platform::faults::failsCall("FlushFileBuffers")) return FALSE;
    const auto object = fileOf(file);
    if (!object) return FALSE;
    // EINVAL, a descriptor that cannot be synced, counts as success.
    if (fsync(object->fd) != 0 && errno != EINVAL) {
        setLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
    const auto object = fileOf(file);
    if (!object) return FALSE;
    struct stat st {};
    if (fstat(object->fd, &st) != 0) {
        setLastErrorFromErrno(errno);
        return FALSE;
    }
    // A folder handle reports size 0.
    size->QuadPart = S_ISREG(st.st_mode) ? st.st_size : 0;
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method) {
    const auto object = fileOf(file);
    if (!object) return FALSE;
    // FILE_BEGIN maps to SEEK_SET and FILE_CURRENT to SEEK_CUR; any other method is taken as
    // SEEK_END.
    const int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    const off_t position = lseek(object->fd, static_cast<off_t>(distance.QuadPart), whence);
    if (position < 0) {
        setLastErrorFromErrno(errno);
        return FALSE;
    }
    // lseek moves the kernel offset, and the tracked position is set to the same value so both
    // stay in step.
    object->setPosition(static_cast<uint64_t>(position));
    if (newPosition) newPosition->QuadPart = position;
    return TRUE;
}

BOOL SetEndOfFile(HANDLE file) {
    const auto object = fileOf(file);
    if (!object) return FALSE;
    // Truncates or extends at the tracked position without moving it.
    const off_t position = static_cast<off_t>(object->position());
    if (ftruncate(object->fd, position) != 0) {
        setLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
    const auto object = fileOf(file);
    if (!object) return FALSE;
    FileStat st;
    if (!statDescriptor(object->fd, st)) {
        setLastErrorFromErrno(errno);
        return FALSE;
    }
    // Creation is the last write time where the file system keeps no birth time.
    if (creation) *creation = st.creation;
    if (lastAccess) *lastAccess = st.lastAccess;
    if (lastWrite) *lastWrite = st.lastWrite;
    return TRUE;
}

// The creation time cannot be set on Linux and is ignored. A null pointer leaves its time
// untouched via UTIME_OMIT.
BOOL SetFileTime(HANDLE file, const FILETIME* /*creation*/, const FILETIME* lastAccess, const FILETIME* lastWrite) {
    const auto object = fileOf(file);
    if (!object) return FALSE;
    timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    if (lastAccess) times[0] = timespecFromFileTime(*lastAccess);
    if (lastWrite) times[1] = timespecFromFileTime(*lastWrite);
    if (futimens(object->fd, times) != 0) {
        setLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

namespace {

// Low 0x10 and high 1 give 0x100000010.
uint64_t joined(DWORD low, DWORD high) { return uint64_t{high} << 32 | low; }

bool lockRange(HANDLE file, uint64_t offset, uint64_t length, bool exclusive, bool wait) {
    const auto object = fileOf(file);
    if (!object) return false;
    // Windows queues a waiting lock; here it is asked for again until granted.
    constexpr auto kRetry = std::chrono::milliseconds(20);
    // Only a lock violation with `wait` set is retried, every 20 ms and without limit. Any other
    // failure returns at once with the last error RangeLocks left.
    while (!object->locks.lock(object->lockFd(), offset, length, exclusive)) {
        if (!wait || GetLastError() != ERROR_LOCK_VIOLATION) return false;
        std::this_thread::sleep_for(kRetry);
    }
    return true;
}

}  // namespace

platform::Writers platform::writersOf(HANDLE file) {
    const auto object = fileOf(file);
    return object ? writersOfDescriptor(object->fd) : Writers::Unknown;
}

bool platform::fileStateOf(HANDLE file, FileState& state) {
    const auto object = fileOf(file);
    if (!object) return false;
    struct stat st {};
    if (fstat(object->fd, &st) != 0) {
        setLastErrorFromErrno(errno);
        return false;
    }
    state = fileStateOf(st);
    return true;
}

bool platform::rangeLockedForReading(HANDLE file, uint64_t offset, uint64_t length) {
    const auto object = fileOf(file);
    // False for a handle that is not a file, as well as for a range nobody blocks.
    return object && !object->locks.mayRead(object->lockFd(), offset, length);
}

BOOL LockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh) {
    // Exclusive and failing at once, as LockFile behaves on Windows.
    return lockRange(file, joined(offsetLow, offsetHigh), joined(lengthLow, lengthHigh), true, false);
}

BOOL UnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh) {
    const auto object = fileOf(file);
    return object && object->locks.unlock(object->lockFd(), joined(offsetLow, offsetHigh), joined(lengthLow, lengthHigh));
}

BOOL LockFileEx(HANDLE file, DWORD flags, DWORD, DWORD lengthLow, DWORD lengthHigh, OVERLAPPED* overlapped) {
    if (!overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The offset comes from the OVERLAPPED; waiting is the default unless
    // LOCKFILE_FAIL_IMMEDIATELY is given.
    return lockRange(file, joined(overlapped->Offset, overlapped->OffsetHigh), joined(lengthLow, lengthHigh),
                     flags & LOCKFILE_EXCLUSIVE_LOCK, !(flags & LOCKFILE_FAIL_IMMEDIATELY));
}

BOOL UnlockFileEx(HANDLE file, DWORD, DWORD lengthLow, DWORD lengthHigh, OVERLAPPED* overlapped) {
    if (!overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return UnlockFile(file, overlapped->Offset, overlapped->OffsetHigh, lengthLow, lengthHigh);
}

DWORD GetFileAttributesW(LPCWSTR path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExW(path, GetFileExInfoStandard, &data) ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

// The info level is ignored and the standard data always filled. A last link is not followed.
BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS, void* information) {
    std::string native;
    if (!nativePath(path, native)) return FALSE;
    FileStat st;
    if (!statEntry(AT_FDCWD, native.c_str(), native, st)) {
        setLastErrorForPath(errno, native);
        return FALSE;
    }
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
    data->dwFileAttributes = st.attributes;
    data->ftCreationTime = st.creation;
    data->ftLastAccessTime = st.lastAccess;
    data->ftLastWriteTime = st.lastWrite;
    data->nFileSizeHigh = static_cast<DWORD>(st.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(st.size);
    return TRUE;
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
    std::string native;
    if (!nativePath(path, native)) return FALSE;
    struct stat st {};
    if (lstat(native.c_str(), &st) != 0) {
        setLastErrorForPath(errno, native);
        return FALSE;
    }
    // Links and devices succeed unchanged.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return TRUE;  // links and devices carry no attributes
    // Only regular files get read-only as a mode change; a folder only has its stored byte
    // updated.
    if (S_ISREG(st.st_mode)) {
        // Read-only is the absence of every write bit; clearing it gives the
        // owner back the right to write.
        mode_t mode = st.st_mode & 07777;
        if (attributes & FILE_ATTRIBUTE_READONLY)
            mode &= ~0222;
        else if ((mode & 0222) == 0)
            mode |= 0200;
        // chmod runs only when the mode actually changes.
        if (mode != (st.st_mode & 07777) && chmod(native.c_str(), mode) != 0) {
            setLastErrorFromErrno(errno);
            return FALSE;
        }
    }
    const auto stored = static_cast<unsigned char>(attributes & ~kDerivedBits & 0xFF);
    // A zero byte removes the attribute so a file does not keep stale bits. Errors from either
    // call are ignored.
    if (stored != 0)
        lsetxattr(native.c_str(), kAttribXattr, &stored, 1, 0);  // dropped where the file system has no xattrs
    else
        lremovexattr(native.c_str(), kAttribXattr);
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
    std::string native;
    return nativePath(path, native) && deleteFileAt(AT_FDCWD, native.c_str(), native);
}

namespace platform {

// A folder is refused with ERROR_ACCESS_DENIED, as DeleteFileW does. fstatat does not follow
// links, so a link to a folder is unlinked itself.
bool deleteFileAt(int folder, const char* name, const std::string& native) {
    struct stat st {};
    if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // A file whose open handles deny deletion keeps ERROR_SHARING_VIOLATION.
    if (deleteDeniedFor(folder, name)) return false;
    if (unlinkat(folder, name, 0) != 0) {
        setLastErrorForPath(errno, native);
        return false;
    }
    return true;
}

void setFolderAttributes(int folder, DWORD attributes) {
    // As SetFileAttributesW gives them to a folder: the bits Linux has no
    // word for, beside it.
    const auto stored = static_cast<unsigned char>(attributes & ~kDerivedBits & 0xFF);
    if (stored != 0)
        fsetxattr(folder, kAttribXattr, &stored, 1, 0);  // dropped where the file system has no xattrs
    else
        fremovexattr(folder, kAttribXattr);
}

}  // namespace platform

namespace {

// True on reaching the end of `from`; false with errno set on a read or write error. Short writes
// are continued.
bool copyContent(int from, int to) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return false;
            done += w;
        }
    }
}

// Writes the copy into a new file beside the target; returns its path, or an
// empty text with errno set.
std::string copyToTemporary(int from, const struct stat& source, const std::string& target) {
    std::string temporary = target + ".brimvel-XXXXXX";
    // mkostemp replaces the XXXXXX with a unique suffix and creates the file beside the target, so
    // the later rename stays on one file system.
    const int to = mkostemp(temporary.data(), O_CLOEXEC);
    if (to < 0) return {};
    const timespec times[2] = {source.st_atim, source.st_mtim};
    // Mask 0775 drops set-id, sticky and others' write bits: 0666 becomes 0664. fsync before the
    // rename keeps the target from naming a half-written copy.
    const bool ok = copyContent(from, to) && fchmod(to, source.st_mode & 0775) == 0 && futimens(to, times) == 0 &&
                    fsync(to) == 0;
    // Saved before close, which may overwrite errno. If only close failed, its own errno is
    // reported.
    const int err = errno;
    if (::close(to) != 0 || !ok) {
        unlink(temporary.c_str());
        errno = ok ? errno : err;
        return {};
    }
    return temporary;
}

}  // namespace

// The copy goes to a temporary file and is renamed onto the target, so an existing target is
// replaced in one step. The temporary is removed on any failure.
BOOL CopyFileW(LPCWSTR source, LPCWSTR target, BOOL failIfExists) {
    std::string from, to;
    if (!nativePath(source, from) || !nativePath(target, to)) return FALSE;
    const int in = openRetrying(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
    if (in < 0) {
        setLastErrorForPath(errno, from);
        return FALSE;
    }
    struct stat st {}, existing {};
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (lstat(to.c_str(), &existing) == 0) {
        const bool readOnly = S_ISREG(existing.st_mode) && (existing.st_mode & 0222) == 0;
        // An existing folder, link, device or read-only file is never replaced; with failIfExists
        // any existing entry is ERROR_FILE_EXISTS.
        if (failIfExists || !S_ISREG(existing.st_mode) || readOnly) {
            ::close(in);
            SetLastError(failIfExists ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    // Blocking again now that the source is known to be a regular file.
    fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);
    const std::string temporary = copyToTemporary(in, st, to);
    const int copyErr = errno;
    ::close(in);
    if (temporary.empty()) {
        setLastErrorForPath(copyErr, to);
        return FALSE;
    }
    // RENAME_NOREPLACE also catches a target created after the lstat check.
    const int placed = failIfExists ? renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE)
                                    : rename(temporary.c_str(), to.c_str());
    if (placed != 0) {
        const int err = errno;
        unlink(temporary.c_str());
        if (err == EEXIST) SetLastError(ERROR_FILE_EXISTS);
        else setLastErrorFromErrno(err);
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileW(LPCWSTR source, LPCWSTR target) {
    std::string from, to;
    if (!nativePath(source, from) || !nativePath(target, to)) return FALSE;
    // A source whose open handles deny deletion cannot be moved either.
    if (deleteDeniedFor(AT_FDCWD, from.c_str())) return FALSE;
    // RENAME_NOREPLACE makes an existing target fail, as MoveFileW does.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        // ENOENT is judged against the source path, whose parent decides between file and path not
        // found.
        if (errno == ENOENT) setLastErrorForPath(ENOENT, from);
        else setLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
    std::string native;
    if (!nativePath(path, native)) return FALSE;
    // 0775 before the umask.
    if (mkdir(native.c_str(), 0775) != 0) {
        setLastErrorForPath(errno, native);
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
    std::string native;
    if (!nativePath(path, native)) return FALSE;
    if (rmdir(native.c_str()) != 0) {
        setLastErrorForPath(errno, native);
        return FALSE;
    }
    return TRUE;
}

UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, CString& name) {
    std::string native;
    if (!nativePath(folder, native)) return 0;
    // The base is the folder, a slash if it lacks one, then at most three characters of the
    // prefix.
    const CString base = CString(folder) + (native.back() == '/' ? u"" : u"/") + CString(prefix).Left(3);
    // A nonzero `unique` only forms the name; no file is created. 0x1A2B3 gives "A2B3.TMP" and
    // returns 0x1A2B3 unmasked.
    if (unique != 0) {
        name = base + FormatString(u"%X.TMP", unique & 0xFFFF);
        return unique;
    }
    std::random_device seed;
    const UINT start = seed() & 0xFFFF;
    // Tries up to 65536 numbers from a random start, wrapping at 0xFFFF. 0 becomes 1, so from
    // 0xFFFF the next try is 1.
    for (UINT i = 0; i < 0x10000; ++i) {
        const UINT number = ((start + i) & 0xFFFF) ? ((start + i) & 0xFFFF) : 1;
        const CString candidate = base + FormatString(u"%X.TMP", number);
        // O_EXCL reserves the name; the empty file is closed and left in place for the caller.
        const int fd = openRetrying(candidate.toUtf8().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            name = candidate;
            return number;
        }
        // Any error other than a taken name ends the search.
        if (errno != EEXIST) {
            setLastErrorForPath(errno, candidate.toUtf8());
            return 0;
        }
    }
    // Every number was taken.
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}
