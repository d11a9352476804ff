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
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/CString.h"
#include "platform/DirectoryWatcher.h"
#include "platform/Thread.h"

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

    // How long a lock or unlock waits for this monitor's worker; 2 s by default.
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

private:
    struct Request;
    struct PathLess {
        bool operator()(const CString& a, const CString& b) const;
    };

    static UINT ChangeMonitorThreadProc(void* param);
    void run();
    void enterRunning();
    void leaveRunning();
    std::shared_ptr<Request> post(bool lock, const CString& path);
    void apply(Request& request);
    void report();
    void deliver(const platform::FolderChangeRecord& record);
    void notify(bool removed, const CString& directory, const CString& name);
    static void broadcast(bool lock, const CString& path);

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
