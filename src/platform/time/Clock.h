#pragma once
// The one clock the emulations read, sleep and wait on, so that tests can run
// them in virtual time (testsupport::ManualClock). Real time by default.
// GetTickCount stays on the real clock: it must be safe in a signal handler.
#include <cstdint>
#include <functional>

#include "platform/text/WinTypes.h"

namespace platform {

class Clock {
public:
    using Work = std::function<void()>;

    virtual ~Clock() = default;
    // The wall time.
    virtual FILETIME now() = 0;
    // Milliseconds of a steady count; only differences mean anything.
    virtual uint64_t ticks() = 0;
    virtual void sleep(DWORD ms) = 0;
    // WaitForSingleObject on an event HANDLE, timed by this clock:
    // WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
    virtual DWORD wait(HANDLE event, DWORD ms) = 0;
    // Runs `work` once when ticks() reaches `at` (at once on the clock's own
    // thread when that time has passed); an id for cancel.
    virtual uint64_t schedule(uint64_t at, Work work) = 0;
    // False when the work has run already or was never scheduled.
    virtual bool cancel(uint64_t id) = 0;
};

// The clock in use; the real one unless a test installed another.
Clock& clock();
// Installs a clock (null: back to real time). The caller keeps it alive while
// installed and installs none while another thread uses the clock.
void setClock(Clock* clock);

}  // namespace platform
