#pragma once
// Watches folders for realtime backup and turns what changes in them into two
// notifications that a derived class implements. One worker thread per
// monitor serves every folder it watches.
//
// The program's own writes stay unseen: a writer that holds a realtime lock
// on a path (backup/RealtimeFileLock.h) has every running monitor ignore that
// path. A lock returns only once each monitor has reported what was queued
// before it and applied it, and an unlock only once each monitor has passed
// over what the writer caused, so no write of the program's own slips through
// and no change of the user's is lost for it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/files/DirectoryWatcher.h"
#include "platform/process/Thread.h"
#include "platform/text/CString.h"

namespace RealtimeBackup {

class DirectoryChangeMonitor {
public:
    DirectoryChangeMonitor();
    // Stops the monitor. Owners stop it before a derived part goes, since
    // the worker calls into that part.
    virtual ~DirectoryChangeMonitor();
    DirectoryChangeMonitor(const DirectoryChangeMonitor&) = delete;
    DirectoryChangeMonitor& operator=(const DirectoryChangeMonitor&) = delete;

    // Starts the worker, also before any folder is added; returns once the
    // worker takes part in realtime locks. False when no thread could be
    // started or the monitor runs already.
    bool start();
    // Watches a folder (a system path, reported exactly as given) and, with
    // `watchSubtree`, everything below it. A folder watched already keeps its
    // first watch. False with the last error set when it cannot be watched.
    virtual bool addDir(CString directory, bool watchSubtree);
    // False when the folder is not watched.
    virtual bool removeDir(CString directory);
    // Ends every watch and the worker, and waits for the worker to end.
    void stop();

    // Every running monitor ignores the path until it is unlocked. Locks are
    // not counted: one unlock ends any number of locks.
    static void LockFileForRealtime(const CString& path);
    static void UnlockFileForRealtime(const CString& path);
    // This monitor's part of the two. True once the worker has applied it,
    // false when it did not within the lock wait (it is applied later) or the
    // monitor is not running.
    bool lockFile(const CString& path);
    bool unlockFile(const CString& path);

    // Returns once the worker has reported what was queued before the call.
    // False when it did not within the lock wait or the monitor is not
    // running. Called by a notification, it returns at once. Never call it
    // holding the monitor lock: the worker needs that lock to report.
    bool drain();

    // How long a lock, an unlock or a drain waits for this monitor's worker;
    // 2 s by default.
    void setLockWait(std::chrono::milliseconds wait);

protected:
    // A name below the folder ("/" between its parts) was created, renamed
    // into place or written; an empty name: anything below may have changed.
    virtual void onChange(const CString& directory, const CString& name) = 0;
    // A name below the folder was deleted; an empty name: the folder itself
    // went, and nothing more comes for it.
    virtual void onRemove(const CString& directory, const CString& name) = 0;

    // Held by the worker while it calls onChange and onRemove; a derived
    // class guards its own tables with it.
    std::recursive_mutex& monitorLock() { return lock_; }
    platform::DirectoryWatcher& watcher() { return watcher_; }

    // Runs the task on the worker, after it has reported what is queued by
    // then, without the monitor lock: for work too long for the caller's
    // thread. False when the monitor is not running; a task that a stopping
    // monitor has not reached is dropped.
    bool runOnWorker(std::function<void()> task);
    // Registers a watch made directly with the watcher (`watcher().add`, for
    // a walk that must not hold the monitor lock) as the folder's; removeDir
    // ends it. A folder watched already keeps its own watch, and a watch the
    // watcher no longer holds (the monitor stopped meanwhile) is refused.
    bool adoptWatch(const CString& directory, int watch);

    // The order of system paths: exact, "/" before every other character.
    struct PathLess {
        bool operator()(const CString& a, const CString& b) const;
    };

private:
    enum class RequestKind { Lock, Unlock, Task };
    struct Request;

    static UINT ChangeMonitorThreadProc(void* param);
    void run();
    void enterRunning();
    void leaveRunning();
    std::shared_ptr<Request> post(RequestKind kind, const CString& path, std::function<void()> task = {});
    void apply(Request& request);
    void report();
    void deliver(const platform::FolderChangeRecord& record);
    void notify(bool removed, const CString& directory, const CString& name);
    static void broadcast(RequestKind kind, const CString& path);

    std::recursive_mutex lock_;
    platform::DirectoryWatcher watcher_;
    std::map<CString, int, PathLess> watchesByDirectory_;
    std::map<int, CString> directories_;
    std::set<CString, PathLess> lockedPaths_;

    std::mutex threadMutex_;
    std::unique_ptr<CWinThread> thread_;

    std::mutex requestMutex_;
    std::condition_variable runningChanged_;
    std::deque<std::shared_ptr<Request>> requests_;
    bool running_ = false;
    bool ended_ = false;
    bool stopping_ = false;
    DWORD workerId_ = 0;
    std::chrono::milliseconds lockWait_{2000};
};

}  // namespace RealtimeBackup
