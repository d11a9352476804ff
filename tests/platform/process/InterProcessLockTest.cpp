/*
 * Checks InterProcessLock on one file in a temporary tree: shared holders coexist, while an
 * exclusive request conflicts with any holder. A granted lock reports held(), and a refused one
 * reports the refusal code through error(). Destroying the object lets the next request through.
 * The first test pairs holders inside this process. The second puts the shared holder in a child
 * process and uses two ProcessSignals to order the steps: the child posts holding once it has the
 * lock, then waits for release.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/errors/LastError.h"
#include "platform/process/InterProcessLock.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace {

using platform::InterProcessLock;
using Kind = InterProcessLock::Kind;

class InterProcessLockTest : public ::testing::Test {
protected:
    // Each test gets its own TempTree, so the lock file is never shared between tests.
    std::string path() const { return (tree / "readers").string(); }
    testsupport::TempTree tree;
};

}  // namespace

TEST_F(InterProcessLockTest, ATryAgainstAHolderInThisProcess) {
    struct Case {
        Kind held;
        Kind tried;
        bool granted;
    };
    const Case cases[] = {
        {Kind::Shared, Kind::Shared, true},
        {Kind::Shared, Kind::Exclusive, false},
        {Kind::Exclusive, Kind::Shared, false},
        {Kind::Exclusive, Kind::Exclusive, false},
    };
    for (const Case& c : cases) {
        // Combines the held and tried kinds into one number that names the case in failure
        // messages.
        SCOPED_TRACE(static_cast<int>(c.held) * 2 + static_cast<int>(c.tried));
        auto first = std::make_unique<InterProcessLock>(path(), 0600, c.held, false);
        ASSERT_TRUE(first->held());
        {
            const InterProcessLock second(path(), 0600, c.tried, false);
            EXPECT_EQ(second.held(), c.granted);
            // A granted lock reports error 0; a refused one reports ERROR_LOCK_VIOLATION.
            EXPECT_EQ(second.error(), c.granted ? 0u : ERROR_LOCK_VIOLATION);
        }
        first.reset();
        // Once the holder is destroyed, the kind that was just refused is granted, so the lock
        // goes when its object goes.
        EXPECT_TRUE(InterProcessLock(path(), 0600, c.tried, false).held());
    }
}

TEST_F(InterProcessLockTest, ASharedHolderInAnotherProcessKeepsAnExclusiveTryOut) {
    testsupport::ProcessSignal holding, release;
    testsupport::BackgroundChild child([&] {
        const InterProcessLock shared(path(), 0600, Kind::Shared, false);
        // Exit codes tell the failures apart: 1 means the lock was not granted, 2 means release
        // never came.
        if (!shared.held()) return 1;
        holding.post();
        return release.wait(60000) ? 0 : 2;
    });
    // Waiting for holding ensures the child owns its lock before the parent tries anything.
    ASSERT_TRUE(holding.wait(60000));
    EXPECT_FALSE(InterProcessLock(path(), 0600, Kind::Exclusive, false).held());
    EXPECT_TRUE(InterProcessLock(path(), 0600, Kind::Shared, false).held());
    release.post();
    EXPECT_EQ(child.wait(), 0);
    // After the child has exited, an exclusive lock is granted again.
    EXPECT_TRUE(InterProcessLock(path(), 0600, Kind::Exclusive, false).held());
}
