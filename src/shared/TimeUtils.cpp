/*
 * Converts local CTime values to UTC FILETIME and back through time_t, and answers two calendar
 * questions.
 */
#include "TimeUtils.h"

#include <stdexcept>

#include "platform/time/FileTime.h"
#include "platform/time/LocalTime.h"

FILETIME toFileTime(const CTime& local) {
    const time_t t = local.GetTime();
    const auto wall = platform::localTime(t);
    if (t < 0 || !wall)
        throw std::runtime_error("[ <Utils.cpp>::toFileTime ] can't convert incoming parameter to SYSTEMTIME");
    if (wall->tm_year + 1900 > 30827)
        throw std::runtime_error("[ <Utils.cpp>::toFileTime ] can't convert SYSTEMTIME to FILETIME");
    return platform::fileTimeFromTimeT(t);
}

CTime toCTime(const FILETIME& utc) { return CTime(platform::timeTFromFileTime(utc)); }

// Example: 1900 is not a leap year, because it divides by 100 but not by 400; 2000 is.
bool isLeapYear(int year) { return year > 0 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Example: from weekday 5 forward to weekday 1 is 1 - 5 + 7 = 3 days; equal weekdays give 0.
int weekdayDistance(int a, int b) { return a >= b ? a - b : a - b + 7; }
