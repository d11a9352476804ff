/*
 * Checks the conversions between local CTime values and UTC FILETIMEs under a fixed time zone,
 * along with two calendar helpers. The BerlinDates fixture pins the zone to Europe/Berlin for each
 * test. It builds each expected UTC value separately through timegm. Every local case is then
 * checked in both directions against that independent UTC value.
 */
#include "shared/TimeUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/time/FileTime.h"

#include "support/TestEnvironment.h"

namespace {

class BerlinDates : public ::testing::Test {
protected:
    testsupport::ScopedTimeZone zone_{"Europe/Berlin"};
    // Builds the expected value from UTC fields. timegm reads the tm as UTC, so no zone applies;
    // the result then becomes a FILETIME and then its tick count.
    static uint64_t ticksOfUtc(int y, int mo, int d, int h, int mi) {
        std::tm t{};
        t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi;
        return platform::fileTimeToTicks(platform::fileTimeFromTimeT(timegm(&t)));
    }
};

TEST_F(BerlinDates, EachDateUsesItsOwnDaylightSavingOffset) {
    struct Case {
        CTime local;
        uint64_t utcTicks;
    } cases[] = {
        {CTime(2023, 1, 15, 12, 0, 0), ticksOfUtc(2023, 1, 15, 11, 0)},   // winter: +1
        {CTime(2023, 7, 15, 12, 0, 0), ticksOfUtc(2023, 7, 15, 10, 0)},   // summer: +2
        {CTime(2023, 3, 26, 1, 59, 0), ticksOfUtc(2023, 3, 26, 0, 59)},   // just before the change
        {CTime(2023, 3, 26, 3, 0, 0), ticksOfUtc(2023, 3, 26, 1, 0)},     // just after it
        {CTime(2023, 10, 29, 12, 0, 0), ticksOfUtc(2023, 10, 29, 11, 0)},
    };
    // Local 02:00 to 02:59 does not exist on 2023-03-26, so 01:59 and 03:00 map to 00:59 and 01:00
    // UTC, one minute apart. Each case is checked both ways: to ticks, and back to the same CTime.
    for (const Case& c : cases) {
        const FILETIME ft = toFileTime(c.local);
        EXPECT_EQ(platform::fileTimeToTicks(ft), c.utcTicks) << c.local.Format(u"%Y-%m-%d %H:%M");
        EXPECT_EQ(toCTime(ft), c.local);
    }
}

TEST_F(BerlinDates, FileTimesRoundTripAtWholeSeconds) {
    // 06:30 UTC in August plus 1234567 ticks reads as hour 8 local (+2). Converting back gives
    // exactly the 06:30 value, so the added ticks do not survive the round trip.
    const FILETIME precise = platform::fileTimeFromTicks(ticksOfUtc(2023, 8, 1, 6, 30) + 1234567);
    const CTime local = toCTime(precise);
    EXPECT_EQ(local.GetHour(), 8);
    EXPECT_EQ(platform::fileTimeToTicks(toFileTime(local)), ticksOfUtc(2023, 8, 1, 6, 30));
}

TEST(TimeConversion, TimesItCannotNameThrow) {
    // A CTime built from time_t -1 cannot become a SYSTEMTIME. The try block below repeats the
    // call to pin the exact message text.
    EXPECT_THROW(toFileTime(CTime(time_t(-1))), std::runtime_error);
    try {
        toFileTime(CTime(time_t(-1)));
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[ <Utils.cpp>::toFileTime ] can't convert incoming parameter to SYSTEMTIME");
    }
    EXPECT_THROW(toFileTime(CTime(time_t(1000000000000))), std::runtime_error);  // year 33658
}

TEST(Calendar, LeapYearsAndWeekdayDistance) {
    EXPECT_TRUE(isLeapYear(2024));
    EXPECT_TRUE(isLeapYear(2000));
    // 1900 is divisible by 100 but not by 400, so it is not leap, while 2000 is divisible by 400.
    // Years 0 and -4 are refused even though the divisibility rules alone would make them leap.
    EXPECT_FALSE(isLeapYear(1900));
    EXPECT_FALSE(isLeapYear(2023));
    EXPECT_FALSE(isLeapYear(0));
    EXPECT_FALSE(isLeapYear(-4));
    // Counts forward modulo 7 from the second argument to the first: (5 - 2) = 3, and (2 - 5) mod
    // 7 = 4.
    EXPECT_EQ(weekdayDistance(5, 2), 3);
    EXPECT_EQ(weekdayDistance(2, 5), 4);
    EXPECT_EQ(weekdayDistance(3, 3), 0);
}

}  // namespace
