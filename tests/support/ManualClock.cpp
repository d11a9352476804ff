/*
 * Keeps virtual milliseconds in now_ and pending work in a map keyed by (due time, id), so the
 * first entry is the next to run and equal times run in id order. runNext pops that entry under
 * the mutex and runs it without the lock, so the work may schedule or cancel more. advance and
 * wait repeat runNext up to a limit and then move now_ to the limit.
 */
#include "ManualClock.h"

#include <algorithm>
#include <cstdint>

#include "platform/process/Handles.h"
#include "platform/time/FileTime.h"

namespace testsupport {

FILETIME ManualClock::defaultStart() {
    // 2026-01-01 00:00:00 UTC.
    return platform::fileTimeFromTimeT(1'767'225'600);
}

ManualClock::ManualClock(FILETIME start) : startTicks_(platform::fileTimeToTicks(start)) {
    platform::setClock(this);
}

ManualClock::~ManualClock() {
    platform::setClock(nullptr);
}

FILETIME ManualClock::now() {
    std::lock_guard lock(mutex_);
    // now_ counts milliseconds, scaled by 10,000 onto the start ticks: 3 ms after the start reads
    // 30,000 ticks later.
    return platform::fileTimeFromTicks(startTicks_ + now_ * 10'000);
}

uint64_t ManualClock::ticks() {
    std::lock_guard lock(mutex_);
    return now_;
}

uint64_t ManualClock::schedule(uint64_t at, Work work) {
    std::lock_guard lock(mutex_);
    const uint64_t id = ++lastId_;
    // Work due in the past is set to now, so it never moves the clock back and runs at the next
    // advance; ids only grow, so work with equal times keeps the order it was scheduled in.
    due_.emplace(std::make_pair(std::max(at, now_), id), std::move(work));
    return id;
}

bool ManualClock::cancel(uint64_t id) {
    std::lock_guard lock(mutex_);
    // A linear search, because the map is keyed by time first and the id is only the second half
    // of the key.
    for (auto it = due_.begin(); it != due_.end(); ++it)
        if (it->first.second == id) {
            due_.erase(it);
            return true;
        }
    return false;
}

size_t ManualClock::pending() const {
    std::lock_guard lock(mutex_);
    return due_.size();
}

bool ManualClock::runNext(uint64_t until) {
    Work work;
    {
        std::lock_guard lock(mutex_);
        if (due_.empty() || due_.begin()->first.first > until) return false;
        now_ = std::max(now_, due_.begin()->first.first);
        work = std::move(due_.begin()->second);
        due_.erase(due_.begin());
    }
    work();
    return true;
}

void ManualClock::advance(uint64_t ms) {
    uint64_t until;
    {
        std::lock_guard lock(mutex_);
        until = now_ + ms;
    }
    // Work run on the way may schedule more within the span, and that runs in the same loop.
    while (runNext(until)) {
    }
    std::lock_guard lock(mutex_);
    now_ = std::max(now_, until);
}

DWORD ManualClock::wait(HANDLE event, DWORD ms) {
    const auto look = [event] { return WaitForSingleObject(event, 0); };
    DWORD state = look();
    if (state != WAIT_TIMEOUT) return state;
    // With no time-out, all work runs however far ahead it lies, and the event is checked after
    // each piece.
    if (ms == INFINITE) {
        while (runNext(UINT64_MAX))
            if ((state = look()) != WAIT_TIMEOUT) return state;
        return WaitForSingleObject(event, INFINITE);
    }
    uint64_t until;
    {
        std::lock_guard lock(mutex_);
        until = now_ + ms;
    }
    while (runNext(until))
        if ((state = look()) != WAIT_TIMEOUT) return state;
    {
        std::lock_guard lock(mutex_);
        // A time-out moves the clock to its end even when no work was due, just as a real wait
        // would have taken that long.
        now_ = std::max(now_, until);
    }
    return WAIT_TIMEOUT;
}

}  // namespace testsupport
