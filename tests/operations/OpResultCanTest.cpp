// The sinks that stand between an operation and its watcher: every event
// handed on in order, and a query's result kept when it has the awaited type.
#include <gtest/gtest.h>

#include "OperationTestSupport.h"
#include "backup/StorageVersionControl.h"
#include "operations/OpResultCan.h"

namespace {

using optest::RecordingSink;
using optest::TestOperation;

// An operation that answers the given result.
class ResultOperation : public TestOperation {
public:
    explicit ResultOperation(std::any result) : TestOperation({}, 12), result_(std::move(result)) {}
    std::any getResult() override { return result_; }

private:
    std::any result_;
};

class CountingFunctor : public Functor {
public:
    void operator()() override { ++runs; }
    int runs = 0;
};

const backup::VersionTimes kTimes{FILETIME{3, 0}, FILETIME{1, 0}, FILETIME{2, 1}};

std::vector<ULONGLONG> ticks(const backup::VersionTimes& times) {
    std::vector<ULONGLONG> result;
    for (const FILETIME& time : times) result.push_back(backup::FileTimeLess::toTicks(time));
    return result;
}

TEST(OpResultCan, ForwardsAllFourCallsInOrderAndKeepsTheResult) {
    RecordingSink inner;
    Activity::OpResultCan<backup::VersionTimes> can(&inner);
    ResultOperation operation(kTimes);
    CountingFunctor question;
    can.onStatus(u"Opening");
    can.onProgress(u"%TOTAL%", 1, 4);
    can.runSync(&question);
    can.onFinished(&operation);
    EXPECT_EQ(inner.events(),
              (std::vector<std::string>{"status [Opening]", "progress %TOTAL% 1/4", "finished 12"}));
    EXPECT_EQ(question.runs, 1);
    EXPECT_EQ(ticks(can.GetResult()), (std::vector<ULONGLONG>{1, 3, 0x100000002}));
}

TEST(OpResultCan, AResultOfAnotherTypeLeavesTheKeptOneAndStillForwards) {
    RecordingSink inner;
    Activity::OpResultCan<backup::VersionTimes> can(&inner);
    ResultOperation answering(kTimes);
    can.onFinished(&answering);
    // A failed run answers the base operation's false.
    ResultOperation failing(std::any(false));
    can.onFinished(&failing);
    EXPECT_EQ(ticks(can.GetResult()), (std::vector<ULONGLONG>{1, 3, 0x100000002}));
    EXPECT_EQ(inner.events(), (std::vector<std::string>{"finished 12", "finished 12"}));
}

TEST(OpResultCan, WithoutAnInnerSinkDropsTheEventsButKeepsTheResult) {
    Activity::OpResultCan<backup::VersionTimes> can;
    ResultOperation operation(kTimes);
    CountingFunctor question;
    can.onStatus(u"x");
    can.onProgress(u"x", 1, 1);
    can.runSync(&question);
    can.onFinished(&operation);
    EXPECT_EQ(question.runs, 0);
    EXPECT_EQ(ticks(can.GetResult()), (std::vector<ULONGLONG>{1, 3, 0x100000002}));
}

TEST(BackupHandlerTranslator, IsDestroyedThroughItsOwnType) {
    RecordingSink inner;
    std::unique_ptr<Activity::BackupHandlerTranslator> translator =
        std::make_unique<Activity::OpResultCan<backup::VersionTimes>>(&inner);
    translator->onStatus(u"through the base");
    translator.reset();
    EXPECT_EQ(inner.events(), std::vector<std::string>{"status [through the base]"});
}

}  // namespace
