/*
 * Holds a folder open by descriptor and reaches its entries with *at calls, so renames or links
 * placed on the path that led there do not redirect later work. open follows links on the named
 * path. child opens one plain name with O_NOFOLLOW and can create it when missing. below tries a
 * single confined openat2 and falls back to child for each component when the kernel lacks openat2
 * or keeps answering EAGAIN. File calls check names with plainName and pass both the
 * descriptor-relative name and the full path, which is used for error reports. Each object owns
 * its descriptor and closes it when destroyed.
 */
#include "platform/files/OpenFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/errors/Faults.h"
#include "platform/errors/LastError.h"
#include "platform/files/DescriptorCalls.h"
#include "platform/files/FileApi.h"
#include "platform/text/Utf.h"

namespace platform {
namespace {

// openat2 is tried again this often when a rename elsewhere on the file
// system made it give up, before the walk one name at a time takes over.
constexpr int kResolveTries = 3;
// Set once openat2 returns ENOSYS, so later calls skip the syscall; relaxed ordering suffices
// because a stale false only costs one more failing call.
std::atomic<bool> noOpenat2{false};

// The error for an entry that is not a folder: a link is named as one.
int notAFolderError(int folder, const char* name) {
    struct stat st {};
    // Telling a link from a file turns a link into ELOOP, which setFolderError maps to
    // ERROR_CANT_RESOLVE_FILENAME, while a plain file keeps ENOTDIR.
    return fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
}

int openChild(int folder, const char* name) {
    int fd;
    do fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ENOTDIR) errno = notAFolderError(folder, name);
    return fd;
}

// -1 with errno ENOSYS where the kernel has no openat2.
int openBeneath(int folder, const std::string& relative) {
    if (noOpenat2.load(std::memory_order_relaxed)) {
        errno = ENOSYS;
        return -1;
    }
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // RESOLVE_BENEATH refuses absolute paths and ".." leaving the folder (EXDEV), and
    // RESOLVE_NO_SYMLINKS refuses a link anywhere on the way (ELOOP).
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int tries = 0;; ++tries) {
        const int fd = static_cast<int>(syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how));
        // EINTR is always retried, and EAGAIN is retried until kResolveTries calls are made:
        // EAGAIN at tries 0 and 1 retries, and at try 2 (3 >= 3) it is returned for below to fall
        // back.
        if (fd >= 0 || (errno != EINTR && (errno != EAGAIN || tries + 1 >= kResolveTries))) {
            if (fd < 0 && errno == ENOSYS) noOpenat2 = true;
            return fd;
        }
    }
}

// Sets the last error for an entry that could not be opened as a folder.
void setFolderError(int err, const CString& path) {
    // A link, or a way out of the folder, is no folder below it.
    if (err == ELOOP || err == EXDEV) {
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
    } else if (err == ENOENT) {
        SetLastError(ERROR_PATH_NOT_FOUND);
    } else {
        // Other errno values are reported against the native form of the path.
        std::string native;
        if (nativePath(path.GetString(), native)) setLastErrorForPath(err, native);
    }
}

// A single component only: "a" passes, while "", ".", ".." and "a/b" fail.
bool plainName(const CString& name) {
    return !name.IsEmpty() && name != u"." && name != u".." && name.Find(u'/') < 0;
}

}  // namespace

std::shared_ptr<OpenFolder> OpenFolder::open(const CString& path) {
    std::string native;
    if (!nativePath(path.GetString(), native)) return nullptr;
    int fd;
    // No O_NOFOLLOW here: the path was named by the user, so links on it are followed; EINTR is
    // retried.
    do fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        setLastErrorForPath(errno, native);
        return nullptr;
    }
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<OpenFolder>(new OpenFolder(fd, path));
}

std::shared_ptr<OpenFolder> OpenFolder::child(const CString& name,
                                              const std::function<bool(const CString&)>& mayMake) const {
    if (!plainName(name)) {
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        return nullptr;
    }
    const std::string entry = utf16ToUtf8(name.view());
    const CString path = pathOf(name);
    int fd = openChild(fd_, entry.c_str());
    // mayMake is asked only for a missing entry and can refuse by its full path.
    if (fd < 0 && errno == ENOENT && mayMake && mayMake(path)) {
        // Another thread may make it meanwhile.
        if (mkdirat(fd_, entry.c_str(), 0775) == 0 || errno == EEXIST) fd = openChild(fd_, entry.c_str());
    }
    if (fd < 0) {
        setFolderError(errno, path);
        return nullptr;
    }
    return std::shared_ptr<OpenFolder>(new OpenFolder(fd, path));
}

