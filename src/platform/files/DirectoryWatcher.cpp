/*
 * Watches folder trees with inotify, and whole drives with fanotify groups where asked, behind one
 * epoll descriptor that also holds an eventfd for waking. folders_ maps each id handed out to its
 * top path, subtree flag and passed-by subfolders. places_ maps each kernel watch to every (id,
 * relative path) it stands for, since one kernel watch can serve several ids. wait blocks until
 * any descriptor is readable; readChanges then drains injected test bytes, the drive groups and
 * inotify into one Batch, keeping subtree watches current as folders appear, move and vanish.
 * mutex_ guards the maps; wait, wake and clearWake work without it.
 */
#include "platform/files/DirectoryWatcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/errors/LastError.h"

namespace platform {
namespace {

// IN_ONLYDIR and IN_DONT_FOLLOW make adding a watch fail on anything but a real folder, and
// IN_EXCL_UNLINK drops events of children once they are unlinked.
constexpr uint32_t kMask = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB |
                           IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

std::string join(const std::string& relative, const std::string& name) {
    return relative.empty() ? name : relative + "/" + name;
}

// Whether `relative` is `folder` or lies below it; "" holds everything, and "a" holds "a/b" but
// not "ab".
bool below(const std::string& relative, const std::string& folder) {
    return folder.empty() || relative == folder ||
           (relative.size() > folder.size() && relative.compare(0, folder.size(), folder) == 0 &&
            relative[folder.size()] == '/');
}

// Only running out of watches or descriptors stops a tree from being watched;
// a folder that went or cannot be read while the tree is walked is passed by.
bool limitReached(int error) {
    return error == ENOSPC || error == ENOMEM || error == EMFILE || error == ENFILE;
}

// The entries of a folder, whether each is a folder (never through a link);
// `error` is the errno when it could not be read.
std::vector<std::pair<std::string, bool>> listFolder(const std::string& path, int& error) {
    std::vector<std::pair<std::string, bool>> entries;
    error = 0;
    // O_NOFOLLOW makes a link at `path` fail instead of listing its target.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return entries;
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
        error = errno;
        close(fd);
        return entries;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems leave the type unknown; then fstatat without following decides.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder = fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.emplace_back(name, isFolder);
    }
    closedir(dir);
    return entries;
}

}  // namespace

// The changes of one read; a name's repeat of its last change is dropped.
struct DirectoryWatcher::Batch {
    std::vector<FolderChangeRecord> records;
    std::map<std::pair<int, std::string>, FolderChange> last;

    void add(int folder, FolderChange change, const std::string& name) {
        auto [it, inserted] = last.try_emplace({folder, name}, change);
        // For example Changed, Changed, Removed, Changed on one name yields three records; the
        // second Changed repeats the last one and is dropped.
        if (!inserted && it->second == change) return;
        it->second = change;
        records.push_back({folder, change, CString::fromUtf8(name)});
    }
};

DirectoryWatcher::DirectoryWatcher()
    : inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      epoll_(epoll_create1(EPOLL_CLOEXEC)) {
    for (const int fd : {inotify_, wake_}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        // Descriptors that failed stay -1 and are not registered; add and wait check them before
        // use.
        if (fd >= 0 && epoll_ >= 0) epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    }
}

DirectoryWatcher::~DirectoryWatcher() {
    drives_.clear();
    if (inotify_ >= 0) close(inotify_);
    if (wake_ >= 0) close(wake_);
    if (epoll_ >= 0) close(epoll_);
}

// Caller holds mutex_. Passed-by paths under the top are kept relative to it: with top "/data",
// "/data/cache/tmp" is kept as "cache/tmp", while "/database" and "/data" itself are left out; a
// top ending in '/', such as "/", keeps "/proc" as "proc".
int DirectoryWatcher::newFolder(const CString& folder, bool subtree, const std::vector<CString>& passedBy) {
    const int id = nextFolder_++;
    Watched watched{folder.toUtf8(), subtree, false, {}};
    for (const CString& inner : passedBy) {
        const std::string path = inner.toUtf8();
        const std::string& top = watched.path;
        const size_t prefix = top.ends_with('/') ? top.size() : top.size() + 1;
        if (path.size() > prefix && path.compare(0, top.size(), top) == 0 && path[prefix - 1] == '/')
            watched.passedBy.insert(path.substr(prefix));
    }
    folders_[id] = std::move(watched);
    return id;
}

