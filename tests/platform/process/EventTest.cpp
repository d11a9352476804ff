/*
 * Checks the event objects: auto and manual reset, failures on closed or invalid handles, wakeups
 * across threads, and named events that other processes reach through BackgroundChild and
 * ProcessSignal. Named tests use a fixture that points XDG_RUNTIME_DIR at a fresh temporary tree,
 * and the events appear as files in its brimvel/events folder. The named cases cover aliases, case
 * sensitivity, access rights, name sanitising, and refusal of a runtime folder the user does not
 * own. They also cover lifetime after the last holder is killed, and root opening another
 * account's object.
 */
#include "platform/process/Event.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <pwd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "platform/errors/LastError.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::BackgroundChild;
using testsupport::ProcessSignal;

// Every test gets a runtime folder of its own, so named objects of parallel
// test processes never meet.
class NamedEvents : public ::testing::Test {
protected:
    testsupport::TempTree dir_;
    // Members initialise in declaration order, so the tree exists before the variable points at
    // it, and root_ refers to the already built dir_.
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.root().c_str()};
    const fs::path& root_ = dir_.root();
};

TEST(UnnamedEvent, AutoResetReleasesOneWaitAndManualResetStays) {
    // Created signalled with auto reset: the first zero-timeout wait takes the signal and the
    // second times out.
    HANDLE autoEvent = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(autoEvent, nullptr);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, u"");  // an empty name is no name
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 10), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(autoEvent));
    EXPECT_TRUE(CloseHandle(manual));
}

TEST(UnnamedEvent, ClosedAndForeignHandlesFail) {
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(event));
    // The second close fails with ERROR_INVALID_HANDLE, and a wait on the closed handle gives
    // WAIT_FAILED with the same code.
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(nullptr));
    EXPECT_FALSE(SetEvent(reinterpret_cast<HANDLE>(uintptr_t(12345))));
    // A closed handle is never handed out again.
    HANDLE next = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_NE(next, event);
    CloseHandle(next);
}

TEST(EventConcurrency, AutoResetWakesExactlyOneOfTwoThreads) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> released{0};
    auto waiter = [&] {
        // Each waiter gives up after 300 ms, and the 50 ms sleep lets both start waiting before
        // SetEvent. Auto reset releases one thread and the other times out, so the count is 1.
        if (WaitForSingleObject(event, 300) == WAIT_OBJECT_0) ++released;
    };
    std::thread a(waiter), b(waiter);
    std::this_thread::sleep_for(50ms);
    SetEvent(event);
    a.join();
    b.join();
    EXPECT_EQ(released.load(), 1);
    CloseHandle(event);
}

TEST(EventConcurrency, ManualResetSetReleasesWaitersEvenWhenResetAtOnce) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> released{0};
    std::atomic<int> waiting{0};
    auto waiter = [&] {
        ++waiting;
        if (WaitForSingleObject(event, 2000) == WAIT_OBJECT_0) ++released;
    };
    std::thread a(waiter), b(waiter);
    while (waiting.load() < 2) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
    SetEvent(event);
    ResetEvent(event);
    a.join();
    b.join();
    EXPECT_EQ(released.load(), 2);
    CloseHandle(event);
}

TEST_F(NamedEvents, CreateOfAnExistingNameOpensItAndOpenOfAMissingOneFails) {
    // Opening a missing name fails with ERROR_FILE_NOT_FOUND. Create sets ERROR_SUCCESS for a new
    // name and ERROR_ALREADY_EXISTS for an existing one.
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Missing"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"Same");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The reset mode and state of a second create are ignored.
    HANDLE second = CreateEventW(nullptr, FALSE, TRUE, u"Same");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The second create asked for auto reset and a signalled state, yet the event starts
    // unsignalled and stays set after a wait, as the first create made it.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
    SetEvent(first);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);  // manual reset

    // Names are case-sensitive; "Local\" and the own account's session name
    // the same object as the bare name.
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"same"), nullptr);
    // The effective user's account name, used to build the "Session\<user>\Same" alias.
    const std::string self = getpwuid(geteuid())->pw_name;
    for (const std::u16string& name :
         {std::u16string(u"Local\\Same"), u"Session\\" + std::u16string(self.begin(), self.end()) + u"\\Same"}) {
        HANDLE alias = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
        ASSERT_NE(alias, nullptr);
        EXPECT_EQ(WaitForSingleObject(alias, 0), WAIT_OBJECT_0);
        CloseHandle(alias);
    }
    CloseHandle(first);
    CloseHandle(second);
    // Once both handles are closed, the name no longer exists.
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"Same"), nullptr);
}

