#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "AssistModule.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using assisttest::AssistModule;
using assisttest::Instance;
using Clock = std::chrono::steady_clock;

// Each test has a runtime folder of its own, so the exit events of parallel
// test processes never meet.
class UnloadInvisible : public ::testing::Test {
protected:
    testsupport::TempTree dir_;
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.root().c_str()};
    testsupport::ScopedEnv bound_{"BRIMVEL_ASSIST_CLOSE_WAIT_MS", "20000"};
    AssistModule assist_ = AssistModule::load();

    Clock::duration timedUnload() {
        const auto start = Clock::now();
        assist_.unloadInvisible();
        return Clock::now() - start;
    }
};

TEST_F(UnloadInvisible, WithoutAnInstanceReturnsAtOnce) {
    EXPECT_LT(timedUnload(), 1s);
}

TEST_F(UnloadInvisible, ReturnsAfterTheInstanceEnded) {
    Instance instance("exit");
    ASSERT_TRUE(instance.ready());
    EXPECT_LT(timedUnload(), 10s);
    EXPECT_TRUE(instance.ended());
    EXPECT_EQ(instance.exitCode(), 0);
}

TEST_F(UnloadInvisible, GivesUpOnAnInstanceThatStaysAfterTheBoundAndTheProcessWait) {
    testsupport::ScopedEnv bound("BRIMVEL_ASSIST_CLOSE_WAIT_MS", "400");
    Instance instance("ignore");
    ASSERT_TRUE(instance.ready());
    const auto took = timedUnload();
    EXPECT_GE(took, 400ms);
    EXPECT_LE(took, 400ms + 5000ms + 1500ms);
    EXPECT_FALSE(instance.ended());
}

// A setup program runs as root; the instance runs as the desktop user, with
// its exit event among that user's objects.
TEST_F(UnloadInvisible, AsRootClosesTheInstanceOfAnotherAccount) {
    if (const auto reason = testsupport::testUserUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    const passwd* account = getpwnam(assisttest::testUserName().c_str());
    ASSERT_NE(account, nullptr);
    const uid_t uid = account->pw_uid;
    const gid_t gid = account->pw_gid;
    const std::string name = account->pw_name, home = account->pw_dir;
    // The build tree need not be open to the test user; a copy of the
    // program in a folder of its own is.
    testsupport::TempTree programs;
    fs::copy_file(BRIMVEL_TEST_INSTANCE, programs / "brimvel");
    testsupport::giveToTestUser(programs.root());
    // The test user's runtime folder stays: a test of the event layer may be
    // using it at the same time.
    const fs::path sessionRuntime = "/run/user/" + std::to_string(uid);
    Instance instance("exit", (programs / "brimvel").string(), [&] {
        if (initgroups(name.c_str(), gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(99);
        setenv("HOME", home.c_str(), 1);
        // Where the user's session keeps its objects: its runtime
        // directory when it has one.
        if (fs::is_directory(sessionRuntime))
            setenv("XDG_RUNTIME_DIR", sessionRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    });
    ASSERT_TRUE(instance.ready());
    EXPECT_LT(timedUnload(), 10s);
    EXPECT_TRUE(instance.ended());
    EXPECT_EQ(instance.exitCode(), 0);
}

}  // namespace
