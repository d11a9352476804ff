// The times of the reminder and the scheduled backup, in Berlin time: the
// reminder's interval and postponements, the days each schedule type backs
// up on, the midnights a missed schedule is judged against, and the minute
// of the spring daylight-saving change.
#include <gtest/gtest.h>

#include <ctime>

#include "application/mainwindow/BackupSchedule.h"
#include "platform/time/LocalTime.h"
#include "support/TestEnvironment.h"

namespace {

using namespace dialogs::schedule;

class BackupScheduleTest : public ::testing::Test {
protected:
    testsupport::ScopedTimeZone zone_{"Europe/Berlin"};

    static time_t local(int y, int mo, int d, int h = 12, int mi = 0) {
        std::tm wall{};
        wall.tm_year = y - 1900, wall.tm_mon = mo - 1, wall.tm_mday = d, wall.tm_hour = h, wall.tm_min = mi;
        return platform::makeLocalTime(wall).value();
    }
};

TEST_F(BackupScheduleTest, TheReminderIntervalCountsWholeDaysAndWholeHours) {
    const struct {
        float days;
        int64_t hours;
    } cases[] = {{1.5f, 36}, {1.0f, 24}, {3.5f, 84}, {0.1f, 2}, {0.0f, 0}, {30.0f, 720}};
    for (const auto& c : cases) EXPECT_EQ(c.hours * 3600, ReminderInterval(c.days)) << c.days;
}

TEST_F(BackupScheduleTest, PostponementsAreHalfAnHourAnHourAndADay) {
    EXPECT_EQ(0, Postponement(0));
    EXPECT_EQ(1800, Postponement(1));
    EXPECT_EQ(3600, Postponement(2));
    EXPECT_EQ(86400, Postponement(3));
    EXPECT_EQ(0, Postponement(4));
}

TEST_F(BackupScheduleTest, EachTypeBacksUpOnItsDays) {
    // 2027-01-04 is a Monday.
    const struct {
        int type;
        int y, mo, d;
        bool scheduled;
    } cases[] = {
        {0, 2027, 1, 9, true},    {1, 2027, 1, 8, true},    {1, 2027, 1, 9, false},  {1, 2027, 1, 10, false},
        {1, 2027, 1, 11, true},   {2, 2027, 1, 31, true},   {2, 2027, 1, 30, false}, {2, 2027, 2, 28, true},
        {2, 2028, 2, 28, false},  {2, 2028, 2, 29, true},   {2, 2027, 3, 31, true},  {2, 2027, 4, 30, true},
        {2, 2100, 2, 28, true},   {2, 2000, 2, 29, true},   {3, 2027, 1, 4, true},   {3, 2027, 1, 5, false},
        {9, 2027, 1, 10, true},   {9, 2027, 1, 9, false},   {5, 2027, 1, 6, true},   {10, 2027, 1, 4, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.scheduled, IsScheduledDay(c.type, local(c.y, c.mo, c.d)))
            << "type " << c.type << " on " << c.y << "-" << c.mo << "-" << c.d;
}

TEST_F(BackupScheduleTest, HalfHourStepsNameTheMinuteOfTheDay) {
    EXPECT_EQ(17 * 30, LocalMinuteOfDay(local(2027, 1, 4, 8, 30)));
    EXPECT_EQ(0, LocalMinuteOfDay(local(2027, 1, 4, 0, 0)));
    EXPECT_EQ(47 * 30, LocalMinuteOfDay(local(2027, 7, 4, 23, 30)));
}

TEST_F(BackupScheduleTest, AMissedScheduleIsJudgedAgainstEachTypesReferenceMidnight) {
    // Now: Wednesday 2027-03-10 and Sunday 2027-03-14, 12:00.
    const struct {
        int type;
        int nowDay;
        int y, mo, d;
    } cases[] = {
        {0, 10, 2027, 3, 9},  {1, 10, 2027, 3, 9},  {1, 14, 2027, 3, 12}, {2, 10, 2027, 2, 28},
        {3, 10, 2027, 3, 8},  {5, 10, 2027, 3, 10}, {6, 10, 2027, 3, 4},  {9, 10, 2027, 3, 7},
        {9, 14, 2027, 3, 14}, {2, 14, 2027, 2, 28},
    };
    for (const auto& c : cases)
        EXPECT_EQ(local(c.y, c.mo, c.d, 0, 0), MissedScheduleReference(c.type, local(2027, 3, c.nowDay)))
            << "type " << c.type << " on day " << c.nowDay;
    EXPECT_EQ(-1, MissedScheduleReference(10, local(2027, 3, 10)));
    // Across the year's end and a leap February.
    EXPECT_EQ(local(2026, 12, 31, 0, 0), MissedScheduleReference(2, local(2027, 1, 15)));
    EXPECT_EQ(local(2028, 2, 29, 0, 0), MissedScheduleReference(2, local(2028, 3, 1)));
}

TEST_F(BackupScheduleTest, TheSpringChangeSkipsTheMinutesItJumpsOver) {
    // 2027-03-28: 02:00 CET is followed by 03:00 CEST, so 02:30 ("Schedule
    // Time" 5) never comes that day; the day after it comes again.
    const int scheduled = 5 * 30;
    const time_t start = local(2027, 3, 28, 0, 0);
    int hits = 0;
    for (time_t t = start; t < start + 23 * 3600; t += 60) hits += LocalMinuteOfDay(t) == scheduled;
    EXPECT_EQ(0, hits);
    EXPECT_EQ(scheduled, LocalMinuteOfDay(local(2027, 3, 29, 2, 30)));
    // The midnight before the change is still an hour of CET away from it.
    EXPECT_EQ(local(2027, 3, 28, 0, 0), MissedScheduleReference(0, local(2027, 3, 29, 2, 30)));
}

}  // namespace
