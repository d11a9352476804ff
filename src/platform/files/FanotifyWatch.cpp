#include "platform/files/FanotifyWatch.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/files/DirectoryWatcher.h"

namespace platform {
namespace {

constexpr unsigned kGroupFlags = FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | FAN_UNLIMITED_QUEUE;
constexpr unsigned kEventFlags = O_RDONLY | O_LARGEFILE | O_CLOEXEC;
constexpr uint64_t kNamedMask = FAN_CREATE | FAN_DELETE | FAN_MOVED_FROM | FAN_MOVED_TO | FAN_CLOSE_WRITE | FAN_ONDIR;

// Only root: a program given CAP_SYS_ADMIN as a file capability would run
// raised for any user who starts it, and refuses such a start (main.cpp).
bool runsAsRoot() {
    return geteuid() == 0;
}

std::string linkTarget(int fd) {
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), path, sizeof path);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

bool below(const std::string& relative, const std::string& folder) {
    return relative == folder || (relative.size() > folder.size() && relative.compare(0, folder.size(), folder) == 0 &&
                                  relative[folder.size()] == '/');
}

// A group that names what changed, marking the root's whole file system; or
// -1 with errno set.
int openNamedGroup(const std::string& root) {
    const int group = fanotify_init(kGroupFlags | FAN_REPORT_DFID_NAME, kEventFlags);
    if (group < 0) return -1;
    if (fanotify_mark(group, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, kNamedMask, AT_FDCWD, root.c_str()) != 0) {
        const int error = errno;
        close(group);
        errno = error;
        return -1;
    }
    return group;
}

// A group that sees written files on the root's mount; -1 with errno set.
int openMountGroup(const std::string& root) {
    const int group = fanotify_init(kGroupFlags, kEventFlags);
    if (group < 0) return -1;
    if (fanotify_mark(group, FAN_MARK_ADD | FAN_MARK_MOUNT, FAN_CLOSE_WRITE, AT_FDCWD, root.c_str()) != 0) {
        const int error = errno;
        close(group);
        errno = error;
        return -1;
    }
    return group;
}

}  // namespace

bool fanotifyAvailable() {
    if (!runsAsRoot()) return false;
    const int group = fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC, O_RDONLY);
    if (group < 0) return false;
    close(group);
    return true;
}

std::unique_ptr<FanotifyWatch> FanotifyWatch::open(const std::string& root, std::set<std::string> passedBy) {
    if (!fanotifyAvailable()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    // Paths come back from the kernel resolved, so the root is compared in
    // that form too.
    std::error_code error;
    const std::string resolved = std::filesystem::canonical(root, error).string();
    if (error) {
        setLastErrorFromErrno(error.value());
        return nullptr;
    }
    // open_by_handle_at refuses an O_PATH descriptor here.
    const int mountFd = ::open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mountFd < 0) {
        setLastErrorFromErrno(errno);
        return nullptr;
    }
    bool names = true;
    int group = openNamedGroup(resolved);
    if (group < 0) {
        names = false;
        group = openMountGroup(resolved);
    }
    if (group < 0) {
        setLastErrorFromErrno(errno);
        close(mountFd);
        return nullptr;
    }
    return std::unique_ptr<FanotifyWatch>(new FanotifyWatch(group, mountFd, names, resolved, std::move(passedBy)));
}

FanotifyWatch::FanotifyWatch(int group, int mountFd, bool names, std::string root, std::set<std::string> passedBy)
    : group_(group), mountFd_(mountFd), names_(names), root_(std::move(root)), passedBy_(std::move(passedBy)) {}

FanotifyWatch::~FanotifyWatch() {
    close(group_);
    close(mountFd_);
}

void FanotifyWatch::read(const Sink& sink) {
    // Folders resolved during this read: most events of a burst share one.
    std::map<std::string, std::string> folders;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(group_, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        const char* const end = buffer.data() + n;
        // Events that carry names are not padded, so every record is copied
        // out instead of being read in place.
        for (const char* at = buffer.data(); at + sizeof(fanotify_event_metadata) <= end;) {
            fanotify_event_metadata event;
            std::memcpy(&event, at, sizeof event);
            if (event.vers != FANOTIFY_METADATA_VERSION || event.event_len < sizeof event ||
                event.event_len > static_cast<size_t>(end - at))
                return;
            if (event.mask & FAN_Q_OVERFLOW)
                sink(FolderChange::Overflow, {});
            else if (names_)
                handleNamed(event, at + event.metadata_len, at + event.event_len, sink, folders);
            else
                handleWritten(event, sink);
            if (event.fd >= 0) close(event.fd);
            at += event.event_len;
        }
    }
}

