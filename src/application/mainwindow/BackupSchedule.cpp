/*
 * Turns the program clock's instants into local calendar facts for the backup reminder and
 * schedule: the reminder's interval and postponements, whether a day is scheduled, and the
 * midnight against which a missed run is judged. Weekdays are numbered in ISO order (Monday 1 to
 * Sunday 7), and schedule types 3 to 9 map to those days by subtracting 2. Every local conversion
 * can fail, and failures come back as -1 or false.
 */
#include "application/mainwindow/BackupSchedule.h"

#include <cmath>
#include <optional>

#include "platform/time/Clock.h"
#include "platform/time/FileTime.h"
#include "platform/time/LocalTime.h"

namespace dialogs::schedule {
namespace {

// Monday 1 ... Sunday 7.
int isoWeekday(const std::tm& local) { return local.tm_wday == 0 ? 7 : local.tm_wday; }

// A century year is a leap year only when it also divides by 400.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month runs from 1 to 12; only February depends on the year.
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Midnight of the local day `offset` days from the day of `local`.
time_t midnight(std::tm local, int offset) {
    // The day may leave the month's range; -tm_mday gives day 0, and normalizing it is left to
    // makeLocalTime. -1 when there is no such local time.
    local.tm_mday += offset;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    return platform::makeLocalTime(local).value_or(-1);
}

}  // namespace

time_t Now() { return platform::timeTFromFileTime(platform::clock().now()); }

int64_t ReminderInterval(float days) {
    const double whole = std::floor(days);
    // For 1.5 days: whole is 1, hours is floor(0.5 × 24) = 12, and the result is (24 + 12) × 3600
    // = 129600. Partial hours are dropped.
    const auto hours = static_cast<int64_t>(std::floor((days - whole) * 24));
    return (static_cast<int64_t>(whole) * 24 + hours) * 3600;
}

int64_t Postponement(int state) {
    switch (state) {
        case 1:
            return 30 * 60;
        case 2:
            return 3600;
        case 3:
            return kDay;
        default:
            return 0;
    }
}

int LocalMinuteOfDay(time_t t) {
    const std::optional<std::tm> local = platform::localTime(t);
    // From 0 to 1439 for a valid local time.
    return local ? local->tm_hour * 60 + local->tm_min : -1;
}

bool IsScheduledDay(int type, time_t t) {
    const std::optional<std::tm> local = platform::localTime(t);
    if (!local) return false;
    const int weekday = isoWeekday(*local);
    if (type == 0) return true;
    if (type == 1) return weekday <= 5;
    if (type == 2) return local->tm_mday == daysInMonth(local->tm_year + 1900, local->tm_mon + 1);
    // Type 3 matches Monday (weekday 1) and type 9 Sunday (7); types above 9 or below 0 never
    // match.
    return type >= 3 && type <= 9 && weekday == type - 2;
}

time_t MissedScheduleReference(int type, time_t now) {
    const std::optional<std::tm> local = platform::localTime(now);
    if (!local) return -1;
    const int weekday = isoWeekday(*local);
    if (type == 0) return midnight(*local, -1);
    // Saturday (6) goes back 1 day and Sunday (7) back 2, both to Friday; a working day, Monday
    // included, goes back 1.
    if (type == 1) return midnight(*local, weekday <= 5 ? -1 : 5 - weekday);
    if (type == 2) return midnight(*local, -local->tm_mday);
    // On a Wednesday (3) with type 3 (Monday, 1) the offset is (3 - 1 + 7) % 7 = 2 days back. On a
    // Monday it is 0, today's midnight.
    if (type >= 3 && type <= 9) return midnight(*local, -((weekday - (type - 2) + 7) % 7));
    return -1;
}

}  // namespace dialogs::schedule