TEST_F(NamedEvents, AccessRightsOfAnOpenedHandleAreEnforced) {
    HANDLE owner = CreateEventW(nullptr, TRUE, TRUE, u"Rights");
    // A handle opened with EVENT_MODIFY_STATE can reset but not wait (ERROR_ACCESS_DENIED). One
    // opened with SYNCHRONIZE can wait but not set. Since the reset went through the first handle,
    // the second one's wait times out.
    HANDLE modifyOnly = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Rights");
    ASSERT_NE(modifyOnly, nullptr);
    EXPECT_EQ(WaitForSingleObject(modifyOnly, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(ResetEvent(modifyOnly));
    HANDLE syncOnly = OpenEventW(SYNCHRONIZE, FALSE, u"Rights");
    EXPECT_FALSE(SetEvent(syncOnly));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(WaitForSingleObject(syncOnly, 0), WAIT_TIMEOUT);
    for (HANDLE h : {owner, modifyOnly, syncOnly}) CloseHandle(h);
}

TEST_F(NamedEvents, NamesNeverLeaveTheEventFolder) {
    // Names with separators, dots, a leading dot, a Global prefix or non-ASCII characters are all
    // accepted. Every file must then sit directly in brimvel/events, never above it or in a
    // subfolder.
    const char16_t* names[] = {u"../escape", u"a/b", u".lock", u"Global\\..", u"\u00e4\u6f22"};
    std::vector<HANDLE> handles;
    for (const char16_t* name : names) {
        handles.push_back(CreateEventW(nullptr, TRUE, FALSE, name));
        ASSERT_NE(handles.back(), nullptr) << GetLastError();
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    }
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
        if (entry.is_directory()) continue;
        ++files;
        EXPECT_EQ(entry.path().parent_path(), root_ / "brimvel" / "events");
    }
    EXPECT_EQ(files, std::size(names) + 1);  // and the folder's lock file
    // A 300-character name is refused with ERROR_FILENAME_EXCED_RANGE.
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, std::u16string(300, u'x').c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    for (HANDLE h : handles) CloseHandle(h);
}

// A user's folder of objects that is not the user's alone holds no object.
// "Access denied" would read as another account's object, which the program
// takes for a running instance of its own.
TEST_F(NamedEvents, ARuntimeFolderNotTheUsersOwnHoldsNoObject) {
    const fs::path folder = root_ / "brimvel";
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    // Each case puts something else at the folder's path. Open and create must both fail with
    // ERROR_BAD_PATHNAME, and the path is cleared before the next case. The owner-change case
    // needs root, so it is added only when running as root.
    std::vector<Case> cases = {
        {"a link to a folder of the user's", [&] { fs::create_directory_symlink(root_, folder); }},
        {"a file", [&] { std::ofstream(folder) << "x"; }},
    };
    if (geteuid() == 0)
        cases.push_back({"another user's folder", [&] {
                             fs::create_directory(folder);
                             ASSERT_EQ(chown(folder.c_str(), 4321, 4321), 0);
                         }});
    for (const Case& c : cases) {
        c.make();
        EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"Squatted"), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_BAD_PATHNAME) << c.what;
        EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"Squatted"), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_BAD_PATHNAME) << c.what;
        fs::remove_all(folder);
    }
}

TEST_F(NamedEvents, AutoResetIsConsumedOnceAcrossProcesses) {
    // Each child opens the event, posts ready and waits up to 1500 ms. It exits 0 if released, 1
    // on timeout and 2 if the open failed. Auto reset stays set until taken, so exactly one child
    // gets it and the parent then finds the event unsignalled.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"AutoAcross");
    ProcessSignal ready;
    auto waiter = [&] {
        HANDLE mine = OpenEventW(SYNCHRONIZE, FALSE, u"AutoAcross");
        if (!mine) return 2;
        ready.post();
        return WaitForSingleObject(mine, 1500) == WAIT_OBJECT_0 ? 0 : 1;
    };
    BackgroundChild a(waiter), b(waiter);
    ASSERT_TRUE(ready.wait(5000));
    ASSERT_TRUE(ready.wait(5000));
    SetEvent(event);
    const int ra = a.wait(), rb = b.wait();
    EXPECT_EQ((ra == 0) + (rb == 0), 1) << ra << " " << rb;
    EXPECT_EQ((ra == 1) + (rb == 1), 1);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST_F(NamedEvents, ManualResetIsSeenByTwoPollingProcesses) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"ManualAcross");
    ProcessSignal ready;
    auto poller = [&] {
        HANDLE mine = OpenEventW(SYNCHRONIZE, FALSE, u"ManualAcross");
        if (!mine) return 2;
        ready.post();
        // 500 polls 10 ms apart give each child about 5 s. Manual reset stays set, so both
        // children see it.
        for (int i = 0; i < 500; ++i) {
            if (WaitForSingleObject(mine, 0) == WAIT_OBJECT_0) return 0;
            usleep(10'000);
        }
        return 1;
    };
    BackgroundChild a(poller), b(poller);
    ASSERT_TRUE(ready.wait(5000));
    ASSERT_TRUE(ready.wait(5000));
    SetEvent(event);
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    CloseHandle(event);
}

