/*
 * Runs AFX_THREADPROC functions on pthreads. One shared ThreadObject links the thread, its
 * registered handle and its CWinThread. The thread publishes its id, then waits under the object's
 * mutex until released, so CREATE_SUSPENDED threads run only after ResumeThread. Waiting on the
 * handle ends once finished is set.
 */
#include "platform/process/Thread.h"

#include <limits.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/errors/LastError.h"
#include "platform/errors/StructuredException.h"

namespace platform {

// The state one started thread shares with its handles and its CWinThread.
class ThreadObject : public WaitableObject {
public:
    // finished is set under the same mutex by threadMain, so the predicate cannot miss the end.
    DWORD wait(DWORD milliseconds) override {
        std::unique_lock lock(mutex);
        const auto done = [&] { return finished; };
        if (milliseconds == INFINITE)
            changed.wait(lock, done);
        else if (!changed.wait_for(lock, std::chrono::milliseconds(milliseconds), done))
            return WAIT_TIMEOUT;
        return WAIT_OBJECT_0;
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;    // the id is known
    bool released = false;   // may run (or, with `cancelled`, end at once)
    bool cancelled = false;
    bool finished = false;
    DWORD id = 0;
    // exitCode stays STILL_ACTIVE until the procedure returns. A thread cancelled before release
    // ends with 0.
    DWORD exitCode = STILL_ACTIVE;
    pthread_t native{};
    AFX_THREADPROC proc = nullptr;
    void* param = nullptr;
    int priority = THREAD_PRIORITY_NORMAL;
};

}  // namespace platform

using platform::ThreadObject;

namespace {

// How much nicer than its creator a thread of each lowered priority runs.
int niceIncrement(int priority) {
    // Only lowered priorities change the nice value; normal and higher priorities add 0.
    if (priority <= THREAD_PRIORITY_IDLE) return 19;
    if (priority <= THREAD_PRIORITY_LOWEST) return 10;
    if (priority <= THREAD_PRIORITY_BELOW_NORMAL) return 5;
    return 0;
}

void lowerPriority(int priority) {
    const int increment = niceIncrement(priority);
    if (increment == 0) return;
    // getpriority can legitimately return -1, so errno is cleared first to tell that apart from a
    // failure.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadId()));
    if (current == -1 && errno != 0) return;
    // Passing the thread id with PRIO_PROCESS changes only this thread on Linux. The result is
    // capped at 19, the highest nice value.
    setpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadId()), std::min(19, current + increment));
}

void* threadMain(void* arg) {
    // The heap shared_ptr kept the state alive between pthread_create and this point. Once the
    // copy is taken, it is deleted here and not by the creator.
    const std::shared_ptr<ThreadObject> self = *static_cast<std::shared_ptr<ThreadObject>*>(arg);
    delete static_cast<std::shared_ptr<ThreadObject>*>(arg);
    platform::ensureAltSignalStack();
    lowerPriority(self->priority);
    std::unique_lock lock(self->mutex);
    self->id = GetCurrentThreadId();
    self->started = true;
    // AfxBeginThread is blocked until this notification, and only then fills m_nThreadID.
    self->changed.notify_all();
    self->changed.wait(lock, [&] { return self->released; });
    const bool run = !self->cancelled;
    lock.unlock();
    // The procedure runs without the mutex, so other threads can wait on the handle or read the
    // exit code meanwhile.
    const DWORD code = run ? self->proc(self->param) : 0;
    lock.lock();
    self->exitCode = code;
    self->finished = true;
    self->changed.notify_all();
    return nullptr;
}

size_t stackBytes(UINT requested) {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounded up to whole pages: with 4096-byte pages, 10000 becomes 12288. The result is never
    // below PTHREAD_STACK_MIN.
    const size_t rounded = (static_cast<size_t>(requested) + page - 1) / page * page;
    return std::max<size_t>(rounded, PTHREAD_STACK_MIN);
}

}  // namespace

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    const auto object = platform::handleObjectAs<ThreadObject>(thread);
    // FALSE for a handle that is not a thread, with no last error set here.
    if (!object) return FALSE;
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(object->mutex);
    *exitCode = object->exitCode;
    return TRUE;
}

CWinThread::CWinThread(std::shared_ptr<ThreadObject> thread)
    : m_hThread(platform::registerHandle(thread)), thread_(std::move(thread)) {}

CWinThread::~CWinThread() {
    {
        std::lock_guard lock(thread_->mutex);
        // A thread that was never released is released as cancelled, so it ends without running
        // its procedure, and the join below cannot block forever.
        if (!thread_->released) {
            thread_->cancelled = true;
            thread_->released = true;
            thread_->changed.notify_all();
        }
    }
    pthread_join(thread_->native, nullptr);
    if (m_hThread) CloseHandle(m_hThread);
}

DWORD CWinThread::ResumeThread() {
    std::lock_guard lock(thread_->mutex);
    // Returns 1 only when it released a suspended thread; a running or already released thread
    // gives 0.
    if (thread_->released) return 0;
    thread_->released = true;
    thread_->changed.notify_all();
    return 1;
}

std::unique_ptr<CWinThread> AfxBeginThread(AFX_THREADPROC proc, void* param, int priority, UINT stackSize,
                                           DWORD createFlags) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = std::make_shared<ThreadObject>();
    state->proc = proc;
    state->param = param;
    state->priority = priority;
    state->released = (createFlags & CREATE_SUSPENDED) == 0;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // A failing stack size skips pthread_create, and err carries its error number instead.
    int err = stackSize ? pthread_attr_setstacksize(&attr, stackBytes(stackSize)) : 0;
    auto* arg = new std::shared_ptr<ThreadObject>(state);
    if (err == 0) err = pthread_create(&state->native, &attr, &threadMain, arg);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        // The thread was never created, so the heap copy it would have deleted is freed here.
        // pthread functions return the error number rather than setting errno.
        delete arg;
        platform::setLastErrorFromErrno(err);
        return nullptr;
    }
    std::unique_ptr<CWinThread> thread(new CWinThread(state));
    std::unique_lock lock(state->mutex);
    // Waits for the thread to publish its id. An unsuspended thread may by then already be running
    // its procedure.
    state->changed.wait(lock, [&] { return state->started; });
    thread->m_nThreadID = state->id;
    return thread;
}
