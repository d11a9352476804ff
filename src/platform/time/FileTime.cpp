/*
 * Converts FILETIME, held as two 32-bit halves, to and from a 64-bit count of 100 ns ticks, and
 * converts ticks to and from POSIX timespec and time_t by shifting by kUnixEpochTicks.
 * GetSystemTimeAsFileTime reads CLOCK_REALTIME directly, and systemTimeTicks goes through it.
 */
#include "platform/time/FileTime.h"

namespace platform {

uint64_t fileTimeToTicks(const FILETIME& ft) { return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime; }

FILETIME fileTimeFromTicks(uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

FILETIME fileTimeFromTimespec(const timespec& ts) {
    // This is minus 11644473600 seconds, exactly 1601-01-01; anything earlier gives the zero
    // FILETIME.
    const int64_t minSeconds = -kUnixEpochTicks / kTicksPerSecond;
    if (ts.tv_sec < minSeconds) return {};
    const int64_t ticks = kUnixEpochTicks + int64_t{ts.tv_sec} * kTicksPerSecond + ts.tv_nsec / 100;
    return fileTimeFromTicks(static_cast<uint64_t>(ticks));
}

timespec timespecFromFileTime(const FILETIME& ft) {
    // The subtraction wraps in unsigned arithmetic, and the cast turns it back into a signed
    // count, which is negative before 1970.
    const int64_t sinceEpoch = static_cast<int64_t>(fileTimeToTicks(ft) - kUnixEpochTicks);
    int64_t seconds = sinceEpoch / kTicksPerSecond;
    int64_t rest = sinceEpoch % kTicksPerSecond;
    // Division truncates toward zero, so a negative remainder moves down one second: -5 ticks
    // gives seconds -1 and rest 9999995, keeping tv_nsec in [0, 1e9).
    if (rest < 0) rest += kTicksPerSecond, --seconds;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(seconds);
    ts.tv_nsec = static_cast<long>(rest * 100);
    return ts;
}

FILETIME fileTimeFromTimeT(time_t t) { return fileTimeFromTimespec(timespec{t, 0}); }

time_t timeTFromFileTime(const FILETIME& ft) { return timespecFromFileTime(ft).tv_sec; }

uint64_t systemTimeTicks() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return fileTimeToTicks(now);
}

}  // namespace platform

void GetSystemTimeAsFileTime(FILETIME* ft) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    *ft = platform::fileTimeFromTimespec(now);
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
    const uint64_t x = platform::fileTimeToTicks(*a), y = platform::fileTimeToTicks(*b);
    return x < y ? -1 : (x > y ? 1 : 0);
}
