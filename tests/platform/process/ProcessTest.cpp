/*
 * Checks the process list and process handles. runningProcesses() must list this process with its
 * effective user and program name, and runningProcessNames() must contain that name. A handle from
 * OpenProcess becomes signalled as soon as the child ends, even before the child is reaped.
 * OpenProcess refuses pids that name no process. Waiting on a process handle needs SYNCHRONIZE
 * access. Children come from BackgroundChild and are released through a ProcessSignal.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/errors/LastError.h"
#include "platform/process/ProcessHandle.h"
#include "platform/process/ProcessList.h"
#include "support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;
using testsupport::BackgroundChild;
using testsupport::ProcessSignal;

TEST(ProcessList, ListsThisProcessWithItsOwnerAndProgramName) {
    const auto processes = platform::runningProcesses();
    ASSERT_TRUE(processes.has_value());
    const auto self = std::find_if(processes->begin(), processes->end(),
                                   [](const auto& p) { return p.pid == static_cast<uint32_t>(getpid()); });
    ASSERT_NE(self, processes->end());
    EXPECT_EQ(self->owner, geteuid());
    // The test binary is expected to be named platform_tests.
    EXPECT_EQ(self->name, CString(u"platform_tests"));
    const auto names = platform::runningProcessNames();
    EXPECT_NE(std::find(names.begin(), names.end(), self->name), names.end());
}

TEST(ProcessHandle, WaitEndsWhenTheProcessEndsEvenUnreaped) {
    ProcessSignal go;
    BackgroundChild child([&] { return go.wait(10'000) ? 0 : 1; });
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(child.pid()));
    ASSERT_NE(process, nullptr) << GetLastError();
    // The child is still blocked on go, so a 50 ms wait times out.
    EXPECT_EQ(WaitForSingleObject(process, 50), WAIT_TIMEOUT);
    go.post();
    // The child is not reaped until child.wait(): a zombie counts as ended.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(process, 10'000), WAIT_OBJECT_0);
    // Finishing well under the 10 s limit shows the wait ended because the child ended, not
    // because it timed out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    siginfo_t info{};
    // WNOWAIT only looks, so the child stays unreaped here, and child.wait() can still collect its
    // exit code at 293.
    EXPECT_EQ(waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOHANG | WNOWAIT), 0);
    EXPECT_EQ(info.si_pid, child.pid());
    EXPECT_TRUE(CloseHandle(process));
    EXPECT_EQ(child.wait(), 0);
}

TEST(ProcessHandle, ProcessesThatDoNotExistCannotBeOpened) {
    BackgroundChild child([] { return 0; });
    const DWORD pid = static_cast<DWORD>(child.pid());
    child.wait();
    // Checks three pids: the already reaped child's, 0, and a very large value. Each must give
    // null with ERROR_INVALID_PARAMETER.
    for (const DWORD gone : {pid, DWORD{0}, DWORD{0xFFFFFFF0}}) {
        SetLastError(0);
        EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, gone), nullptr) << gone;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << gone;
    }
}

TEST(ProcessHandle, WaitingNeedsSynchronizeAccess) {
    // Opening with access 0 succeeds, but it leaves no right to wait.
    HANDLE self = OpenProcess(0, FALSE, static_cast<DWORD>(getpid()));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(WaitForSingleObject(self, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(self);
}

}  // namespace