TEST_F(NamedEvents, ExistenceEndsWhenTheOnlyHolderIsKilled) {
    ProcessSignal ready;
    BackgroundChild holder([&] {
        // The holder creates a signalled event and blocks in pause() until killed. The parent has
        // already closed its own handle, so after SIGKILL the name must be gone.
        if (!CreateEventW(nullptr, TRUE, TRUE, u"Held")) return 2;
        ready.post();
        pause();
        return 0;
    });
    ASSERT_TRUE(ready.wait(5000));
    HANDLE seen = OpenEventW(SYNCHRONIZE, FALSE, u"Held");
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(WaitForSingleObject(seen, 0), WAIT_OBJECT_0);
    CloseHandle(seen);

    holder.kill(SIGKILL);
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"Held"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A new object starts under the name, with its own state.
    HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, u"Held");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
    CloseHandle(fresh);
}

TEST_F(NamedEvents, WaitTimesOutThenSucceedsWhenAnotherProcessSets) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"Timed");
    const auto start = std::chrono::steady_clock::now();
    // Timing is measured with a 10 ms margin below the 500 ms timeout.
    EXPECT_EQ(WaitForSingleObject(event, 500), WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 490ms);

    ProcessSignal ready;
    BackgroundChild setter([&] {
        HANDLE mine = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Timed");
        if (!mine) return 2;
        ready.post();
        // The setter waits 50 ms after ready, so the parent is most likely already blocked when
        // SetEvent arrives.
        usleep(50'000);
        return SetEvent(mine) ? 0 : 1;
    });
    ASSERT_TRUE(ready.wait(5000));
    EXPECT_EQ(WaitForSingleObject(event, 500), WAIT_OBJECT_0);
    EXPECT_EQ(setter.wait(), 0);
    CloseHandle(event);
}

TEST_F(NamedEvents, OtherAccountsObjectsAreForRootOnly) {
    if (const auto reason = testsupport::testUserUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    // The test user's own folder, as its session would have it without a
    // runtime directory.
    const char* configured = std::getenv("BRIMVEL_TEST_USER");
    const std::string user = configured && *configured ? configured : "brimveltest";
    const passwd* account = getpwnam(user.c_str());
    ASSERT_NE(account, nullptr);
    // The folder used when no runtime directory is set, named after the test user's uid. hadFolder
    // makes the test remove it only if the test created it.
    const fs::path userFolder = "/tmp/brimvel-" + std::to_string(account->pw_uid);
    const bool hadFolder = fs::exists(userFolder);
    ProcessSignal ready;
    // runAsTestUser runs on its own thread through std::async because the parent must open and set
    // the event while the child waits.
    auto result = std::async(std::launch::async, [&] {
        return testsupport::runAsTestUser([&] {
            unsetenv("XDG_RUNTIME_DIR");
            HANDLE own = CreateEventW(nullptr, TRUE, FALSE, u"UserObject");
            // The test user must be refused root's session name with ERROR_ACCESS_DENIED. The
            // child exits 0 only if its create, that refusal and root's set within 5 s all hold.
            const bool denied = !OpenEventW(SYNCHRONIZE, FALSE, u"Session\\root\\UserObject") &&
                                GetLastError() == ERROR_ACCESS_DENIED;
            ready.post();
            const bool setByRoot = WaitForSingleObject(own, 5000) == WAIT_OBJECT_0;
            CloseHandle(own);
            _exit(own && denied && setByRoot ? 0 : 1);
        });
    });
    ASSERT_TRUE(ready.wait(5000));
    const std::u16string name = u"Session\\" + std::u16string(user.begin(), user.end()) + u"\\UserObject";
    // Running as root, the parent reaches the user's object through the "Session\<user>\" prefix
    // and sets it, which releases the child's wait.
    HANDLE fromRoot = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
    EXPECT_NE(fromRoot, nullptr) << GetLastError();
    SetEvent(fromRoot);
    CloseHandle(fromRoot);
    const auto child = result.get();
    EXPECT_EQ(child.exitCode, 0) << child.err;
    if (!hadFolder) fs::remove_all(userFolder);
}

}  // namespace
