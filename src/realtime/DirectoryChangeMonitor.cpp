/*
 * Each monitor runs one worker thread. The worker waits on the directory watcher, reads change
 * records under the monitor lock and passes them to onChange or onRemove, skipping paths in its
 * realtime-lock set. Locks, unlocks and tasks reach the worker as shared Request objects, queued
 * under the request mutex. On each wake the worker takes the queue, reports pending changes, then
 * applies and completes each request, which releases a caller waiting until its deadline. Workers
 * join and leave a process-wide list of running monitors, which is how the static lock calls reach
 * all of them. A request posted to a monitor that is not running completes at once and counts as
 * not applied.
 */
#include "DirectoryChangeMonitor.h"

#include <algorithm>
#include <vector>

#include "backup/RealtimeFileLock.h"
#include "platform/errors/LastError.h"
#include "shared/ApiErrorText.h"
#include "shared/BeginThread.h"
#include "shared/ItemPath.h"
#include "shared/Paths.h"
#include "shared/SEException.h"
#include "shared/SehReport.h"
#include "shared/Trace.h"

namespace RealtimeBackup {

// One lock, unlock or task on its way to a worker; the caller waits for it
// with a deadline of its own, so it outlives a monitor that ends meanwhile.
struct DirectoryChangeMonitor::Request {
    Request(RequestKind requestKind, const CString& requestPath, std::chrono::steady_clock::time_point waitUntil,
            std::function<void()> requestTask)
        : kind(requestKind), path(requestPath), deadline(waitUntil), task(std::move(requestTask)) {}

    // done is set under the request's own mutex, the same one that guards the predicate in wait,
    // so a completion that lands just before the waiter sleeps is not missed.
    void complete() {
        {
            std::lock_guard guard(mutex);
            done = true;
        }
        finished.notify_all();
    }
    // True only when the request was completed before the deadline and also applied. A request
    // completed unapplied gives false: its monitor was not running, or it was abandoned when the
    // worker left.
    bool wait() {
        std::unique_lock guard(mutex);
        return finished.wait_until(guard, deadline, [this] { return done; }) && applied;
    }

