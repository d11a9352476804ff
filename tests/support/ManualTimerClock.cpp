/*
 * Keeps the running window timers in a list, each with its period, next due time and start order.
 * advance repeatedly picks the timer that is due first, moves now_ to it, reschedules it one
 * period on and delivers the tick. It stops when no timer falls due by the end.
 */
#include "ManualTimerClock.h"

#include <algorithm>

namespace testsupport {

ManualTimerClock::ManualTimerClock() {
    platform::gui::setTimerClock(this);
}

ManualTimerClock::~ManualTimerClock() {
    platform::gui::setTimerClock(nullptr);
}

void ManualTimerClock::start(HWND window, UINT_PTR id, UINT ms) {
    // Restarting drops the old entry, so each window and id has at most one timer, and a restart
    // also resets its due time and its place in the order.
    stop(window, id);
    timers_.push_back(Timer{window, id, ms, now_ + ms, started_++});
}

void ManualTimerClock::stop(HWND window, UINT_PTR id) {
    std::erase_if(timers_, [&](const Timer& t) { return t.window == window && t.id == id; });
}

uint64_t ManualTimerClock::period(HWND window, UINT_PTR id) const {
    for (const Timer& t : timers_)
        if (t.window == window && t.id == id) return t.period;
    return 0;
}

void ManualTimerClock::advance(uint64_t ms) {
    const uint64_t end = now_ + ms;
    for (;;) {
        const auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == timers_.end() || next->due > end) break;
        now_ = next->due;
        next->due += next->period;
        // The tick may stop or start timers, so nothing of the list is kept.
        const HWND window = next->window;
        const UINT_PTR id = next->id;
        platform::gui::deliverTimer(window, id);
    }
    // The clock ends at the full span even when the last tick came earlier.
    now_ = end;
}

}  // namespace testsupport
