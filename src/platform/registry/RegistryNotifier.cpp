/*
 * Watches subscribed registry keys and calls each subscription's callback once, when what it
 * watches has changed. subscribeChange starts one Notifier per process on first use. The Notifier
 * snapshots the key as bytes (stateOf) and adds an inotify watch on the hive's folder. Its thread
 * wakes on inotify events, or through the eventfd when this process writes a hive, and gathers the
 * changed folders. It then recomputes the snapshots of subscriptions in those folders, and removes
 * and fires every one that differs. Closing a handle also removes and fires its subscriptions.
 * Callbacks always run with the mutex released.
 */
#include "platform/registry/RegistryNotifier.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/errors/LastError.h"

namespace platform::registry {
namespace {

using Path = std::vector<std::u16string>;

// One-shot: `seen` is the snapshot taken at subscribe time, and the entry is erased when it fires.
struct Subscription {
    uintptr_t handle = 0;
    HiveRef hive;
    Path path;
    bool subtree = false;
    DWORD filter = 0;
    std::vector<BYTE> seen;
    RegChangeCallback onChange;
};

// Writes UTF-16LE code units and then a zero unit; u"ab" gives 61 00 62 00 00 00.
void put(std::vector<BYTE>& out, const std::u16string& text) {
    for (char16_t c : text) out.push_back(static_cast<BYTE>(c)), out.push_back(static_cast<BYTE>(c >> 8));
    out.push_back(0), out.push_back(0);
}

// Values count only under REG_NOTIFY_CHANGE_LAST_SET, each as name, 4-byte little-endian type,
// 4-byte little-endian size, then the data. Child names count only under REG_NOTIFY_CHANGE_NAME,
// and children recurse only when subtree is set. The subkey map iterates in folded-name order, so
// equal trees give equal bytes.
void putKey(std::vector<BYTE>& out, const RegNode& node, DWORD filter, bool subtree) {
    if (filter & REG_NOTIFY_CHANGE_LAST_SET) {
        for (const RegValue& v : node.values) {
            put(out, v.name);
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v.type >> (8 * i)));
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v.data.size() >> (8 * i)));
            out.insert(out.end(), v.data.begin(), v.data.end());
        }
    }
    // Bytes 1 and 2 mark where a key's subkeys begin and end, so the nesting shows in the bytes
    // even when the filter selects neither values nor names.
    out.push_back(1);
    for (const auto& [folded, child] : node.subkeys) {
        if (filter & REG_NOTIFY_CHANGE_NAME) put(out, child->name);
        if (subtree) putKey(out, *child, filter, subtree);
    }
    out.push_back(2);
}

// What the subscription watches of the key, as bytes to compare; a gone key
// or an unreadable hive reads differently from every key.
std::vector<BYTE> stateOf(const HiveRef& hive, const Path& path, DWORD filter, bool subtree) {
    std::shared_ptr<const RegNode> root;
    // putKey output always ends with byte 2, so neither marker vector matches a real key, and an
    // unreadable hive reads differently from a missing key.
    if (loadHive(hive, root) != ERROR_SUCCESS) return {0xFF, 0xFE};
    const RegNode* node = root.get();
    for (const auto& part : path)
        if (!(node = node->child(part))) return {0xFF};
    std::vector<BYTE> out;
    putKey(out, *node, filter, subtree);
    return out;
}

// Declared here so the constructor can register it as the hive-changed listener.
void pokeCurrent(const HiveRef& hive);

class Notifier {
public:
    // If inotify_init1 fails, inotify_ stays negative and only the eventfd is polled, so only this
    // process's own writes are noticed. The pid is recorded so that a forked child can tell this
    // object is not its own.
    Notifier() : owner_(getpid()) {
        inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        thread_ = std::thread([this] { run(); });
        setHiveChangedListener(&pokeCurrent);
    }
    // The listener is cleared first so no new pokes arrive. stopping_ is set under the lock and
    // the thread is woken so it returns. The join comes before closing the descriptors the thread
    // polls.
    ~Notifier() {
        setHiveChangedListener(nullptr);
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wakeUp();
        thread_.join();
        if (inotify_ >= 0) close(inotify_);
        if (wake_ >= 0) close(wake_);
    }
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    pid_t owner() const { return owner_; }

    // A folder gets one inotify watch, shared by all its subscriptions. If adding the watch fails,
    // the subscription is still listed and reacts only to pokes.
    LONG subscribe(Subscription sub) {
        // Taken under the lock, so a write that this state misses pokes the
        // notifier only once the subscription is listed.
        std::lock_guard lock(mutex_);
        sub.seen = stateOf(sub.hive, sub.path, sub.filter, sub.subtree);
        if (inotify_ >= 0 && !watches_.count(sub.hive.folder)) {
            const int wd = inotify_add_watch(inotify_, sub.hive.folder.c_str(),
                                             IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_ONLYDIR);
            if (wd >= 0) {
                watches_[sub.hive.folder] = wd;
                folders_[wd] = sub.hive.folder;
            }
        }
        subscriptions_.push_back(std::move(sub));
        return ERROR_SUCCESS;
    }

