/*
 * Runs thread procedures on pthreads behind a Windows-style handle. The creator and the new thread
 * share a ThreadObject, read it under its mutex, and announce each change on its condition
 * variable. AfxBeginThread starts the thread and blocks until the thread has published its kernel
 * id. The thread then waits until it is released, which happens at once unless it was created
 * suspended, or later through ResumeThread. It runs the procedure unless cancelled and records the
 * exit code. Destroying the CWinThread cancels a thread that was never released, then joins it, so
 * it blocks until the procedure returns.
 */
#include "Thread.h"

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

#include "LastError.h"
#include "StructuredException.h"

// State shared by the creator's handle and the running thread; every field after the mutex is read
// and written under it.
class ThreadObject {
public:
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;    // the id is known
    bool released = false;   // may run (or, with `cancelled`, end at once)
    bool cancelled = false;
    bool finished = false;
    DWORD id = 0;
    // Stays STILL_ACTIVE until the procedure returns; a thread cancelled before release ends with
    // 0.
    DWORD exitCode = STILL_ACTIVE;
    pthread_t native{};
    AFX_THREADPROC proc = nullptr;
    void* param = nullptr;
    int priority = THREAD_PRIORITY_NORMAL;
};

namespace {

// How much nicer than its creator a thread of each lowered priority runs.
int niceIncrement(int priority) {
    // Only lowered priorities change anything; e.g. a below-normal thread runs 5 nicer, and normal
    // or higher priorities return 0.
    if (priority <= THREAD_PRIORITY_IDLE) return 19;
    if (priority <= THREAD_PRIORITY_LOWEST) return 10;
    if (priority <= THREAD_PRIORITY_BELOW_NORMAL) return 5;
    return 0;
}

void lowerPriority(int priority) {
    const int increment = niceIncrement(priority);
    if (increment == 0) return;
    // errno is cleared because -1 is also a valid nice value, so only -1 with errno set means
    // failure.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadId()));
    if (current == -1 && errno != 0) return;
    // On Linux, PRIO_PROCESS with a thread id changes only that thread; the result is capped at
    // 19, the nicest value.
    setpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadId()), std::min(19, current + increment));
}

void* threadMain(void* arg) {
    // The heap copy of the handle keeps the state alive until this thread holds its own reference,
    // then it is freed here.
    const HTHREAD self = *static_cast<HTHREAD*>(arg);
    delete static_cast<HTHREAD*>(arg);
    platform::ensureAltSignalStack();
    lowerPriority(self->priority);
    std::unique_lock lock(self->mutex);
    self->id = GetCurrentThreadId();
    self->started = true;
    self->changed.notify_all();
    // The mutex is released while waiting and again while the procedure runs, so the creator and
    // other waiters are not blocked.
    self->changed.wait(lock, [&] { return self->released; });
    const bool run = !self->cancelled;
    lock.unlock();
    const DWORD code = run ? self->proc(self->param) : 0;
    lock.lock();
    self->exitCode = code;
    self->finished = true;
    self->changed.notify_all();
    return nullptr;
}

size_t stackBytes(UINT requested) {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages, at least PTHREAD_STACK_MIN; e.g. 10000 bytes with 4096-byte pages
    // becomes 12288.
    const size_t rounded = (static_cast<size_t>(requested) + page - 1) / page * page;
    return std::max<size_t>(rounded, PTHREAD_STACK_MIN);
}

}  // namespace

// The kernel's thread id, not the pthread_t; lowerPriority passes the same id to setpriority.
DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

DWORD WaitForThread(const HTHREAD& thread, DWORD milliseconds) {
    // A null handle is never signalled, so every wait on it times out.
    if (!thread) return WAIT_TIMEOUT;
    std::unique_lock lock(thread->mutex);
    const auto done = [&] { return thread->finished; };
    if (milliseconds == INFINITE) {
        thread->changed.wait(lock, done);
        return WAIT_OBJECT_0;
    }
    // wait_for with the predicate gives whether the thread finished, checking again after spurious
    // wake-ups.
    return thread->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), done) ? WAIT_OBJECT_0
                                                                                          : WAIT_TIMEOUT;
}

// Gives STILL_ACTIVE while the procedure is still running, since exitCode is only set when it
// ends.
BOOL GetExitCodeThread(const HTHREAD& thread, DWORD* exitCode) {
    if (!thread || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard lock(thread->mutex);
    *exitCode = thread->exitCode;
    return TRUE;
}

CWinThread::~CWinThread() {
    {
        std::lock_guard lock(m_hThread->mutex);
        // A thread still waiting for release would block the join forever, so it is released as
        // cancelled and ends without running the procedure.
        if (!m_hThread->released) {
            m_hThread->cancelled = true;
            m_hThread->released = true;
            m_hThread->changed.notify_all();
        }
    }
    pthread_join(m_hThread->native, nullptr);
}

// Answers 1 for the call that released the thread and 0 once it already runs; suspensions are not
// counted.
DWORD CWinThread::ResumeThread() {
    std::lock_guard lock(m_hThread->mutex);
    if (m_hThread->released) return 0;
    m_hThread->released = true;
    m_hThread->changed.notify_all();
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
    // A stack size of 0 keeps the default stack size.
    int err = stackSize ? pthread_attr_setstacksize(&attr, stackBytes(stackSize)) : 0;
    auto* arg = new HTHREAD(state);
    if (err == 0) err = pthread_create(&state->native, &attr, &threadMain, arg);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        // The thread never started, so the handle copy meant for threadMain is freed here.
        delete arg;
        platform::setLastErrorFromErrno(err);
        return nullptr;
    }
    std::unique_ptr<CWinThread> thread(new CWinThread());
    thread->m_hThread = state;
    std::unique_lock lock(state->mutex);
    // Waits for threadMain to publish its id, so m_nThreadID is valid when the handle is returned.
    state->changed.wait(lock, [&] { return state->started; });
    thread->m_nThreadID = state->id;
    return thread;
}
