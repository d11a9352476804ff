/*
 * Implements SetTimer and KillTimer over a replaceable TimerClock. The window object keeps each
 * timer id with its optional TIMERPROC. The clock only schedules ticks, keyed by window handle and
 * id. Each tick comes back through deliverTimer, which looks the timer up again and either calls
 * the procedure or dispatches WM_TIMER. The default clock keeps one QTimer per (window, id) pair.
 */
#include "Timers.h"

#include <QDateTime>
#include <QTimer>
#include <map>
#include <memory>

#include "WindowObject.h"
#include "platform/errors/LastError.h"

namespace platform::gui {
namespace {

constexpr UINT kMinimumElapse = 10;          // USER_TIMER_MINIMUM
constexpr UINT kMaximumElapse = 0x7FFFFFFF;  // USER_TIMER_MAXIMUM

class QtTimerClock final : public TimerClock {
public:
    void start(HWND window, UINT_PTR id, UINT ms) override {
        // operator[] adds an empty slot for a new pair; restarting a known pair reuses its QTimer
        // and its connection.
        std::unique_ptr<QTimer, Later>& timer = timers_[{window, id}];
        if (!timer) {
            timer.reset(new QTimer);
            // The lambda captures only the handle and the id, so each tick finds the window again.
            QObject::connect(timer.get(), &QTimer::timeout, [window, id] { deliverTimer(window, id); });
        }
        timer->start(static_cast<int>(ms));
    }

    // Erasing runs Later on the QTimer; an unknown pair erases nothing.
    void stop(HWND window, UINT_PTR id) override { timers_.erase({window, id}); }

private:
    // A timer may be stopped from its own tick: it is deleted once that
    // has returned.
    struct Later {
        void operator()(QTimer* timer) const {
            timer->stop();
            timer->deleteLater();
        }
    };
    std::map<std::pair<HWND, UINT_PTR>, std::unique_ptr<QTimer, Later>> timers_;
};

TimerClock* installed = nullptr;

TimerClock& timerClock() {
    static QtTimerClock qtClock;
    // An installed clock wins; otherwise the single Qt clock, created on first use.
    return installed ? *installed : qtClock;
}

}  // namespace

void setTimerClock(TimerClock* clock) {
    installed = clock;
}

void deliverTimer(HWND window, UINT_PTR id) {
    guardedCall([&] {
        const auto object = anyWindowObject(window);
        // Ticks for a window that is gone or being destroyed, or that arrive off the UI thread,
        // are dropped.
        if (!object || object->destroying || !onUiThread()) return;
        const auto timer = object->timers.find(id);
        if (timer == object->timers.end()) return;
        if (const TIMERPROC proc = timer->second) {
            // The last argument is the current time in milliseconds since the epoch, truncated to
            // DWORD.
            proc(window, WM_TIMER, id, static_cast<DWORD>(QDateTime::currentMSecsSinceEpoch()));
        } else {
            dispatch(*object, WM_TIMER, id, 0);
        }
    });
}

void stopTimers(WindowObject& window) {
    // Every timer of the window is stopped in its clock before the map is emptied.
    for (const auto& [id, proc] : window.timers) timerClock().stop(window.handle, id);
    window.timers.clear();
}

}  // namespace platform::gui

using namespace platform::gui;

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    const auto object = windowObject(window);
    if (!object) return 0;
    object->timers[id] = proc;
    // An elapse of 0 becomes 10 ms. Setting an existing id replaces its procedure and restarts its
    // clock.
    timerClock().start(window, id, std::clamp(elapse, kMinimumElapse, kMaximumElapse));
    // Success is never 0, also for timer id 0.
    return id ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    const auto object = windowObject(window);
    if (!object) return FALSE;
    // An id the window never set fails with ERROR_INVALID_PARAMETER, and the clock is not asked to
    // stop it.
    if (!object->timers.erase(id)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    timerClock().stop(window, id);
    return TRUE;
}
