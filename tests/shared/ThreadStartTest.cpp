/*
 * Tests beginThread, which starts a thread object from a function, a parameter, a priority, a
 * stack size and creation flags. Each thread runs record, which stores the stack size, thread id
 * and nice value it sees into a Probe and returns 17. The tests compare these values with the
 * handle, thread id and exit code the object reports.
 */
#include "shared/BeginThread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <atomic>

#include "platform/errors/LastError.h"

namespace {

struct Probe {
    std::atomic<bool> ran{false};
    size_t stackSize = 0;
    DWORD id = 0;
    int nice = 0;
};

UINT record(void* param) {
    auto* probe = static_cast<Probe*>(param);
    pthread_attr_t attr;
    // pthread_getattr_np reads the running thread's own attributes, including the stack size it
    // was actually given.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &probe->stackSize);
        pthread_attr_destroy(&attr);
    }
    probe->id = GetCurrentThreadId();
    // On Linux a thread id passed to getpriority reads that single thread's nice value.
    probe->nice = getpriority(PRIO_PROCESS, probe->id);
    probe->ran = true;
    return 17;
}

TEST(ThreadStart, SuspendedThreadRunsOnlyWhenResumed) {
    Probe probe;
    auto thread = beginThread(&record, &probe, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_TRUE(thread);
    EXPECT_NE(thread->m_nThreadID, 0u);
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 100), WAIT_TIMEOUT);
    EXPECT_FALSE(probe.ran);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread->m_hThread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // ResumeThread returns the previous suspend count: 1 while the thread is still suspended, then
    // 0 once it runs.
    EXPECT_EQ(thread->ResumeThread(), 1u);
    EXPECT_EQ(thread->ResumeThread(), 0u);
    ASSERT_EQ(WaitForSingleObject(thread->m_hThread, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(thread->m_hThread, &code));
    EXPECT_EQ(code, 17u);
    EXPECT_EQ(probe.id, thread->m_nThreadID);
    // The object closes its handle when destroyed.
    const HANDLE handle = thread->m_hThread;
    thread.reset();
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ThreadStart, AThreadNeverResumedEndsWithoutRunning) {
    Probe probe;
    // Destroying the object while the thread is still suspended ends the thread without record
    // ever setting ran.
    beginThread(&record, &probe, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED).reset();
    EXPECT_FALSE(probe.ran);
}

TEST(ThreadStart, HonoursStackSizeAndLowersPriorityOnly) {
    constexpr UINT kStack = 512 * 1024;
    Probe small, lowered, raised;
    const int own = getpriority(PRIO_PROCESS, GetCurrentThreadId());
    beginThread(&record, &small, THREAD_PRIORITY_NORMAL, kStack).reset();
    beginThread(&record, &lowered, THREAD_PRIORITY_BELOW_NORMAL).reset();
    beginThread(&record, &raised, THREAD_PRIORITY_HIGHEST).reset();
    // The stack is at least the requested size and less than 64 KB above it.
    EXPECT_GE(small.stackSize, kStack);
    EXPECT_LT(small.stackSize, kStack + 64 * 1024);
    // Below normal raises the nice value, while highest leaves it equal to the creator's, so
    // priority is only ever lowered.
    EXPECT_GT(lowered.nice, own);
    EXPECT_EQ(raised.nice, own);
}

}  // namespace
