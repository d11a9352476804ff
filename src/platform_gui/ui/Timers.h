#pragma once
// Where window timers get their ticks from. The program uses Qt timers; tests
// install a clock they drive by hand. Install the clock before any timer is
// set: timers already running stay with the clock that runs them.
#include "Window.h"

namespace platform::gui {

class TimerClock {
public:
    virtual ~TimerClock() = default;
    // Starts (or restarts) the window's timer `id`, which ticks every `ms`.
    virtual void start(HWND window, UINT_PTR id, UINT ms) = 0;
    virtual void stop(HWND window, UINT_PTR id) = 0;
};

// Null goes back to Qt timers. The clock must outlive its installation.
void setTimerClock(TimerClock* clock);
// What a clock calls for a tick: the window gets WM_TIMER (or the timer's
// procedure runs); a window or timer that is gone gets nothing. Exceptions
// of the handler are caught and reported.
void deliverTimer(HWND window, UINT_PTR id);

}  // namespace platform::gui
