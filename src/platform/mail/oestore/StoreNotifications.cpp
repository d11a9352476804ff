/*
 * Delivers folder-change notifications by watching each registered folder's directory with inotify
 * on one background thread. Registering reads the folder's message table as a baseline. When the
 * kernel reports messages.tbl renamed into place, the thread rereads it, diffs it against the last
 * table seen with tableChanges, and posts each change to every registered window with the folder
 * id as wParam. A folder whose directory is deleted or moved posts kNotifyDeletedFolder and is
 * dropped. All state lives in one process-wide Watcher under mutex_; the thread starts with the
 * first registration and stops only in shutdown().
 */
#include "platform/mail/oestore/StoreNotifications.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/mail/oestore/Store.h"
#include "platform/mail/oestore/StoreFiles.h"
#include "platform/mail/oestore/TableChanges.h"
#include "platform/messages/ThreadMessages.h"
#include "platform/process/Thread.h"

namespace platform::oestore {
namespace {

// Tables are only ever replaced by rename; the folder itself may go.
constexpr uint32_t kWatchMask = IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Events that end a watch: the directory deleted or moved away, its file system unmounted, or the
// kernel dropping the watch.
constexpr uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

// Two paths to one directory share one watch descriptor, so each registration keeps the path it
// used and unregistering by path removes only those.
struct Registration {
    HWND window = nullptr;
    std::string directory;  // as this registration named the folder
};

// seen is the last message table read for the folder; each change is posted as the difference from
// it, and then it is replaced.
struct WatchedFolder {
    std::string directory;
    uint32_t id = 0;
    MessageTable seen;
    std::vector<Registration> registrations;
};

// What one read of the kernel's queue, up to its end, asks for.
struct Batch {
    // Sets of watch descriptors, so many events on one folder in a batch cause one reread.
    std::set<int> replaced;
    std::set<int> gone;
    bool overflow = false;
};

std::optional<MessageTable> readTable(const std::string& directory) {
    const std::optional<std::string> bytes = readWholeFile(directory + "/" + kMessageTableName);
    if (!bytes) return std::nullopt;
    return parseMessageTable(*bytes);
}

// A table that cannot be read now (a folder half removed, a damaged file)
// changes nothing: the last one seen stays the starting point.
std::optional<MessageTable> tryReadTable(const std::string& directory) {
    try {
        return readTable(directory);
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

bool directoryExists(const std::string& path) {
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class Watcher {
public:
    // Never destroyed: the thread ends in shutdown(), not in static destruction.
    static Watcher& instance() {
        static Watcher* watcher = new Watcher;
        return *watcher;
    }

    // lifecycle_ is taken before mutex_, in the same order as shutdown, so a registration cannot
    // start the thread while shutdown is tearing it down.
    void add(const std::string& directory, uint32_t folder, HWND window) {
        std::lock_guard life(lifecycle_);
        std::lock_guard lock(mutex_);
        start();
        // Events already queued are applied first, so a window added now is not told of changes
        // made before it registered.
        drain(false);
        // A watch on a directory already watched returns the same descriptor, so try_emplace finds
        // the existing entry and keeps its baseline and registrations.
        const int wd = inotify_add_watch(inotify_, directory.c_str(), kWatchMask);
        if (wd < 0) {
            if (errno == ENOENT || errno == ENOTDIR) throw StoreError(StoreError::Kind::NotFound, "no such folder");
            throwIo("cannot watch " + directory, errno);
        }
        auto [it, made] = folders_.try_emplace(wd);
        if (made) {
            it->second.directory = directory;
            it->second.id = folder;
            try {
                // The baseline is read after the watch exists, so a table replaced in between
                // raises an event instead of being missed; a missing table means no such folder
                // and undoes the watch.
                std::optional<MessageTable> table = readTable(directory);
                if (!table) throw StoreError(StoreError::Kind::NotFound, "no such folder");
                it->second.seen = std::move(*table);
            } catch (...) {
                inotify_rm_watch(inotify_, wd);
                folders_.erase(it);
                throw;
            }
        }
        std::vector<Registration>& registrations = it->second.registrations;
        // A repeated registration of the same window and path is kept once.
        const bool known = std::any_of(registrations.begin(), registrations.end(), [&](const Registration& r) {
            return r.window == window && r.directory == directory;
        });
        if (!known) registrations.push_back(Registration{window, directory});
    }

    void remove(const std::string& directory, HWND window) {
        std::lock_guard lock(mutex_);
        // Every watch is scanned because the path alone does not give its descriptor; a folder
        // left with no registrations is unwatched.
        for (auto it = folders_.begin(); it != folders_.end();) {
            std::erase_if(it->second.registrations,
                          [&](const Registration& r) { return r.window == window && r.directory == directory; });
            it = it->second.registrations.empty() ? unwatch(it) : std::next(it);
        }
    }

    void shutdown() {
        std::lock_guard life(lifecycle_);
        {
            std::lock_guard lock(mutex_);
            // Nothing to do when the thread never started or has already stopped.
            if (!thread_.joinable()) return;
            stopping_ = true;
        }
        // Both wake-ups are needed: released_ frees a thread waiting in hold(true), and the
        // eventfd frees one blocked in poll.
        released_.notify_all();
        wakeUp();
        thread_.join();
        // After the join no thread reads the descriptors; everything is reset so a later
        // registration starts a fresh thread.
        std::lock_guard lock(mutex_);
        folders_.clear();
        close(inotify_);
        close(wake_);
        inotify_ = wake_ = -1;
        threadId_ = 0;
        stopping_ = false;
    }

    DWORD threadId() {
        std::lock_guard lock(mutex_);
        return threadId_;
    }

    void setObserver(PostObserver observer) {
        std::lock_guard lock(mutex_);
        observer_ = std::move(observer);
    }

    void hold(bool held) {
        {
            std::lock_guard lock(mutex_);
            held_ = held;
        }
        released_.notify_all();
    }

    void loseEvents() {
        std::lock_guard lock(mutex_);
        if (inotify_ >= 0) drain(true);
    }

private:
    // One read takes many events; each is a fixed header followed by its padded name.
    Watcher() : buffer_(64 * 1024) {}

    // Under both locks.
    void start() {
        if (thread_.joinable()) return;
        inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (inotify_ < 0) throwIo("cannot start the store watcher", errno);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) {
            const int error = errno;
            close(inotify_);
            inotify_ = -1;
            throwIo("cannot start the store watcher", error);
        }
        std::promise<DWORD> started;
        std::future<DWORD> id = started.get_future();
        try {
            // The thread hands over its id through the promise before running, and start() waits
            // for it, so threadId() is set by the time add returns.
            thread_ = std::thread([this, started = std::move(started)]() mutable {
                started.set_value(GetCurrentThreadId());
                run();
            });
        } catch (const std::system_error& error) {
            close(inotify_);
            close(wake_);
            inotify_ = wake_ = -1;
            throwIo("cannot start the store watcher", error.code().value());
        }
        threadId_ = id.get();
    }

    void wakeUp() {
        // Adds one to the eventfd counter, which makes it readable and wakes poll.
        const uint64_t one = 1;
        while (write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    void run() {
        for (;;) {
            pollfd fds[2] = {{wake_, POLLIN, 0}, {inotify_, POLLIN, 0}};
            // Waits for a wake-up or an inotify event; a poll error other than EINTR ends the
            // thread.
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            uint64_t count = 0;
            // Empties the eventfd counter so the next poll blocks again; the nonblocking read
            // stops once it is empty.
            while (read(wake_, &count, sizeof count) > 0) {
            }
            std::unique_lock lock(mutex_);
            // While hold(true) is set the thread waits here and events pile up in the kernel's
            // queue; stopping_ still ends it.
            released_.wait(lock, [this] { return !held_ || stopping_; });
            if (stopping_) return;
            drain(false);
        }
    }

    // Under the lock: reads the kernel's queue to its end and hands on what
    // it holds as one batch; with `lost`, drops it and reads every folder
    // again instead.
    void drain(bool lost) {
        Batch batch;
        batch.overflow = lost;
        for (;;) {
            // Reads until the nonblocking descriptor is empty, so everything queued becomes one
            // batch.
            const ssize_t n = read(inotify_, buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            // With lost the events are read and thrown away, and only the full rescan in apply
            // counts.
            if (!lost) collect(static_cast<size_t>(n), batch);
        }
        apply(batch);
    }

    void collect(size_t length, Batch& batch) {
        for (size_t at = 0; at + sizeof(inotify_event) <= length;) {
            inotify_event event;
            // The header is copied out so its fields are read without assuming the buffer offset
            // suits its alignment; the next record starts len bytes after the header.
            memcpy(&event, buffer_.data() + at, sizeof event);
            const char* name = buffer_.data() + at + sizeof event;
            at += sizeof event + event.len;
            if (event.mask & IN_Q_OVERFLOW) {
                batch.overflow = true;
            } else if (!folders_.count(event.wd)) {
                continue;
            } else if (event.mask & kFolderGone) {
                batch.gone.insert(event.wd);
            } else if ((event.mask & IN_MOVED_TO) && event.len && strcmp(name, kMessageTableName) == 0) {
                batch.replaced.insert(event.wd);
            }
        }
    }

    void apply(Batch& batch) {
        // After an overflow events are lost, so every folder is checked: an existing directory is
        // reread and diffed, a missing one is reported gone.
        if (batch.overflow) {
            for (const auto& [wd, folder] : folders_)
                (directoryExists(folder.directory) ? batch.replaced : batch.gone).insert(wd);
        }
        // Gone folders go first, so a folder both replaced and gone in one batch posts only its
        // deletion.
        for (const int wd : batch.gone) {
            const auto it = folders_.find(wd);
            if (it == folders_.end()) continue;
            post(it->second, kNotifyDeletedFolder, {});
            unwatch(it);
        }
        for (const int wd : batch.replaced) {
            const auto it = folders_.find(wd);
            if (it == folders_.end()) continue;
            // An unreadable table keeps the old baseline, so its changes are reported against it
            // once a later read succeeds.
            std::optional<MessageTable> table = tryReadTable(it->second.directory);
            if (!table) continue;
            const std::vector<TableChange> changes = tableChanges(it->second.seen, *table);
            it->second.seen = std::move(*table);
            for (const TableChange& change : changes) post(it->second, change.notification, change.ids);
            // post may have dropped every registration because their windows are gone; the watch
            // then ends.
            if (it->second.registrations.empty()) unwatch(it);
        }
    }

    // A window destroyed without unregistering loses its registration.
    void post(WatchedFolder& folder, UINT notification, const std::vector<uint32_t>& ids) {
        // A post that fails drops its registration; the observer sees only the posts that were
        // made.
        std::erase_if(folder.registrations, [&](const Registration& r) {
            if (!postToMessageWindow(r.window, notification, folder.id, 0)) return true;
            if (observer_) observer_(r.window, notification, folder.id, ids);
            return false;
        });
    }

    std::map<int, WatchedFolder>::iterator unwatch(std::map<int, WatchedFolder>::iterator it) {
        // The kernel may have dropped the watch already (the folder went).
        inotify_rm_watch(inotify_, it->first);
        return folders_.erase(it);
    }

    std::mutex lifecycle_;  // start and shutdown; taken before mutex_
    std::mutex mutex_;
    int inotify_ = -1;
    int wake_ = -1;
    bool stopping_ = false;
    // Set by hold(); while true the thread waits before reading the queue.
    bool held_ = false;
    std::condition_variable released_;
    // Zero while no thread runs.
    DWORD threadId_ = 0;
    std::thread thread_;
    std::map<int, WatchedFolder> folders_;  // by inotify watch
    std::vector<char> buffer_;
    PostObserver observer_;
};

}  // namespace

// Throws NotFound when the directory or its message table does not exist.
void registerNotification(const std::string& directory, uint32_t folder, HWND window) {
    Watcher::instance().add(directory, folder, window);
}

void unregisterNotification(const std::string& directory, HWND window) {
    Watcher::instance().remove(directory, window);
}

void shutdownNotifications() { Watcher::instance().shutdown(); }

DWORD notificationThreadId() { return Watcher::instance().threadId(); }

void setPostObserverForTesting(PostObserver observer) { Watcher::instance().setObserver(std::move(observer)); }

void holdReadingForTesting(bool held) { Watcher::instance().hold(held); }

void injectOverflowForTesting() { Watcher::instance().loseEvents(); }

}  // namespace platform::oestore
