/*
 * Tests AbstractOperation through TestOperation. A RecordingSink records each status and progress
 * it is sent as a string, in order. The cases cover how progress and status calls turn into those
 * strings, abort checks that reach up through parent operations, the status stack, and behaviour
 * with no sink.
 */
#include <gtest/gtest.h>

#include "OperationTestSupport.h"
#include "shared/BackupErrors.h"

namespace {

using optest::RecordingSink;
using optest::TestOperation;
using Events = std::vector<std::string>;

// setProgressValue sends a status of a single space before its progress. setProgress sends its two
// texts joined by a space, then the progress. setStatus with two empty texts gives "[ ]".
TEST(AbstractOperation, ProgressValueSendsASpaceStatusAndTheTotalPosition) {
    RecordingSink sink;
    TestOperation operation;
    operation.sink = &sink;
    operation.setTotal(50);
    operation.setProgressValue(7);
    operation.setProgress(8, u"Storing", u"a.txt");
    operation.setStatus(u"", u"");
    EXPECT_EQ(sink.events(), (Events{"status [ ]", "progress %TOTAL% 7/50", "status [Storing a.txt]",
                                     "progress %TOTAL% 8/50", "status [ ]"}));
}

TEST(AbstractOperation, AbortOfAGrandparentStopsTheNestedOperation) {
    RecordingSink sink;
    TestOperation outer;
    TestOperation middle;
    TestOperation inner;
    middle.parent = &outer;
    inner.parent = &middle;
    inner.sink = &sink;
    EXPECT_NO_THROW(inner.setProgressValue(1));
    outer.abort();
    // Only outer was aborted, so inner's own flag stays false. Its progress, status and check
    // calls still throw, because they look at every ancestor.
    EXPECT_FALSE(inner.isAborted());
    EXPECT_THROW(inner.setProgressValue(2), CAbortedException);
    EXPECT_THROW(inner.setStatus(u"a", u"b"), CAbortedException);
    EXPECT_THROW(inner.notifyProgress(u"item", 1, 2), CAbortedException);
    EXPECT_THROW(inner.checkAborted(), CAbortedException);
    // Status without progress has no abort check.
    EXPECT_NO_THROW(inner.notifyStatus(u"still"));
    // The total was never set, so the progress shows 1/0.
    EXPECT_EQ(sink.events(), (Events{"status [ ]", "progress %TOTAL% 1/0", "status [still]"}));
}

TEST(AbstractOperation, StatusStackRestoresTheEnclosingStatus) {
    RecordingSink sink;
    TestOperation operation;
    operation.sink = &sink;
    // Popping an empty stack still sends an empty status; the last pop shows the same.
    operation.popStatus();
    {
        StatusGuard outer(operation, u"MsgOpeningStorage");
        // Each guard pushes its status and pops it when destroyed. They are destroyed in reverse
        // order, so the screen shows MsgOpeningStorage again and then nothing.
        StatusGuard inner(operation, u"MsgRestoringIndex");
    }
    operation.popStatus();
    EXPECT_EQ(sink.events(), (Events{"status []", "status [MsgOpeningStorage]", "status [MsgRestoringIndex]",
                                     "status [MsgOpeningStorage]", "status []", "status []"}));
}

TEST(AbstractOperation, WithoutASinkNothingIsSentButAbortChecksStillThrow) {
    TestOperation operation;
    EXPECT_FALSE(operation.isInteractive());
    operation.setTotal(3);
    operation.setProgressValue(1);
    operation.pushStatus(u"x");
    operation.popStatus();
    operation.notifyFinished();
    operation.logError(u"item", u"failed");
    operation.abort();
    // With no sink nothing is recorded, but abort still makes these calls throw.
    EXPECT_THROW(operation.setProgressValue(2), CAbortedException);
    EXPECT_THROW(operation.setStatus(u"", u""), CAbortedException);
}

TEST(AbstractOperation, InteractiveOnlyWithASinkAndNotSilent) {
    RecordingSink sink;
    TestOperation operation;
    operation.sink = &sink;
    EXPECT_TRUE(operation.isInteractive());
    operation.silent = 1;
    // Any nonzero silent makes the operation non-interactive, even with a sink.
    EXPECT_FALSE(operation.isInteractive());
}

TEST(AbstractOperation, DefaultResultIsFalse) {
    TestOperation operation;
    const std::any result = operation.getResult();
    ASSERT_EQ(result.type(), typeid(bool));
    EXPECT_FALSE(std::any_cast<bool>(result));
}

}  // namespace