int DirectoryWatcher::add(const CString& folder, bool subtree, const std::vector<CString>& passedBy) {
    std::lock_guard lock(mutex_);
    if (inotify_ < 0 || epoll_ < 0) {
        setLastErrorFromErrno(EMFILE);
        return 0;
    }
    const int id = newFolder(folder, subtree, passedBy);
    // A failure may leave part of the tree watched, so every place of the new id is dropped before
    // the id goes; 0 tells the caller it failed.
    if (const int error = watchTree(id, "", nullptr)) {
        unwatch(id, "", true);
        folders_.erase(id);
        setLastErrorFromErrno(error);
        return 0;
    }
    return id;
}

int DirectoryWatcher::addDrive(const CString& root, const std::vector<CString>& passedBy, DriveWatchForm form) {
    // Any form but Inotify tries fanotify first; only Fanotify itself gives up when that fails,
    // while the other form falls back to an inotify subtree watch.
    if (form != DriveWatchForm::Inotify) {
        if (const int id = addFanotifyDrive(root, passedBy)) return id;
        if (form == DriveWatchForm::Fanotify) return 0;
    }
    return add(root, true, passedBy);
}

int DirectoryWatcher::addFanotifyDrive(const CString& root, const std::vector<CString>& passedBy) {
    std::lock_guard lock(mutex_);
    if (epoll_ < 0) {
        setLastErrorFromErrno(EMFILE);
        return 0;
    }
    const int id = newFolder(root, true, passedBy);
    Watched& watched = folders_.at(id);
    watched.fanotify = true;
    std::unique_ptr<FanotifyWatch> group = FanotifyWatch::open(watched.path, watched.passedBy);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = group ? group->descriptor() : -1;
    // On failure the id is dropped again; the last error is set here only when the group opened
    // but epoll refused it.
    if (!group || epoll_ctl(epoll_, EPOLL_CTL_ADD, group->descriptor(), &event) != 0) {
        if (group) setLastErrorFromErrno(errno);
        folders_.erase(id);
        return 0;
    }
    drives_[id] = std::move(group);
    return id;
}

size_t DirectoryWatcher::fanotifyDriveCount() const {
    std::lock_guard lock(mutex_);
    return drives_.size();
}

void DirectoryWatcher::forget(int folder) {
    if (const auto drive = drives_.find(folder); drive != drives_.end()) {
        // Taken out of epoll before the group is destroyed; a folder without a drive group loses
        // all its inotify places instead.
        epoll_ctl(epoll_, EPOLL_CTL_DEL, drive->second->descriptor(), nullptr);
        drives_.erase(drive);
    } else {
        unwatch(folder, "", true);
    }
    folders_.erase(folder);
}

bool DirectoryWatcher::remove(int folder) {
    std::lock_guard lock(mutex_);
    if (!folders_.count(folder)) return false;
    forget(folder);
    return true;
}

bool DirectoryWatcher::contains(int folder) const {
    std::lock_guard lock(mutex_);
    return folders_.count(folder) != 0;
}

void DirectoryWatcher::removeAll() {
    std::lock_guard lock(mutex_);
    while (!folders_.empty()) forget(folders_.begin()->first);
}

void DirectoryWatcher::setWatchBudget(size_t watches) {
    std::lock_guard lock(mutex_);
    budget_ = watches;
}

size_t DirectoryWatcher::watchCount() const {
    std::lock_guard lock(mutex_);
    return places_.size();
}

bool DirectoryWatcher::wait() {
    if (inotify_ < 0 || wake_ < 0 || epoll_ < 0) return false;
    // One descriptor for all, so drive groups may come and go on other
    // threads while the owner waits.
    epoll_event events[8];
    // Level-triggered and consuming nothing: until readChanges drains the descriptors and
    // clearWake resets the counter, the next wait returns at once.
    while (epoll_wait(epoll_, events, 8, -1) < 0)
        if (errno != EINTR) return false;
    return true;
}

