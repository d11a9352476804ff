#pragma once
// Threads as the program starts them: a procedure with one argument, an
// optional stack size, a priority that can only be lowered, and optionally
// held before it runs until ResumeThread. Threads are always joined, never
// detached: the CWinThread object waits for its thread when destroyed.
// A thread's handle is a kind of the handle table (Handles.h), signalled once
// the thread's procedure has returned.
#include <memory>

#include "platform/process/Handles.h"

using AFX_THREADPROC = UINT (*)(void*);

inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;
inline constexpr DWORD STILL_ACTIVE = 259;

inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// The kernel thread id (gettid) of the calling thread.
DWORD GetCurrentThreadId();

namespace platform {
class ThreadObject;
}

// The procedure's result, or STILL_ACTIVE while it runs. FALSE with
// ERROR_INVALID_HANDLE for a handle that is not a thread.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

class CWinThread {
public:
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;
    // Joins the thread, then closes m_hThread; one that was never resumed is
    // let go without running its procedure. Other handles to the thread (made
    // with DuplicateHandle) stay valid.
    ~CWinThread();

    // Lets a thread started with CREATE_SUSPENDED run. The previous suspend
    // count: 1 the first time, 0 after.
    DWORD ResumeThread();

    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;

private:
    friend std::unique_ptr<CWinThread> AfxBeginThread(AFX_THREADPROC, void*, int, UINT, DWORD);
    explicit CWinThread(std::shared_ptr<platform::ThreadObject> thread);
    std::shared_ptr<platform::ThreadObject> thread_;
};

// Starts `proc(param)` on a new thread; the thread's id is known on return.
// A stack size of 0 is the default size; a priority above normal is taken as
// normal. Null with the last error set when no thread could be started.
std::unique_ptr<CWinThread> AfxBeginThread(AFX_THREADPROC proc, void* param,
                                           int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                                           DWORD createFlags = 0);