std::shared_ptr<OpenFolder> OpenFolder::below(const CString& relative) const {
    const int fd = openBeneath(fd_, utf16ToUtf8(relative.view()));
    if (fd >= 0) return std::shared_ptr<OpenFolder>(new OpenFolder(fd, pathOf(relative)));
    // Any other error is final: a link (ELOOP) or an escape (EXDEV) would also be refused by the
    // name-by-name walk.
    if (errno != ENOSYS && errno != EAGAIN) {
        setFolderError(errno, pathOf(relative));
        return nullptr;
    }
    std::shared_ptr<OpenFolder> folder;
    // Walks component by component: for "a/b", slash 1 gives "a"; then start 2 with no slash gives
    // "b", of length 3-2=1. An empty component, as in "a//b" or a trailing slash, fails plainName.
    // Each intermediate folder is released when `folder` is reassigned.
    for (int start = 0;;) {
        const int slash = relative.Find(u'/', start);
        const CString name = relative.Mid(start, slash < 0 ? relative.GetLength() - start : slash - start);
        folder = (folder ? folder.get() : this)->child(name, {});
        if (!folder || slash < 0) return folder;
        start = slash + 1;
    }
}

OpenFolder::~OpenFolder() {
    ::close(fd_);
}

CString OpenFolder::pathOf(const CString& name) const {
    // Avoids a double slash below the root: "/" with "x" gives "/x", and "/a" gives "/a/x".
    return path_.view().ends_with(u'/') ? path_ + name : path_ + u"/" + name;
}

HANDLE OpenFolder::createPrivateFile(const CString& name, unsigned mode) const {
    if (!plainName(name)) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    return createPrivateFileAt(fd_, utf16ToUtf8(name.view()).c_str(), utf16ToUtf8(pathOf(name).view()), mode);
}

bool OpenFolder::rename(const CString& from, const CString& to) const {
    // The fault point is checked before the names are validated.
    if (faults::failsCall("MoveFileExW")) return false;
    if (!plainName(from) || !plainName(to)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    // Both names are taken relative to the same descriptor, so the rename cannot leave this
    // folder.
    if (::renameat(fd_, utf16ToUtf8(from.view()).c_str(), fd_, utf16ToUtf8(to.view()).c_str()) == 0) return true;
    setLastErrorForPath(errno, utf16ToUtf8(pathOf(from).view()));
    return false;
}

bool OpenFolder::removeFile(const CString& name) const {
    if (!plainName(name)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return deleteFileAt(fd_, utf16ToUtf8(name.view()).c_str(), utf16ToUtf8(pathOf(name).view()));
}

std::vector<CString> OpenFolder::regularFiles() const {
    std::vector<CString> names;
    // Opens "." for a second descriptor, because closedir closes the one it lists; if opening
    // fails, the result is an empty list and no last error is set.
    const int listed = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!entries) {
        if (listed >= 0) ::close(listed);
        return names;
    }
    while (const dirent* entry = readdir(entries)) {
        struct stat st {};
        // d_type decides when the file system fills it in; with DT_UNKNOWN an fstatat that does
        // not follow links decides, so links are never listed.
        const bool regular = entry->d_type == DT_REG ||
                             (entry->d_type == DT_UNKNOWN &&
                              fstatat(fd_, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode));
        if (regular) names.push_back(CString(utf8ToUtf16(entry->d_name)));
    }
    closedir(entries);
    return names;
}

bool OpenFolder::flushFile(const CString& name) const {
    return flushFileAt(fd_, utf16ToUtf8(name.view()).c_str(), pathOf(name));
}

bool OpenFolder::syncFileSystem() const {
    return syncFileSystemAt(fd_, path_);
}

bool OpenFolder::onNetworkFileSystem() const {
    return isNetworkFileSystemAt(fd_);
}

dev_t OpenFolder::device() const {
    struct stat st {};
    // Returns 0 when fstat fails.
    return fstat(fd_, &st) == 0 ? st.st_dev : 0;
}

void OpenFolder::setAttributes(DWORD attributes) const {
    setFolderAttributes(fd_, attributes);
}

void OpenFolder::restoreMode(DWORD attributes, unsigned mask) const {
    restoreFolderModeAt(fd_, attributes, mask);
}

}  // namespace platform
