// Files, events and threads share one handle table: one CloseHandle,
// DuplicateHandle and WaitForSingleObject for all of them, and no call of one
// kind accepts a handle of another.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/files/FileApi.h"
#include "platform/files/FindFile.h"
#include "platform/process/Event.h"
#include "platform/process/Thread.h"
#include "support/TestEnvironment.h"

namespace {

// Exit code 7 is what threadCall demands, so only a real thread handle whose thread has finished
// passes that probe.
UINT returnSeven(void*) { return 7; }

// Each kind's own call: true when it accepted the handle.
bool fileCall(HANDLE h) {
    // Only success matters; the size read into this local is never checked.
    LARGE_INTEGER size{};
    return GetFileSizeEx(h, &size);
}
bool eventCall(HANDLE h) { return SetEvent(h); }
bool threadCall(HANDLE h) {
    DWORD code = 0;
    // Any exit code other than 7 counts as a refusal, so a thread that has not yet returned from
    // returnSeven fails this probe.
    return GetExitCodeThread(h, &code) && code == 7;
}
bool findCall(HANDLE h) {
    WIN32_FIND_DATAW data;
    // Running out of entries (ERROR_NO_MORE_FILES) still means the handle was accepted, so the
    // probe passes however many entries the listing has left.
    return FindNextFileW(h, &data) || GetLastError() == ERROR_NO_MORE_FILES;
}

// call is compared by pointer in the second test to skip each kind's own probe, so kinds that
// share a probe also share that comparison.
struct Kind {
    const char* name;
    std::function<HANDLE()> open;
    bool (*call)(HANDLE);
};

class HandleTable : public ::testing::Test {
protected:
    testsupport::TempTree dir_;
    // Members initialise in declaration order, so dir_ already exists when this reads dir_.root();
    // the variable is restored when the fixture is destroyed.
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.root().c_str()};

    // Every kernel object kind, each opened signalled.
    std::vector<Kind> kinds() {
        // Built fresh on each call; each open lambda makes a new object every time it runs. Both
        // events are manual-reset and start signalled, which is why waits on them succeed and
        // SetEvent is accepted.
        return {
            {"file",
             [this] {
                 // CREATE_ALWAYS with share mode 0 makes or truncates the same file on every open.
                 return CreateFileW(dir_.at("file"), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
             },
             &fileCall},
            {"unnamed event", [] { return CreateEventW(nullptr, TRUE, TRUE, nullptr); }, &eventCall},
            {"named event", [] { return CreateEventW(nullptr, TRUE, TRUE, u"TableEvent"); }, &eventCall},
            // A handle of its own that outlives the ended, joined thread.
            {"thread",
             [] {
                 HANDLE own = nullptr;
                 auto thread = AfxBeginThread(&returnSeven, nullptr);
                 // On either failure this returns a null handle, which the caller's
                 // ASSERT_NE(handle, nullptr) turns into a stopped test.
                 if (!thread || !DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &own, 0,
                                                 FALSE, DUPLICATE_SAME_ACCESS))
                     return HANDLE{};
                 return own;
             },
             &threadCall},
        };
    }

    HANDLE findHandle() {
        // Writes a file first so the "*" pattern has at least one entry to find.
        dir_.write("listed");
        WIN32_FIND_DATAW data;
        return FindFirstFileW(dir_.at("*"), &data);
    }
};

