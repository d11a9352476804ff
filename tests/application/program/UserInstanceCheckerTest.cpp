/*
 * Tests how UserInstanceChecker builds a per-user event name and tracks which user this process
 * holds, with XDG_RUNTIME_DIR pointed at a temporary tree made for each test. Claiming a user that
 * is already held fails, and claiming another user releases the first.
 */
#include <gtest/gtest.h>

#include "application/program/UserInstanceChecker.h"
#include "platform/process/Event.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

class UserInstances : public ::testing::Test {
protected:
    testsupport::TempTree root_;
    // Declared after root_, so the tree already exists when its path is read; members are
    // initialized in declaration order.
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", root_.root().string()};
};

TEST_F(UserInstances, EventNameCarriesTheUser) {
    // The OS profile of the tests behaves as Vista or later, where terminal
    // services are always present.
    EXPECT_EQ(UserInstanceChecker::makeEventName(u"anna"), u"Global\\Relumen_anna");
}

TEST_F(UserInstances, OneProcessHoldsOneUserAtATime) {
    EXPECT_FALSE(UserInstanceChecker::isInstanceUser(u"anna"));
    ASSERT_TRUE(UserInstanceChecker::setInstanceUser(u"anna"));
    EXPECT_TRUE(UserInstanceChecker::isInstanceUser(u"anna"));
    EXPECT_FALSE(UserInstanceChecker::setInstanceUser(u"anna"));

    ASSERT_TRUE(UserInstanceChecker::setInstanceUser(u"bert"));
    EXPECT_FALSE(UserInstanceChecker::isInstanceUser(u"anna"));
    EXPECT_TRUE(UserInstanceChecker::isInstanceUser(u"bert"));
}

TEST_F(UserInstances, AnotherProcessHoldingTheUserRefusesIt) {
    const CString name = UserInstanceChecker::makeEventName(u"carla");
    testsupport::ProcessSignal ready;
    testsupport::ProcessSignal done;
    // The child creates the same named event, signals ready, and keeps it until done is posted or
    // its wait times out; it exits 0 only if it got a handle.
    testsupport::BackgroundChild holder([&] {
        HANDLE event = CreateEventW(nullptr, FALSE, TRUE, name);
        ready.post();
        done.wait(10'000);
        return event ? 0 : 1;
    });
    ASSERT_TRUE(ready.wait(10'000));
    EXPECT_TRUE(UserInstanceChecker::isInstanceUser(u"carla"));
    EXPECT_FALSE(UserInstanceChecker::setInstanceUser(u"carla"));
    done.post();
    EXPECT_EQ(holder.wait(), 0);
    // The child has ended and released the name, so this process can claim the user again.
    EXPECT_TRUE(UserInstanceChecker::setInstanceUser(u"carla"));
}