void FanotifyWatch::handleNamed(const fanotify_event_metadata& event, const char* info, const char* end,
                                const Sink& sink, std::map<std::string, std::string>& folders) {
    fanotify_event_info_header header{};
    for (;; info += header.len) {
        if (sizeof header > static_cast<size_t>(end - info)) return;
        std::memcpy(&header, info, sizeof header);
        if (header.len < sizeof header || header.len > static_cast<size_t>(end - info)) return;
        if (header.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME) break;
    }
    const char* const recordEnd = info + header.len;
    const char* const handleAt = info + offsetof(fanotify_event_info_fid, handle);
    file_handle head{};
    if (sizeof head > static_cast<size_t>(recordEnd - handleAt)) return;
    std::memcpy(&head, handleAt, sizeof head);
    const size_t handleSize = sizeof head + head.handle_bytes;
    if (handleSize >= static_cast<size_t>(recordEnd - handleAt)) return;
    const char* const name = handleAt + handleSize;
    const std::string leaf(name, strnlen(name, static_cast<size_t>(recordEnd - name)));
    const std::string key(handleAt, handleSize);
    auto folder = folders.find(key);
    if (folder == folders.end()) {
        // open_by_handle_at wants the handle aligned.
        std::vector<uint64_t> aligned((handleSize + 7) / 8);
        std::memcpy(aligned.data(), key.data(), handleSize);
        const int fd = open_by_handle_at(mountFd_, reinterpret_cast<file_handle*>(aligned.data()), O_PATH | O_CLOEXEC);
        std::string path;
        if (fd >= 0) {
            path = linkTarget(fd);
            close(fd);
        }
        // A folder deleted meanwhile reads " (deleted)"; its changes are
        // told by the deletion of the folder itself.
        if (path.ends_with(" (deleted)")) path.clear();
        folder = folders.emplace(key, std::move(path)).first;
    }
    if (folder->second.empty()) return;
    std::string relative;
    if (!relativeName(folder->second + "/" + leaf, relative)) return;
    const bool made = event.mask & (FAN_CREATE | FAN_MOVED_TO | FAN_CLOSE_WRITE);
    if (made) {
        sink(FolderChange::Changed, relative);
        // A tree moved in is seen whole, as the inotify form sees it.
        if ((event.mask & FAN_MOVED_TO) && (event.mask & FAN_ONDIR)) reportTree(relative, sink);
    }
    // The kernel merges the events of one name; made and deleted in one
    // event, what is there now tells which came last.
    struct stat st {};
    if ((event.mask & FAN_DELETE) && (!made || lstat((root_ + "/" + relative).c_str(), &st) != 0))
        sink(FolderChange::Removed, relative);
}

void FanotifyWatch::handleWritten(const fanotify_event_metadata& event, const Sink& sink) {
    if (event.fd < 0 || !(event.mask & FAN_CLOSE_WRITE)) return;
    std::string relative;
    if (relativeName(linkTarget(event.fd), relative)) sink(FolderChange::Changed, relative);
}

bool FanotifyWatch::relativeName(const std::string& path, std::string& name) const {
    const std::string prefix = root_ == "/" ? root_ : root_ + "/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
    name = path.substr(prefix.size());
    for (const std::string& passed : passedBy_)
        if (below(name, passed)) return false;
    return true;
}

void FanotifyWatch::reportTree(const std::string& folder, const Sink& sink) const {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path top = fs::path(root_) / folder;
    for (fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        const std::string relative = folder + "/" + it->path().lexically_relative(top).string();
        bool passed = false;
        for (const std::string& p : passedBy_) passed = passed || below(relative, p);
        if (passed) {
            it.disable_recursion_pending();
            continue;
        }
        sink(FolderChange::Changed, relative);
    }
}

}  // namespace platform
