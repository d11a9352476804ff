// When a file's state counts as settled: a state taken within a tick of the
// file's last write could miss a write in the same tick.
#include "platform/files/FileState.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/errors/LastError.h"

namespace {

using platform::FileState;
using platform::Writers;

constexpr int64_t kSecond = 1'000'000'000;

// A state whose times are `stamp`; the nanoseconds keep the file system from
// looking like one that stamps whole seconds.
FileState stampedAt(int64_t stamp) {
    FileState state;
    state.size = 1;
    state.modified = state.changed = stamp | 1;
    return state;
}

TEST(SettledState, StampsThatStopMovingSettleAndOnesThatKeepMovingDoNot) {
    struct Case {
        const char* name;
        // The stamp at each look, from the coarse clock's reading at the first.
        std::function<int64_t(int64_t first, int look)> stamp;
        Writers writers;
        bool settled;
        // Whether the writers are asked: a lease per file read costs a
        // backup of many small files dearly.
        bool asked;
    };
    const Case cases[] = {
        // A finer clock stamps a write a little ahead of the coarse clock's
        // reading, as the file system does once the times were looked at.
        {"a stamp just ahead of the coarse clock", [](int64_t first, int) { return first + 1000; }, Writers::None, true,
         true},
        {"the same with a writer at work", [](int64_t first, int) { return first + 1000; }, Writers::Some, true, true},
        {"a stamp of the coarse clock's reading", [](int64_t first, int) { return first; }, Writers::None, true, true},
        {"times set a day ahead", [](int64_t first, int) { return first + 86400 * kSecond; }, Writers::None, true,
         false},
        {"times a day old", [](int64_t first, int) { return first - 86400 * kSecond; }, Writers::Unknown, true, false},
        {"a file written at every look", [](int64_t, int) { return platform::stampClockNow(); }, Writers::None, false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t first = platform::stampClockNow();
        int looks = 0, asks = 0;
        FileState state;
        const auto writers = [&] {
            ++asks;
            return c.writers;
        };
        const bool settled = platform::settledState(state, writers, [&](FileState& now) {
            now = stampedAt(c.stamp(first, looks++));
            return true;
        });
        EXPECT_EQ(c.settled, settled) << looks << " looks";
        EXPECT_EQ(c.asked ? 1 : 0, asks);
        if (!settled) {
            EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
        }
    }
}

TEST(SettledState, ALookThatFailsEndsItWithItsError) {
    FileState state;
    EXPECT_FALSE(platform::settledState(
        state, [] { return Writers::None; },
        [](FileState&) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
}

}  // namespace
