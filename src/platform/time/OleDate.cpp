/*
 * Converts between OLE DATE, SYSTEMTIME, FILETIME and local FILETIME by reducing each to a day
 * number counted from 1970-01-01 plus milliseconds or ticks into that day. daysFromCivil and
 * civilFromDays are inverse proleptic Gregorian conversions, and the DATE and FILETIME epochs
 * become fixed day offsets in that count. The DATE functions return FALSE without a last error,
 * while the FILETIME ones set ERROR_INVALID_PARAMETER. Local conversions take the zone's offset at
 * the instant through localTime and makeLocalTime.
 */
#include "platform/time/OleDate.h"

#include <cmath>
#include <ctime>

#include "platform/errors/LastError.h"
#include "platform/time/FileTime.h"
#include "platform/time/LocalTime.h"

namespace {

constexpr int64_t kMsPerDay = 86'400'000;
constexpr int64_t kTicksPerMs = 10'000;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day ends the counted year.
    y -= m <= 2;
    // Rounds down to a 400-year era of 146097 days, also for negative years; the constant 719468
    // makes 1970-01-01 day 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: March 1 gives 0, and January 1 gives (153 * 10 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
    int64_t year;
    unsigned month;
    unsigned day;
};

Civil civilFromDays(int64_t z) {
    // The reverse of daysFromCivil, with the same March-based years and 400-year eras; months 1
    // and 2 add the year back at the end.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

const int64_t kOleEpochDays = daysFromCivil(1899, 12, 30);
const int64_t kFileTimeEpochDays = daysFromCivil(1601, 1, 1);

bool isLeap(unsigned y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(unsigned y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

bool validFields(const SYSTEMTIME& t, unsigned minYear, unsigned maxYear) {
    return t.wYear >= minYear && t.wYear <= maxYear && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= daysInMonth(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
           t.wMilliseconds < 1000;
}

int64_t msOfDay(const SYSTEMTIME& t) {
    return ((t.wHour * 60 + t.wMinute) * 60 + t.wSecond) * 1000LL + t.wMilliseconds;
}

// Days since 1970 and milliseconds into the day as a SYSTEMTIME.
SYSTEMTIME systemTimeOf(int64_t days, int64_t ms) {
    const Civil c = civilFromDays(days);
    SYSTEMTIME t;
    t.wYear = static_cast<WORD>(c.year);
    t.wMonth = static_cast<WORD>(c.month);
    t.wDay = static_cast<WORD>(c.day);
    // days % 7 lies in -6..6 for negative days, and adding 11 keeps it positive: day 0 gives 11 %
    // 7 = 4, Thursday with Sunday as 0.
    t.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    t.wHour = static_cast<WORD>(ms / 3'600'000);
    t.wMinute = static_cast<WORD>(ms / 60'000 % 60);
    t.wSecond = static_cast<WORD>(ms / 1000 % 60);
    t.wMilliseconds = static_cast<WORD>(ms % 1000);
    return t;
}

BOOL invalidParameter() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* date) {
    if (!time || !date || !validFields(*time, 100, 9999)) return FALSE;
    const int64_t days = daysFromCivil(time->wYear, time->wMonth, time->wDay) - kOleEpochDays;
    // Before 1899-12-30 the time of day is subtracted, because the fraction counts from the day's
    // start whatever the sign: 1899-12-29 06:00 is -1 - 0.25.
    const double fraction = static_cast<double>(msOfDay(*time)) / kMsPerDay;
    *date = days >= 0 ? days + fraction : days - fraction;
    return TRUE;
}

INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* time) {
    constexpr double kFirst = -657434.0;  // 0100-01-01
    constexpr double kEnd = 2958466.0;    // 10000-01-01
    if (!time || !(date >= kFirst && date < kEnd)) return FALSE;
    double whole = 0;
    // fabs makes the fraction the time of day for negative dates too: -1.25 splits into -1 days
    // and 0.25.
    const double fraction = std::fabs(std::modf(date, &whole));
    int64_t days = static_cast<int64_t>(whole);
    int64_t ms = std::llround(fraction * kMsPerDay);
    // Rounding can reach a whole day, as 0.9999999999 gives 86400000 ms, which carries into the
    // next day.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += date < 0 ? -1 : 1;
    }
    const SYSTEMTIME t = systemTimeOf(days + kOleEpochDays, ms);
    // Such a carry can push 9999-12-31 into the year 10000, which is refused here.
    if (t.wYear > 9999) return FALSE;
    *time = t;
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time) {
    if (!fileTime || !time) return invalidParameter();
    const uint64_t ticks = platform::fileTimeToTicks(*fileTime);
    // A tick count with the top bit set would turn negative as int64_t.
    if (ticks >> 63) return invalidParameter();
    const int64_t ms = static_cast<int64_t>(ticks / kTicksPerMs);
    *time = systemTimeOf(ms / kMsPerDay + kFileTimeEpochDays, ms % kMsPerDay);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime) {
    if (!time || !fileTime || !validFields(*time, 1601, 30827)) return invalidParameter();
    const int64_t days = daysFromCivil(time->wYear, time->wMonth, time->wDay) - kFileTimeEpochDays;
    *fileTime = platform::fileTimeFromTicks(static_cast<uint64_t>((days * kMsPerDay + msOfDay(*time)) * kTicksPerMs));
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
    if (!fileTime || !localFileTime) return invalidParameter();
    const int64_t ticks = static_cast<int64_t>(platform::fileTimeToTicks(*fileTime));
    if (ticks < 0) return invalidParameter();
    // floorDiv takes the second that holds the instant, so one tick before 1970 looks up second
    // -1, not 0.
    const time_t seconds = static_cast<time_t>(floorDiv(ticks - platform::kUnixEpochTicks, platform::kTicksPerSecond));
    const auto local = platform::localTime(seconds);
    if (!local) return invalidParameter();
    // tm_gmtoff is the zone's offset in seconds at that instant; an offset of 3600 adds
    // 36000000000 ticks.
    const int64_t result = ticks + static_cast<int64_t>(local->tm_gmtoff) * platform::kTicksPerSecond;
    if (result < 0) return invalidParameter();
    *localFileTime = platform::fileTimeFromTicks(static_cast<uint64_t>(result));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime) {
    if (!localFileTime || !fileTime) return invalidParameter();
    const int64_t ticks = static_cast<int64_t>(platform::fileTimeToTicks(*localFileTime));
    if (ticks < 0) return invalidParameter();
    // The local ticks are read as if UTC only to get wall fields from gmtime_r. The part below a
    // whole second is set aside because makeLocalTime works in seconds, then added back to the
    // instant it finds.
    const int64_t sinceEpoch = ticks - platform::kUnixEpochTicks;
    const int64_t seconds = floorDiv(sinceEpoch, platform::kTicksPerSecond);
    const int64_t below = sinceEpoch - seconds * platform::kTicksPerSecond;
    const time_t wallSeconds = static_cast<time_t>(seconds);
    std::tm wall{};
    if (!gmtime_r(&wallSeconds, &wall)) return invalidParameter();
    const auto instant = platform::makeLocalTime(wall);
    if (!instant) return invalidParameter();
    const int64_t result =
        (static_cast<int64_t>(*instant)) * platform::kTicksPerSecond + below + platform::kUnixEpochTicks;
    if (result < 0) return invalidParameter();
    *fileTime = platform::fileTimeFromTicks(static_cast<uint64_t>(result));
    return TRUE;
}