    // Every subscription of the handle is removed. The callbacks run after the lock is released,
    // so a callback may subscribe again without deadlocking.
    void closed(uintptr_t handle) {
        std::vector<RegChangeCallback> due;
        {
            std::lock_guard lock(mutex_);
            for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
                if (it->handle != handle) {
                    ++it;
                    continue;
                }
                due.push_back(std::move(it->onChange));
                it = subscriptions_.erase(it);
            }
        }
        for (auto& callback : due) callback();
    }

    // The folder waits in pending_ until the thread's next loop merges it with the inotify
    // results.
    void poke(const std::string& folder) {
        {
            std::lock_guard lock(mutex_);
            pending_.insert(folder);
        }
        wakeUp();
    }

private:
    // Adds 1 to the eventfd counter, which makes it readable; retried only on EINTR.
    void wakeUp() {
        const uint64_t one = 1;
        while (write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    // Polls without a timeout. The eventfd counter is drained with non-blocking reads until they
    // fail. stopping_ is checked only after waking, under the lock. A poll error other than EINTR
    // ends the thread.
    void run() {
        for (;;) {
            pollfd fds[2] = {{wake_, POLLIN, 0}, {inotify_, POLLIN, 0}};
            if (poll(fds, inotify_ >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) return;
            uint64_t count = 0;
            while (read(wake_, &count, sizeof count) > 0) {
            }
            std::set<std::string> changed = drainInotify();
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
                changed.merge(pending_);
                pending_.clear();
            }
            if (!changed.empty()) recheck(changed);
        }
    }

    // Reads until the non-blocking read returns nothing. Each record is a header plus `len` name
    // bytes. A queue overflow means events were lost, so every watched folder counts as changed.
    // The lock is taken per event because subscribe changes the watch maps from other threads.
    std::set<std::string> drainInotify() {
        std::set<std::string> changed;
        if (inotify_ < 0) return changed;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = read(inotify_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                std::lock_guard lock(mutex_);
                if (event->mask & IN_Q_OVERFLOW) {
                    for (const auto& [folder, wd] : watches_) changed.insert(folder);
                } else if (const auto it = folders_.find(event->wd); it != folders_.end()) {
                    changed.insert(it->second);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return changed;
    }

    // Candidates are copied under the lock, and their states are recomputed without it, since that
    // reads hive files. A changed one fires only if an identical entry is still listed, so one
    // closed in the meantime is not fired twice. At most one entry is removed per candidate.
    void recheck(const std::set<std::string>& folders) {
        std::vector<Subscription> candidates;
        {
            std::lock_guard lock(mutex_);
            for (const Subscription& sub : subscriptions_)
                if (folders.count(sub.hive.folder)) candidates.push_back(sub);
        }
        std::vector<RegChangeCallback> due;
        for (const Subscription& sub : candidates) {
            if (stateOf(sub.hive, sub.path, sub.filter, sub.subtree) == sub.seen) continue;
            std::lock_guard lock(mutex_);
            for (auto it = subscriptions_.begin(); it != subscriptions_.end(); ++it) {
                if (it->handle == sub.handle && it->seen == sub.seen && it->path == sub.path &&
                    it->filter == sub.filter && it->subtree == sub.subtree) {
                    due.push_back(std::move(it->onChange));
                    subscriptions_.erase(it);
                    break;
                }
            }
        }
        for (auto& callback : due) callback();
    }

    const pid_t owner_;
    int inotify_ = -1;
    int wake_ = -1;
    std::mutex mutex_;
    bool stopping_ = false;
    std::vector<Subscription> subscriptions_;
    std::set<std::string> pending_;
    // Folder to watch descriptor, and its reverse below; entries are never removed.
    std::map<std::string, int> watches_;
    std::map<int, std::string> folders_;
    std::thread thread_;
};

std::mutex instanceMutex;
// A forked child has no notifier thread: it starts its own and leaves the
// parent's copy alone.
Notifier* instance = nullptr;

// At static destruction, the notifier is deleted only by the process that created it. A forked
// child just forgets the copy of the pointer it inherited.
struct InstanceOwner {
    ~InstanceOwner() {
        std::lock_guard lock(instanceMutex);
        if (instance && instance->owner() == getpid()) delete instance;
        instance = nullptr;
    }
} instanceOwner;

// In a forked child the inherited pointer is dropped without deleting it, because the parent's
// thread does not exist there. Only subscribeChange passes start=true; pokes and closes never
// start a thread.
Notifier* notifier(bool start) {
    std::lock_guard lock(instanceMutex);
    if (instance && instance->owner() != getpid()) instance = nullptr;
    if (!instance && start) instance = new Notifier();
    return instance;
}

void pokeCurrent(const HiveRef& hive) {
    if (Notifier* n = notifier(false)) n->poke(hive.folder);
}

}  // namespace

LONG subscribeChange(uintptr_t handle, const HiveRef& hive, const std::vector<std::u16string>& path, bool subtree,
                     DWORD filter, RegChangeCallback onChange) {
    Subscription sub;
    sub.handle = handle;
    sub.hive = hive;
    sub.path = path;
    sub.subtree = subtree;
    sub.filter = filter;
    sub.onChange = std::move(onChange);
    return notifier(true)->subscribe(std::move(sub));
}

void handleClosed(uintptr_t handle) {
    if (Notifier* n = notifier(false)) n->closed(handle);
}

}  // namespace platform::registry
