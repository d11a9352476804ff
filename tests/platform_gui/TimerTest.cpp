// Window timers on the hand-driven clock.
#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "support/ManualTimerClock.h"

namespace {

using testsupport::RecordingWnd;

TEST(WindowTimers, TicksComeInTimeOrderUntilKilled) {
    testsupport::ManualTimerClock clock;
    RecordingWnd window;
    ASSERT_TRUE(window.createPopup(CRect(0, 0, 10, 10), WS_POPUP));
    std::vector<WPARAM> ticks;
    window.handlers[WM_TIMER] = [&](WPARAM id, LPARAM, LRESULT&) { return ticks.push_back(id), true; };

    // SetTimer returns the id it was given.
    EXPECT_EQ(window.SetTimer(7, 100), 7u);
    EXPECT_EQ(window.SetTimer(3, 250), 3u);
    clock.advance(99);
    EXPECT_TRUE(ticks.empty());
    // By 500, timer 7 is due at 100, 200, 300, 400 and 500, and timer 3 at 250 and 500: seven
    // ticks in time order.
    clock.advance(401);
    // At 500 both are due: the one started first ticks first.
    EXPECT_EQ(ticks, (std::vector<WPARAM>{7, 7, 3, 7, 7, 7, 3}));

    ticks.clear();
    EXPECT_TRUE(window.KillTimer(7));
    EXPECT_FALSE(window.KillTimer(7));
    // With 7 gone, the next 500 milliseconds reach 750 and 1000, each a tick of 3.
    clock.advance(500);
    EXPECT_EQ(ticks, (std::vector<WPARAM>{3, 3}));

    // Setting an id again restarts it with the new period.
    ticks.clear();
    // From 1000, the new 40-millisecond period ticks at 1040 and 1080 within the next 100.
    window.SetTimer(3, 40);
    clock.advance(100);
    EXPECT_EQ(ticks, (std::vector<WPARAM>{3, 3}));
}

TEST(WindowTimers, TimerZeroSucceedsAndATimerEndsWithItsWindow) {
    testsupport::ManualTimerClock clock;
    int ticks = 0;
    {
        RecordingWnd window;
        ASSERT_TRUE(window.createPopup(CRect(0, 0, 10, 10), WS_POPUP));
        window.handlers[WM_TIMER] = [&](WPARAM id, LPARAM, LRESULT&) {
            EXPECT_EQ(id, 0u);
            return ++ticks, true;
        };
        // Id 0 returns 1, yet the handler is still sent id 0.
        EXPECT_EQ(window.SetTimer(0, 1000), 1u);
        clock.advance(1000);
        EXPECT_EQ(ticks, 1);
        // A handler may kill its own timer.
        window.handlers[WM_TIMER] = [&](WPARAM id, LPARAM, LRESULT&) {
            window.KillTimer(id);
            return ++ticks, true;
        };
        // The handler killed the timer on its second tick, so 5000 more milliseconds bring no
        // more.
        clock.advance(5000);
        EXPECT_EQ(ticks, 2);
        window.SetTimer(0, 1000);
    }
    // The window's end at the closing brace removed the timer set just before it.
    EXPECT_EQ(clock.running(), 0u);
    clock.advance(5000);
    EXPECT_EQ(ticks, 2);
}

}  // namespace
