#pragma once
// A timer clock for tests: window timers tick only when the test advances
// the clock, so no test waits for real time.
#include <cstdint>
#include <vector>

#include "platform_gui/ui/Timers.h"

namespace testsupport {

class ManualTimerClock final : public platform::gui::TimerClock {
public:
    // Installs itself; the destructor goes back to Qt timers.
    ManualTimerClock();
    ~ManualTimerClock() override;
    ManualTimerClock(const ManualTimerClock&) = delete;
    ManualTimerClock& operator=(const ManualTimerClock&) = delete;

    void start(HWND window, UINT_PTR id, UINT ms) override;
    void stop(HWND window, UINT_PTR id) override;

    // Moves the time on by ms, delivering every tick that falls due on the
    // way in time order (ticks due at the same moment in the order their
    // timers were started).
    void advance(uint64_t ms);
    size_t running() const { return timers_.size(); }
    // The period of the window's timer `id`; 0 when it does not run.
    uint64_t period(HWND window, UINT_PTR id) const;

private:
    struct Timer {
        HWND window;
        UINT_PTR id;
        uint64_t period;
        uint64_t due;
        uint64_t order;
    };
    std::vector<Timer> timers_;
    uint64_t now_ = 0;
    uint64_t started_ = 0;
};

}  // namespace testsupport
