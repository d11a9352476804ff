// The simulated progress: what it reports on a clock of the test's own, to
// an event sink and to an operation, and how it stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>

#include "DeviceTestSupport.h"
#include "ProgressRecorders.h"
#include "devices/FakeProgress.h"

namespace {

using namespace devtest;
using Activity::FakeProgress;

// Each reading of the clock is `step` ms after the last one; the thread
// pauses 1 ms between reports.
FakeProgress::Clock steppingClock(uint64_t step) {
    auto now = std::make_shared<std::atomic<uint64_t>>(0);
    return {[now, step] { return now->fetch_add(step); }, std::chrono::milliseconds(1)};
}

std::vector<ULONGLONG> values(const ReportLog& log) {
    std::vector<ULONGLONG> found;
    for (const ProgressReport& report : log.ofKind(ProgressReport::Value)) found.push_back(report.value);
    return found;
}

TEST(FakeProgressConcurrency, ZeroSecondsReportsOnlyZeros) {
    RecordingProgress receiver;
    {
        FakeProgress progress(&receiver, 0, u"connecting", steppingClock(5000));
        ASSERT_TRUE(receiver.waitFor(ProgressReport::Value, 5));
    }
    for (const ProgressReport& report : receiver.ofKind(ProgressReport::Value)) EXPECT_EQ(0u, report.value);
    for (const ProgressReport& report : receiver.ofKind(ProgressReport::Total)) EXPECT_EQ(0u, report.value);
}

TEST(FakeProgressConcurrency, StepLongerThanTheDurationStaysAtTheTotal) {
    RecordingProgress receiver;
    {
        FakeProgress progress(&receiver, 2, u"connecting", steppingClock(700));
        ASSERT_TRUE(receiver.waitFor(ProgressReport::Value, 8));
    }
    const auto totals = receiver.ofKind(ProgressReport::Total);
    ASSERT_EQ(1u, totals.size());
    EXPECT_EQ(2000u, totals[0].value);
    const std::vector<ULONGLONG> seen = values(receiver);
    // 0, 700, 1400, then the total until the end, and 0 as the last word.
    EXPECT_EQ((std::vector<ULONGLONG>{0, 700, 1400, 2000, 2000}),
              std::vector<ULONGLONG>(seen.begin(), seen.begin() + 5));
    for (size_t i = 3; i + 1 < seen.size(); ++i) EXPECT_EQ(2000u, seen[i]);
    EXPECT_EQ(0u, seen.back());
}

TEST(FakeProgressConcurrency, DestructionReportsZeroAndReturnsWithinOneTick) {
    RecordingSink sink;
    std::optional<FakeProgress> progress(std::in_place, &sink, 60, u"first", u"status");
    ASSERT_TRUE(sink.waitFor(ProgressReport::Value, 1));
    const auto start = std::chrono::steady_clock::now();
    progress.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, FakeProgress::realClock().tick);
    const auto reports = sink.ofKind(ProgressReport::Value);
    EXPECT_EQ(0u, reports.back().value);
    EXPECT_EQ(u"", reports.back().text);
}

TEST(FakeProgressConcurrency, SinkGetsTheStatusThenTheFirstTextWithEachValue) {
    RecordingSink sink;
    {
        FakeProgress progress(&sink, 1, u"first", u"status", steppingClock(400));
        ASSERT_TRUE(sink.waitFor(ProgressReport::Value, 4));
    }
    const auto reports = sink.reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(ProgressReport::Status, reports[0].kind);
    EXPECT_EQ(u"status", reports[0].text);
    const auto seen = sink.ofKind(ProgressReport::Value);
    for (size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_EQ(u"first", seen[i].text);
    EXPECT_EQ((std::vector<ULONGLONG>{0, 400, 800, 1000}),
              std::vector<ULONGLONG>({seen[0].value, seen[1].value, seen[2].value, seen[3].value}));
    for (const auto& total : sink.ofKind(ProgressReport::Total)) EXPECT_EQ(1000u, total.value);
    // The thread reports; the test thread never does.
    for (const auto& report : reports) EXPECT_NE(std::this_thread::get_id(), report.thread);
}

// An operation carries the reports to its sink, and ends the thread once it
// is aborted.
TEST(FakeProgressConcurrency, OperationPassesTheReportsOnAndAnAbortEndsTheThread) {
    class WatchedOperation : public AbstractOperation {
    public:
        explicit WatchedOperation(IBackupHandlerEvents* events) : AbstractOperation({}, u"anna", 0) { sink = events; }
        void execute() override {}
        int getOperationType() override { return 9; }
    };
    RecordingSink sink;
    WatchedOperation operation(&sink);
    FakeProgress progress(&operation, 10, u"connecting", steppingClock(100));
    ASSERT_TRUE(sink.waitFor(ProgressReport::Value, 3));
    EXPECT_EQ(u"connecting ", sink.reports()[0].text);
    EXPECT_EQ(u"%TOTAL%", sink.ofKind(ProgressReport::Value)[0].text);
    EXPECT_EQ(10000u, sink.ofKind(ProgressReport::Total)[0].value);
    operation.abort();
    // The next report throws inside the thread, which ends without a word;
    // the destructor still joins it.
}

}  // namespace
