#pragma once
// Conversions between the program's time types, and calendar helpers.
#include "platform/text/WinTypes.h"
#include "platform/time/CTime.h"

// The instant of a local time as a UTC FILETIME. Each date is converted with
// the daylight-saving offset in force on that date, so toFileTime and toCTime
// round-trip at whole seconds. Throws std::runtime_error for a time before
// 1970 or after the year 30827.
FILETIME toFileTime(const CTime& local);
// The instant of a UTC FILETIME (whole seconds, rounded down).
CTime toCTime(const FILETIME& utc);

// Gregorian, for years above 0.
bool isLeapYear(int year);
// Days forward from weekday b to weekday a (0..6).
int weekdayDistance(int a, int b);
