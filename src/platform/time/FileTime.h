#pragma once
// FILETIME (100 ns ticks since 1601-01-01 UTC) and the POSIX time types.
// FILETIME -> timespec -> FILETIME is exact; timespec -> FILETIME truncates to
// whole ticks. Times before 1601 clamp to 0.
#include <ctime>

#include "platform/text/WinTypes.h"

namespace platform {

inline constexpr int64_t kTicksPerSecond = 10'000'000;
// Ticks from 1601-01-01 to 1970-01-01.
inline constexpr int64_t kUnixEpochTicks = 116'444'736'000'000'000;

uint64_t fileTimeToTicks(const FILETIME& ft);
// The current system time in ticks.
uint64_t systemTimeTicks();
FILETIME fileTimeFromTicks(uint64_t ticks);
FILETIME fileTimeFromTimespec(const timespec& ts);
timespec timespecFromFileTime(const FILETIME& ft);
FILETIME fileTimeFromTimeT(time_t t);
// Whole seconds, rounded down.
time_t timeTFromFileTime(const FILETIME& ft);

}  // namespace platform

void GetSystemTimeAsFileTime(FILETIME* ft);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);