// For each kind the order is: wait on the fresh handle, make duplicates, close the original, check
// that the closed value is refused everywhere, then use the object through the surviving
// duplicate.
TEST_F(HandleTable, OneCloseDuplicateAndWaitServeEveryKind) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        HANDLE handle = kind.open();
        ASSERT_NE(handle, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        // The 5000 ms limit covers the thread kind, whose handle is signalled only once
        // returnSeven has ended.
        EXPECT_EQ(WaitForSingleObject(handle, 5000), WAIT_OBJECT_0);

        HANDLE copy = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
        EXPECT_NE(copy, handle);
        // A duplicate without SYNCHRONIZE may not wait.
        HANDLE noRights = nullptr;
        // Access 0 without DUPLICATE_SAME_ACCESS gives a handle with no rights at all.
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &noRights, 0, FALSE, 0));
        EXPECT_EQ(WaitForSingleObject(noRights, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        // Moving a handle closes its source.
        HANDLE moved = nullptr;
        // The new handle asks for SYNCHRONIZE itself, so it can wait at 104 even though its source
        // could not; DUPLICATE_CLOSE_SOURCE is why the close at 103 fails.
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), noRights, GetCurrentProcess(), &moved, SYNCHRONIZE, FALSE,
                                    DUPLICATE_CLOSE_SOURCE));
        EXPECT_FALSE(CloseHandle(noRights));
        EXPECT_EQ(WaitForSingleObject(moved, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(CloseHandle(moved));

        EXPECT_TRUE(CloseHandle(handle));
        // Once closed, the same value is refused with ERROR_INVALID_HANDLE by close, wait and
        // duplicate alike; moved is only reused as an output slot.
        EXPECT_FALSE(CloseHandle(handle));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &moved, 0, FALSE,
                                     DUPLICATE_SAME_ACCESS));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

        // The object lives on behind the duplicate.
        EXPECT_TRUE(kind.call(copy));
        // After the kind's own call the object is still signalled: an event stays set, and a
        // thread stays ended.
        EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(CloseHandle(copy));
    }
}

// Each handle goes to every call meant for another kind, and each such call must fail with
// ERROR_INVALID_HANDLE and leave the handle working.
TEST_F(HandleTable, AHandleOfAnotherKindIsInvalidAndStaysOpen) {
    const std::vector<std::pair<const char*, bool (*)(HANDLE)>> calls = {
        {"GetFileSizeEx", &fileCall},
        {"SetEvent", &eventCall},
        {"ResetEvent", [](HANDLE h) -> bool { return ResetEvent(h); }},
        {"GetExitCodeThread", &threadCall},
        {"FindNextFileW", &findCall},
        {"FindClose", [](HANDLE h) -> bool { return FindClose(h); }},
    };
    auto all = kinds();
    all.push_back({"find", [this] { return findHandle(); }, &findCall});
    for (const Kind& kind : all) {
        HANDLE handle = kind.open();
        ASSERT_NE(handle, nullptr) << kind.name;
        for (const auto& [name, call] : calls) {
            const bool own = call == kind.call || (kind.call == &eventCall && std::string(name) == "ResetEvent") ||
                             (kind.call == &findCall && std::string(name) == "FindClose");
            if (own) continue;
            SCOPED_TRACE(std::string(kind.name) + " given to " + name);
            // Clearing the error first keeps a stale ERROR_INVALID_HANDLE from an earlier call
            // from satisfying the check at 144.
            SetLastError(ERROR_SUCCESS);
            EXPECT_FALSE(call(handle));
            EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        }
        // FindClose is skipped for the listing above, so the listing is still open here and its
        // own call can run.
        EXPECT_TRUE(kind.call(handle)) << kind.name << " was disturbed by a call for another kind";
        if (kind.call == &findCall) {
            // A listing is no kernel object.
            EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
            EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
            EXPECT_FALSE(CloseHandle(handle));
            EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
            // A listing handle closes only through FindClose.
            EXPECT_TRUE(FindClose(handle));
        } else {
            EXPECT_TRUE(CloseHandle(handle));
        }
    }
}

TEST(HandleConcurrency, WaitersOfAThreadAreReleasedWhileItsHandlesClose) {
    // Starting suspended lets all three duplicates exist before the thread can run and end.
    auto thread = AfxBeginThread(&returnSeven, nullptr, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_TRUE(thread);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        HANDLE own = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &own, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
        waiters.emplace_back([own, &released] {
            // Each waiter adds one for a successful wait and one for exit code 7, so three waiters
            // give 3 × 2 = 6.
            if (WaitForSingleObject(own, 10000) == WAIT_OBJECT_0) ++released;
            DWORD code = 0;
            if (GetExitCodeThread(own, &code) && code == 7) ++released;
            CloseHandle(own);
        });
    }
    thread->ResumeThread();
    // The waiters hold their own duplicates, so closing the original handle must not cut their
    // waits short.
    thread.reset();  // joins and closes its handle while the others may still wait
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(released.load(), 6);
}

}  // namespace
