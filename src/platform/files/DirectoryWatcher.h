#pragma once
// Change notification for folders over inotify. A subtree is watched with one
// inotify watch per folder; folders that appear later are watched as they
// come, and what they already hold when the watch starts is reported as
// added, so a tree created or moved in at once is seen whole. Links are never
// followed. The watcher has no thread of its own: its owner waits for it and
// reads what changed.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/files/FanotifyWatch.h"
#include "platform/text/CString.h"

struct inotify_event;

namespace platform {

enum class FolderChange {
    Changed,     // a name was created, renamed into place or written to
    Removed,     // a name was deleted
    FolderGone,  // the watched folder itself was deleted, moved or unmounted; nothing follows
    Overflow,    // the kernel lost changes: anything below the folder may have changed
};

// How a whole drive is watched: fanotify where the process may (one group
// per drive, no inotify watches spent), else a recursive inotify watch.
enum class DriveWatchForm {
    Automatic,
    Inotify,
    Fanotify,
};

struct FolderChangeRecord {
    int folder = 0;  // the id `add` gave
    FolderChange change = FolderChange::Changed;
    CString name;  // below the folder, "/" between the parts; empty for FolderGone and Overflow
};

class DirectoryWatcher {
public:
    DirectoryWatcher();
    ~DirectoryWatcher();
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    // Starts watching a folder (with `subtree`, every folder below it too)
    // and returns its id, greater than 0. A folder that cannot be watched
    // whole (no such folder, a link, the kernel's or the budget's limit
    // reached) leaves no watch: 0 with the last error set. A subtree does
    // not reach into the folders of `passedBy` (other volumes mounted below
    // it), neither now nor when they appear.
    int add(const CString& folder, bool subtree, const std::vector<CString>& passedBy = {});
    // Starts watching a whole drive from its root; the forms report alike,
    // except that fanotify on a file system that cannot name what changed
    // reports written files only. Automatic takes inotify where fanotify
    // cannot watch the drive. 0 with the last error set when the drive cannot
    // be watched in the form asked for (ERROR_NOT_SUPPORTED: no fanotify for
    // this process).
    int addDrive(const CString& root, const std::vector<CString>& passedBy, DriveWatchForm form);
    // The drives watched with fanotify.
    size_t fanotifyDriveCount() const;
    // False for an id that is not watched.
    bool remove(int folder);
    void removeAll();
    // Whether the id stands for a folder that is watched (or gone, until it
    // is removed).
    bool contains(int folder) const;
    // The most inotify watches this watcher may hold; by default only the
    // kernel's limit counts.
    void setWatchBudget(size_t watches);
    size_t watchCount() const;

    // Blocks until changes are queued or `wake` was called; false when the
    // watcher could not be set up or the wait failed.
    bool wait();
    // Makes `wait` return; any thread.
    void wake();
    // Takes back the wake-ups given so far.
    void clearWake();
    // Every change queued until now, in order. A name changed several times
    // in a row is reported once.
    std::vector<FolderChangeRecord> readChanges();

    // Raw inotify records that `readChanges` handles before the kernel's
    // queue, as if the kernel had queued them first.
    void injectForTesting(std::vector<char> records);

private:
    struct Place {
        int folder;
        std::string relative;  // "" for the watched folder itself
    };
    struct Watched {
        std::string path;
        bool subtree = false;
        bool gone = false;
        std::set<std::string> passedBy;  // relative to path
        bool fanotify = false;           // served by a group in drives_, not by inotify watches
    };
    struct Batch;

    // 0, or the errno that kept the folder from being watched.
    int watch(int folder, const std::string& relative);
    // Watches the folder and, in a subtree, every folder below it. With
    // `found`, what the folders hold is reported as added.
    int watchTree(int folder, const std::string& relative, Batch* found);
    void unwatch(int folder, const std::string& relative, bool andBelow);
    bool isWatched(int folder) const;
    void drain(const char* data, size_t length, Batch& batch);
    void handle(const ::inotify_event& event, const std::string& name, Batch& batch);
    void handleAt(const Place& place, const ::inotify_event& event, const std::string& name, Batch& batch);
    void folderGone(int folder, Batch& batch);
    void overflow(Batch& batch);
    std::string fullPath(int folder, const std::string& relative) const;

    int newFolder(const CString& folder, bool subtree, const std::vector<CString>& passedBy);
    int addFanotifyDrive(const CString& root, const std::vector<CString>& passedBy);
    void forget(int folder);

    int inotify_ = -1;
    int wake_ = -1;
    int epoll_ = -1;  // waits for inotify_, wake_ and the drives' groups
    std::map<int, std::unique_ptr<FanotifyWatch>> drives_;
    mutable std::mutex mutex_;
    int nextFolder_ = 1;
    size_t budget_ = static_cast<size_t>(-1);
    std::map<int, Watched> folders_;
    std::map<int, std::vector<Place>> places_;  // inotify watch -> the folders it stands for
    std::vector<char> injected_;
};

// The inotify watches the user may hold in all
// (/proc/sys/fs/inotify/max_user_watches); 0 when it cannot be read.
size_t maxUserWatches();

}  // namespace platform