    const RequestKind kind;
    const CString path;
    // Fixed when the request is posted. For example, a post at time t with the default 2000 ms
    // wait gives up at t plus 2 s, even if the worker applies it later.
    const std::chrono::steady_clock::time_point deadline;
    std::function<void()> task;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    // apply sets this before complete, and wait reads it only after seeing done; the request mutex
    // orders the two.
    bool applied = false;
};

namespace {

// Function-local statics, built on first use and shared by every monitor in the process.
std::mutex& runningListMutex() {
    static std::mutex mutex;
    return mutex;
}

// Monitors whose worker is inside run. A worker adds itself in enterRunning and removes itself in
// leaveRunning, both under runningListMutex.
std::vector<DirectoryChangeMonitor*>& runningMonitors() {
    static std::vector<DirectoryChangeMonitor*> monitors;
    return monitors;
}

// Brings every realtime lock of the storage layer to the running monitors.
class MonitorLockService : public RealtimeLockService {
public:
    void lockFileForRealtime(const CString& path) override { DirectoryChangeMonitor::LockFileForRealtime(path); }
    void unlockFileForRealtime(const CString& path) override { DirectoryChangeMonitor::UnlockFileForRealtime(path); }
};

// call_once installs the one service exactly once, whichever monitor starts first and on whatever
// thread.
void installLockService() {
    static MonitorLockService service;
    static std::once_flag installed;
    std::call_once(installed, [] { setRealtimeLockService(&service); });
}

}  // namespace

bool DirectoryChangeMonitor::PathLess::operator()(const CString& a, const CString& b) const {
    return Util::ComparePaths(a.GetString(), b.GetString()) < 0;
}

DirectoryChangeMonitor::DirectoryChangeMonitor() = default;

DirectoryChangeMonitor::~DirectoryChangeMonitor() {
    stop();
}

bool DirectoryChangeMonitor::start() {
    installLockService();
    std::lock_guard threadGuard(threadMutex_);
    // A monitor whose thread object still exists cannot start again. Only a stop from a thread
    // other than the worker clears it.
    if (thread_) return false;
    {
        std::lock_guard guard(requestMutex_);
        // Reset before the thread exists, so the wait below cannot see an ended_ left over from a
        // previous run.
        stopping_ = false;
        ended_ = false;
    }
    thread_ = beginThread(&ChangeMonitorThreadProc, this);
    if (!thread_) return false;
    // The worker joins the running list at once; a lock taken right after
    // the start must not miss it.
    std::unique_lock guard(requestMutex_);
    // ended_ releases the wait too, in case the worker has already left run by the time this
    // thread waits.
    runningChanged_.wait(guard, [this] { return running_ || ended_; });
    return true;
}

bool DirectoryChangeMonitor::addDir(CString directory, bool watchSubtree) {
    trace(u"[DirectoryChangeMonitor::addDir] %s %d", directory, watchSubtree);
    // Cleared first, so that after a failure the only error set is one raised since this call.
    SetLastError(ERROR_SUCCESS);
    std::lock_guard guard(lock_);
    // A duplicate keeps its first watch, and its watchSubtree flag is ignored.
    if (watchesByDirectory_.count(directory)) return true;
    const int id = watcher_.add(directory, watchSubtree);
    // Zero is the watcher's failure value; nothing is recorded then.
    if (id == 0) return false;
    // The two maps are kept in step: by directory to find the watch on removal, and by id so
    // deliver can name the folder.
    watchesByDirectory_[directory] = id;
    directories_[id] = directory;
    return true;
}

bool DirectoryChangeMonitor::removeDir(CString directory) {
    trace(u"[DirectoryChangeMonitor::removeDir] %s", directory);
    std::lock_guard guard(lock_);
    const auto it = watchesByDirectory_.find(directory);
    if (it == watchesByDirectory_.end()) return false;
    watcher_.remove(it->second);
    directories_.erase(it->second);
    watchesByDirectory_.erase(it);
    return true;
}

void DirectoryChangeMonitor::stop() {
    {
        std::lock_guard guard(lock_);
        // Watches are ended first, under the monitor lock, so report cannot be delivering for a
        // folder while its entries are cleared.
        watcher_.removeAll();
        watchesByDirectory_.clear();
        directories_.clear();
    }
    std::lock_guard threadGuard(threadMutex_);
    if (!thread_) return;
    {
        std::lock_guard guard(requestMutex_);
        // The worker reads this together with the queue, applies what was queued with it, then
        // leaves its loop.
        stopping_ = true;
    }
    // Wakes watcher_.wait so the worker sees the flag without waiting for a file change.
    watcher_.wake();
    // A worker that stops its own monitor cannot wait for itself; the next
    // stop from outside, at the latest the destructor's, joins it.
    if (thread_->m_nThreadID == GetCurrentThreadId()) return;
    // Clearing thread_ is what lets start run again.
    thread_.reset();
}

void DirectoryChangeMonitor::setLockWait(std::chrono::milliseconds wait) {
    // Under the request mutex because post reads lockWait_ there. The new value affects only
    // requests posted afterwards.
    std::lock_guard guard(requestMutex_);
    lockWait_ = wait;
}

void DirectoryChangeMonitor::LockFileForRealtime(const CString& path) {
    broadcast(RequestKind::Lock, path);
}

void DirectoryChangeMonitor::UnlockFileForRealtime(const CString& path) {
    broadcast(RequestKind::Unlock, path);
}

bool DirectoryChangeMonitor::lockFile(const CString& path) {
    return post(RequestKind::Lock, path)->wait();
}

bool DirectoryChangeMonitor::unlockFile(const CString& path) {
    return post(RequestKind::Unlock, path)->wait();
}

bool DirectoryChangeMonitor::drain() {
    // An empty Task has nothing to run. Because the worker reports before it applies, its
    // completion means everything queued earlier was reported.
    return post(RequestKind::Task, CString())->wait();
}

bool DirectoryChangeMonitor::runOnWorker(std::function<void()> task) {
    {
        std::lock_guard guard(requestMutex_);
        // Checked first so the caller learns the task will not run. The post itself is not waited
        // for.
        if (!running_) return false;
    }
    post(RequestKind::Task, CString(), std::move(task));
    return true;
}

bool DirectoryChangeMonitor::adoptWatch(const CString& directory, int watch) {
    std::lock_guard guard(lock_);
    // In both refusal cases the passed watch is handed back to the watcher, so a refused watch
    // does not stay open. The result is true when the folder already has a watch of its own.
    if (watchesByDirectory_.count(directory) || !watcher_.contains(watch)) {
        watcher_.remove(watch);
        return watchesByDirectory_.count(directory) != 0;
    }
    watchesByDirectory_[directory] = watch;
    directories_[watch] = directory;
    return true;
}

void DirectoryChangeMonitor::broadcast(RequestKind kind, const CString& path) {
    // Posted to all first, so the monitors work on it side by side; each
    // wait is bounded by its own monitor's deadline.
    std::vector<std::shared_ptr<Request>> posted;
    {
        std::lock_guard guard(runningListMutex());
        // Posting under the list lock means a monitor that is leaving is either still listed, and
        // its leaveRunning completes the request, or no longer listed. The waits run after the
        // lock is released, so a worker entering or leaving the list is not held up by them.
        for (DirectoryChangeMonitor* monitor : runningMonitors()) posted.push_back(monitor->post(kind, path));
    }
    for (const auto& request : posted)
        if (!request->wait())
            trace(u"[ DirectoryChangeMonitor::broadcast ] <warning> a monitor did not apply the %s of %s in time",
                  kind == RequestKind::Lock ? u"lock" : u"unlock", path);
}

std::shared_ptr<DirectoryChangeMonitor::Request> DirectoryChangeMonitor::post(RequestKind kind, const CString& path,
                                                                              std::function<void()> task) {
    // Three outcomes, decided under the request mutex. If the monitor is not running, the request
    // completes at once unapplied. If called on the worker, it is applied here. Otherwise it is
    // queued and the worker woken.
    bool onWorker = false;
    std::shared_ptr<Request> request;
    {
        std::lock_guard guard(requestMutex_);
        request = std::make_shared<Request>(kind, path, std::chrono::steady_clock::now() + lockWait_, std::move(task));
        onWorker = running_ && workerId_ == GetCurrentThreadId();
        if (!running_) {
            request->complete();
            return request;
        }
        if (!onWorker) requests_.push_back(request);
    }
    // The worker itself (a notification that writes) cannot wait for its
    // own loop: the lock takes effect at once.
    if (onWorker) {
        // Applied outside the request mutex. A Lock or Unlock takes lock_, which the worker
        // already holds while delivering; lock_ is recursive, so this succeeds.
        apply(*request);
        request->complete();
        return request;
    }
    watcher_.wake();
    return request;
}

void DirectoryChangeMonitor::apply(Request& request) {
    if (request.kind == RequestKind::Task) {
        // Set before the task runs, so a task that throws still counts as applied.
        request.applied = true;
        if (!request.task) return;
        // A task that fails loses itself only, as a notification does.
        try {
            request.task();
        } catch (const CSE&) {
            // Structured exceptions, translated into CSE, go on to the thread procedure, which
            // reports them after run has left through its Leave guard.
            throw;
        } catch (...) {
            trace(u"[ DirectoryChangeMonitor::apply ] <error> a task on the worker failed");
        }
        return;
    }
    // Taken with lock_, the lock deliver runs under, so the locked set never changes while a
    // record is being checked against it.
    std::lock_guard guard(lock_);
    if (request.kind == RequestKind::Lock) {
        lockedPaths_.insert(request.path);
        trace(u"[ DirectoryChangeMonitor::apply ] file lock for realtime: %s", request.path);
    } else {
        lockedPaths_.erase(request.path);
        trace(u"[ DirectoryChangeMonitor::apply ] file unlock for realtime: %s", request.path);
    }
    request.applied = true;
}

UINT DirectoryChangeMonitor::ChangeMonitorThreadProc(void* param) {
    // Installed first, on this thread, so that structured exceptions raised in run arrive here as
    // CSE.
    installSETranslator();
    try {
        static_cast<DirectoryChangeMonitor*>(param)->run();
    } catch (const CSE& e) {
        try {
            reportSEHException(u"[ChangeMonitorThreadProc]", e);
        } catch (const std::exception&) {
            // Without settings nothing can be reported.
        }
    } catch (...) {
        trace(u"[ ChangeMonitorThreadProc ] <error> catch unknown exception, GetLastError(): %s",
              getApiErrorText(GetLastError()));
    }
    return 0;
}

void DirectoryChangeMonitor::run() {
    enterRunning();
    // Leave calls leaveRunning on every way out of run, including an exception, so the monitor is
    // taken off the list and its queued callers are released.
    struct Leave {
        DirectoryChangeMonitor* monitor;
        ~Leave() { monitor->leaveRunning(); }
    } leave{this};
    // The loop ends when watcher_.wait returns false, or after a pass that saw stopping_.
    while (watcher_.wait()) {
        // Cleared before the queue is taken, so a wake from a post that arrives after the swap is
        // not lost.
        watcher_.clearWake();
        // Taken before the kernel's queue is read: whatever was queued
        // before a request was posted is reported before it is applied.
        std::deque<std::shared_ptr<Request>> requests;
        bool stopping = false;
        {
            std::lock_guard guard(requestMutex_);
            requests.swap(requests_);
            stopping = stopping_;
        }
        report();
        for (const auto& request : requests) {
            apply(*request);
            request->complete();
        }
        if (stopping) break;
    }
}

// The list is joined before running_ is set, so by the time start returns, a broadcast already
// reaches this monitor.
void DirectoryChangeMonitor::enterRunning() {
    {
        std::lock_guard guard(runningListMutex());
        runningMonitors().push_back(this);
    }
    {
        std::lock_guard guard(requestMutex_);
        running_ = true;
        workerId_ = GetCurrentThreadId();
    }
    runningChanged_.notify_all();
}

void DirectoryChangeMonitor::leaveRunning() {
    {
        // Leaving the list first stops new broadcasts from posting here. A request posted after
        // that finds running_ false and completes at once.
        std::lock_guard guard(runningListMutex());
        std::erase(runningMonitors(), this);
    }
    // Requests still queued are completed unapplied, so their waiters return false at once instead
    // of at their deadlines.
    std::deque<std::shared_ptr<Request>> abandoned;
    {
        std::lock_guard guard(requestMutex_);
        running_ = false;
        ended_ = true;
        workerId_ = 0;
        abandoned.swap(requests_);
    }
    // No one waits for a worker that is gone.
    for (const auto& request : abandoned) request->complete();
    runningChanged_.notify_all();
}

void DirectoryChangeMonitor::report() {
    // Every record of one read is delivered under lock_, the same lock that apply and the derived
    // class's tables use.
    std::lock_guard guard(lock_);
    for (const platform::FolderChangeRecord& record : watcher_.readChanges()) deliver(record);
}

void DirectoryChangeMonitor::deliver(const platform::FolderChangeRecord& record) {
    const auto it = directories_.find(record.folder);
    // Records for a watch no longer in directories_, such as one removed meanwhile, are dropped.
    if (it == directories_.end()) return;
    // A copy: a notification may end the folder's watch.
    const CString directory = it->second;
    trace(u"[ DirectoryChangeMonitor::deliver <trace> file = %s, action = %d]", record.name,
          static_cast<int>(record.change));
    switch (record.change) {
        case platform::FolderChange::Changed:
        case platform::FolderChange::Removed: {
            PhysicalPath full(directory);
            full.append(record.name);
            // Locked paths are skipped only for Changed and Removed; FolderGone and Overflow are
            // always passed on.
            if (lockedPaths_.count(full.str())) return;
            notify(record.change == platform::FolderChange::Removed, directory, record.name);
            return;
        }
        case platform::FolderChange::FolderGone:
            notify(true, directory, CString());
            return;
        case platform::FolderChange::Overflow:
            notify(false, directory, CString());
            return;
    }
}

void DirectoryChangeMonitor::notify(bool removed, const CString& directory, const CString& name) {
    // A notification that fails loses itself only; the watch goes on.
    try {
        if (removed)
            onRemove(directory, name);
        else
            onChange(directory, name);
    } catch (const CSE&) {
        // Structured exceptions leave as they do in apply. Only ordinary exceptions are traced and
        // swallowed.
        throw;
    } catch (...) {
        trace(u"[ DirectoryChangeMonitor::notify ] <error> the notification of %s in %s failed", name, directory);
    }
}

}  // namespace RealtimeBackup