void DirectoryWatcher::wake() {
    const uint64_t one = 1;
    while (write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void DirectoryWatcher::clearWake() {
    uint64_t count = 0;
    // Reading an eventfd without EFD_SEMAPHORE returns the whole count and resets it to zero, so
    // one read clears any number of wakes.
    while (read(wake_, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

std::vector<FolderChangeRecord> DirectoryWatcher::readChanges() {
    std::lock_guard lock(mutex_);
    Batch batch;
    // Injected bytes go first, then the drive groups, then inotify until its nonblocking read has
    // nothing left.
    const std::vector<char> injected = std::exchange(injected_, {});
    drain(injected.data(), injected.size(), batch);
    for (const auto& [key, drive] : drives_)
        drive->read([&batch, id = key](FolderChange change, const std::string& name) { batch.add(id, change, name); });
    if (inotify_ < 0) return std::move(batch.records);
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = read(inotify_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        drain(buffer, static_cast<size_t>(n), batch);
    }
    return std::move(batch.records);
}

void DirectoryWatcher::injectForTesting(std::vector<char> records) {
    {
        std::lock_guard lock(mutex_);
        injected_.insert(injected_.end(), records.begin(), records.end());
    }
    wake();
}

void DirectoryWatcher::drain(const char* data, size_t length, Batch& batch) {
    for (size_t at = 0; at + sizeof(inotify_event) <= length;) {
        inotify_event event;
        // Copied out because injected bytes need not be aligned; a record cut off at the end of
        // the data is dropped with everything after it.
        std::memcpy(&event, data + at, sizeof event);
        const size_t next = at + sizeof(inotify_event) + event.len;
        if (next > length) break;
        const char* name = data + at + sizeof(inotify_event);
        // The kernel pads the name with NULs up to len, hence strnlen.
        handle(event, std::string(name, strnlen(name, event.len)), batch);
        at = next;
    }
}

std::string DirectoryWatcher::fullPath(int folder, const std::string& relative) const {
    const std::string& top = folders_.at(folder).path;
    return relative.empty() ? top : top + "/" + relative;
}

int DirectoryWatcher::watch(int folder, const std::string& relative) {
    const int wd = inotify_add_watch(inotify_, fullPath(folder, relative).c_str(), kMask);
    if (wd < 0) return errno;
    auto it = places_.find(wd);
    // inotify returns the same descriptor for a folder it already watches, so an existing entry of
    // places_ means no new kernel watch was made.
    if (it == places_.end()) {
        // One watch of the kernel may stand for the same folder under
        // several watched folders; only a new one counts against the budget.
        if (places_.size() >= budget_) {
            // For example with a budget of 2 and two kernel watches held, a third folder's new
            // watch is removed again and ENOSPC returned, which limitReached treats as the end of
            // the walk.
            inotify_rm_watch(inotify_, wd);
            return ENOSPC;
        }
        it = places_.emplace(wd, std::vector<Place>{}).first;
    }
    for (const Place& place : it->second)
        if (place.folder == folder && place.relative == relative) return 0;
    it->second.push_back({folder, relative});
    return 0;
}

int DirectoryWatcher::watchTree(int folder, const std::string& relative, Batch* found) {
    const bool subtree = folders_.at(folder).subtree;
    const std::set<std::string>& passedBy = folders_.at(folder).passedBy;
    std::vector<std::string> pending{relative};
    while (!pending.empty()) {
        const std::string current = std::move(pending.back());
        pending.pop_back();
        if (passedBy.count(current)) continue;
        if (const int error = watch(folder, current)) {
            // Only a failure at the starting folder or a limit ends the walk; any other folder
            // that cannot be watched is skipped with what lies below it.
            if (current == relative || limitReached(error)) return error;
            continue;
        }
        // Without subtree and without a batch to fill, only the starting folder is watched.
        if (!subtree && found == nullptr) continue;
        int error = 0;
        const auto entries = listFolder(fullPath(folder, current), error);
        if (limitReached(error)) return error;
        for (const auto& [name, isFolder] : entries) {
            const std::string child = join(current, name);
            // When walking a folder that just appeared, each entry found is reported as Changed,
            // since changes made before its watch existed would otherwise be missed.
            if (found) found->add(folder, FolderChange::Changed, child);
            if (isFolder && subtree) pending.push_back(child);
        }
    }
    return 0;
}

void DirectoryWatcher::unwatch(int folder, const std::string& relative, bool andBelow) {
    for (auto it = places_.begin(); it != places_.end();) {
        auto& places = it->second;
        std::erase_if(places, [&](const Place& place) {
            return place.folder == folder && (andBelow ? below(place.relative, relative) : place.relative == relative);
        });
        if (places.empty()) {
            // A kernel watch is removed only when no id still uses it.
            inotify_rm_watch(inotify_, it->first);
            it = places_.erase(it);
        } else {
            ++it;
        }
    }
}

void DirectoryWatcher::handle(const inotify_event& event, const std::string& name, Batch& batch) {
    if (event.mask & IN_Q_OVERFLOW) {
        overflow(batch);
        return;
    }
    const auto it = places_.find(event.wd);
    if (it == places_.end()) return;
    // Copied because handleAt and folderGone can add to and erase from places_, which would
    // invalidate the iterator.
    const std::vector<Place> places = it->second;
    if (event.mask & IN_IGNORED) {
        // The kernel dropped the watch; a watched folder that loses its own
        // watch this way without having said so is gone all the same.
        places_.erase(it);
        for (const Place& place : places)
            if (place.relative.empty() && !folders_.at(place.folder).gone) folderGone(place.folder, batch);
        return;
    }
    for (const Place& place : places) handleAt(place, event, name, batch);
}

void DirectoryWatcher::handleAt(const Place& place, const inotify_event& event, const std::string& name, Batch& batch) {
    const Watched& watched = folders_.at(place.folder);
    if (watched.gone) return;
    // An empty name is an event on the watched folder itself; only the top folder's removal, move
    // or unmount leads to folderGone.
    if (name.empty()) {
        if (place.relative.empty() && (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)))
            folderGone(place.folder, batch);
        return;
    }
    const std::string child = join(place.relative, name);
    const bool isFolder = event.mask & IN_ISDIR;
    if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
        batch.add(place.folder, FolderChange::Changed, child);
        // Watched before it is listed, so nothing made in it in between
        // goes unseen; what the listing and the watch both see comes twice.
        if (isFolder && watched.subtree) watchTree(place.folder, child, &batch);
    } else if (event.mask & IN_MOVED_FROM) {
        // The name moved away records no change; only its watches go, and an IN_MOVED_TO at a
        // watched new place reports and watches it again.
        if (isFolder && watched.subtree) unwatch(place.folder, child, true);
    } else if (event.mask & IN_DELETE) {
        batch.add(place.folder, FolderChange::Removed, child);
        if (isFolder && watched.subtree) unwatch(place.folder, child, true);
    } else if ((event.mask & (IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB)) && !isFolder) {
        batch.add(place.folder, FolderChange::Changed, child);
    }
}

void DirectoryWatcher::folderGone(int folder, Batch& batch) {
    // Marked gone first, so later events still queued for its places are ignored by handleAt.
    folders_.at(folder).gone = true;
    unwatch(folder, "", true);
    batch.add(folder, FolderChange::FolderGone, "");
}

void DirectoryWatcher::overflow(Batch& batch) {
    // Folders made or moved while changes were lost have no watch yet, and
    // moved ones are watched under their old names: each tree is walked
    // again. Only a folder that cannot be watched any more is gone.
    for (auto& [id, watched] : folders_) {
        if (watched.gone) continue;
        batch.add(id, FolderChange::Overflow, "");
        // A tree without subtree keeps its one watch, and a fanotify drive has no inotify watches
        // to renew; both only get the Overflow record.
        if (!watched.subtree || watched.fanotify) continue;
        unwatch(id, "", true);
        // A walk that failed while the top is still watched, as after reaching a limit, leaves the
        // folder in place with what it could watch.
        if (watchTree(id, "", nullptr) && !isWatched(id)) folderGone(id, batch);
    }
}

size_t maxUserWatches() {
    std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
    size_t watches = 0;
    return in >> watches ? watches : 0;
}

bool DirectoryWatcher::isWatched(int folder) const {
    for (const auto& [wd, places] : places_)
        for (const Place& place : places)
            if (place.folder == folder && place.relative.empty()) return true;
    return false;
}

}  // namespace platform
