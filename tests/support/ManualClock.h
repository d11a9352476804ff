#pragma once
// The emulations' clock (platform::Clock) in virtual time, for tests of the
// mail stores: sleeps and timed waits move the time on at once and run the
// scheduled work that falls due on the way, so no test waits for real time.
// Not to be confused with ManualTimerClock, which drives window timers.
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "platform/time/Clock.h"

namespace testsupport {

class ManualClock final : public platform::Clock {
public:
    // Installs itself with its wall time at `start` (2026-01-01 00:00 UTC by
    // default) and ticks at 0; the destructor goes back to real time.
    explicit ManualClock(FILETIME start = defaultStart());
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    FILETIME now() override;
    uint64_t ticks() override;
    void sleep(DWORD ms) override { advance(ms); }
    // Signalled already: WAIT_OBJECT_0. Otherwise runs the work due up to
    // the time-out, looking at the event after each, and gives WAIT_TIMEOUT
    // at the time-out. With INFINITE, once no work is left, only another
    // thread can set the event: then it waits for real.
    DWORD wait(HANDLE event, DWORD ms) override;
    // Work due now or earlier runs at the next advance.
    uint64_t schedule(uint64_t at, Work work) override;
    bool cancel(uint64_t id) override;

    // Moves the time on by ms, running the work due on the way in time order
    // (equal times in the order scheduled).
    void advance(uint64_t ms);
    size_t pending() const;

    static FILETIME defaultStart();

private:
    // Runs the earliest work due by `until`; false when there is none.
    bool runNext(uint64_t until);

    mutable std::mutex mutex_;
    uint64_t now_ = 0;
    uint64_t lastId_ = 0;
    const uint64_t startTicks_;
    std::map<std::pair<uint64_t, uint64_t>, Work> due_;
};

}  // namespace testsupport
