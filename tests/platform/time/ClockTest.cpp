/*
 * Tests the manual test clock. While a testsupport::ManualClock lives, it is what
 * platform::clock() returns. Scheduled callbacks and timed waits then advance virtual ticks of one
 * millisecond with no real waiting. Destroying the manual clock brings back the real clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/process/Event.h"
#include "platform/process/Handles.h"
#include "platform/time/Clock.h"
#include "platform/time/FileTime.h"
#include "support/ManualClock.h"

namespace {

TEST(ManualClock, RunsScheduledWorkAndTimedWaitsInTimeOrderWithoutRealWaiting) {
    const auto realStart = std::chrono::steady_clock::now();
    // Constructing it installs it as the process clock, which the next assertion checks.
    testsupport::ManualClock manual;
    platform::Clock& clock = platform::clock();
    ASSERT_EQ(&clock, &manual);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::vector<std::string> seen;
    const auto note = [&](const char* what) {
        seen.push_back(what + std::string("@") + std::to_string(clock.ticks()));
    };
    // schedule takes an absolute tick, not a delay. Callbacks due at the same tick run in the
    // order they were scheduled.
    clock.schedule(100'000, [&] { note("second"); });
    clock.schedule(50'000, [&] { note("first"); });
    clock.schedule(100'000, [&] { note("second too"); });
    // The returned id cancels the callback once; a second cancel of the same id reports false.
    const uint64_t dropped = clock.schedule(120'000, [&] { note("cancelled"); });
    clock.schedule(200'000, [&] {
        note("set");
        SetEvent(event);
    });
    EXPECT_TRUE(clock.cancel(dropped));
    EXPECT_FALSE(clock.cancel(dropped));

    // The wait moves time to its 150'000 time-out and runs the three callbacks due before it. The
    // callback due at 200'000 stays pending.
    EXPECT_EQ(clock.wait(event, 150'000), WAIT_TIMEOUT);
    EXPECT_EQ(clock.ticks(), 150'000u);
    EXPECT_EQ(seen, (std::vector<std::string>{"first@50000", "second@100000", "second too@100000"}));
    // The event is set on the way: the wait ends then, not at its time-out.
    EXPECT_EQ(clock.wait(event, 3'600'000), WAIT_OBJECT_0);
    EXPECT_EQ(clock.ticks(), 200'000u);
    EXPECT_EQ(seen.back(), "set@200000");
    EXPECT_EQ(manual.pending(), 0u);

    // Work due in the past runs at the next move of the time; sleeps move it.
    clock.schedule(0, [&] { note("late"); });
    // The sleep first runs the overdue callback at the current tick, then moves time 1000 ticks
    // on.
    clock.sleep(1000);
    EXPECT_EQ(seen.back(), "late@200000");
    EXPECT_EQ(clock.ticks(), 201'000u);
    // One tick is 10'000 FILETIME units, one millisecond, counted from defaultStart().
    EXPECT_EQ(platform::fileTimeToTicks(clock.now()),
              platform::fileTimeToTicks(testsupport::ManualClock::defaultStart()) + 201'000u * 10'000);
    // An INFINITE wait runs what is scheduled until the event is set.
    clock.schedule(clock.ticks() + 86'400'000, [&] { SetEvent(event); });
    EXPECT_EQ(clock.wait(event, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(clock.ticks(), 201'000u + 86'400'000u);
    CloseHandle(event);
    // A full day of virtual time must pass in under five real seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(5));
}

TEST(ManualClock, GoesBackToRealTimeWhenDestroyed) {
    {
        testsupport::ManualClock manual;
        EXPECT_EQ(&platform::clock(), &manual);
    }
    platform::Clock& real = platform::clock();
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    // The event is manual-reset and created signalled, so a zero-length wait ends at once; a null
    // handle makes the wait fail.
    EXPECT_EQ(real.wait(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(real.wait(nullptr, 0), WAIT_FAILED);
    CloseHandle(event);
    const uint64_t wall = platform::fileTimeToTicks(real.now());
    // The real wall clock must lie within 1e8 FILETIME units, ten seconds, of the system time.
    EXPECT_NEAR(static_cast<double>(wall), static_cast<double>(platform::systemTimeTicks()), 1e8);
}

}  // namespace
