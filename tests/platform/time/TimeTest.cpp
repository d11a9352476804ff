/*
 * Tests the time helpers. It covers FILETIME conversions to and from timespec, time_t and 64-bit
 * counts of 100 ns ticks, plus FILETIME's word split and ordering. It also makes local times and
 * CTime values in Berlin's zone, including the spring gap and the autumn overlap. A fixture sets
 * the zone and builds std::tm wall times and their UTC time_t.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/time/CTime.h"
#include "platform/time/FileTime.h"
#include "platform/time/LocalTime.h"

#include "support/TestEnvironment.h"

namespace {

TEST(FileTime, RoundTripsAreExactTo100ns) {
    // 116444736000000000 is the 1970 origin in ticks. The samples include one tick past it, a
    // value ending in an odd 100 ns digit, and the largest positive signed 64-bit count.
    const uint64_t samples[] = {0, 1, 116444736000000000ull, 116444736000000001ull, 133000000012345679ull,
                                0x7FFFFFFFFFFFFFFFull};
    for (uint64_t ticks : samples) {
        const FILETIME ft = platform::fileTimeFromTicks(ticks);
        // Each round trip goes ticks -> FILETIME -> timespec -> FILETIME -> ticks and must lose
        // nothing.
        EXPECT_EQ(platform::fileTimeToTicks(platform::fileTimeFromTimespec(platform::timespecFromFileTime(ft))), ticks);
    }
}

TEST(FileTime, TimespecTruncatesToWholeTicks) {
    const timespec ts{1700000000, 123456789};
    const FILETIME ft = platform::fileTimeFromTimespec(ts);
    // Nanoseconds are divided by 100 and truncated: 123456789 ns gives 1234567 ticks, and
    // converting back gives 123456700 ns.
    EXPECT_EQ(platform::fileTimeToTicks(ft), 116444736000000000ull + 1700000000ull * 10000000 + 1234567);
    EXPECT_EQ(platform::timespecFromFileTime(ft).tv_nsec, 123456700);
    EXPECT_EQ(platform::timeTFromFileTime(ft), 1700000000);
    // One tick before 1970 is -1 s plus 999999900 ns; the seconds stay negative rather than
    // rounding to 0.
    const timespec before1970{-1, 999999900};
    EXPECT_EQ(platform::timespecFromFileTime(platform::fileTimeFromTimespec(before1970)).tv_sec, -1);
    // -20000000000 s lies before 1601, the FILETIME origin, which is 11644473600 s before 1970, so
    // the result is 0.
    EXPECT_EQ(platform::fileTimeToTicks(platform::fileTimeFromTimespec(timespec{-20000000000, 0})), 0u);
}

TEST(FileTime, SplitsIntoLowAndHighWords) {
    // The low 32 bits go to dwLowDateTime and the high 32 bits to dwHighDateTime.
    const FILETIME ft = platform::fileTimeFromTicks(0x0123456789ABCDEFull);
    EXPECT_EQ(ft.dwLowDateTime, 0x89ABCDEFu);
    EXPECT_EQ(ft.dwHighDateTime, 0x01234567u);
    FILETIME later = platform::fileTimeFromTicks(0x0123456789ABCDF0ull);
    // CompareFileTime orders by the full 64-bit value; these two differ only by 1 in the low word.
    EXPECT_EQ(CompareFileTime(&ft, &later), -1);
    EXPECT_EQ(CompareFileTime(&later, &ft), 1);
}

// Every test in this fixture runs with zone_ setting the time zone to Europe/Berlin.
class BerlinTime : public ::testing::Test {
protected:
    testsupport::ScopedTimeZone zone_{"Europe/Berlin"};
    // Takes a full year and a 1-based month; tm_isdst and every other field stay 0 from
    // value-initialisation.
    static std::tm wall(int y, int mo, int d, int h, int mi) {
        std::tm t{};
        t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi;
        return t;
    }
    // The same fields read as UTC through timegm.
    static time_t utc(int y, int mo, int d, int h, int mi) {
        std::tm t = wall(y, mo, d, h, mi);
        return timegm(&t);
    }
};

TEST_F(BerlinTime, OrdinaryTimesInWinterAndSummer) {
    // Berlin is UTC+1 in winter and UTC+2 in summer.
    EXPECT_EQ(platform::makeLocalTime(wall(2026, 1, 15, 12, 0)), utc(2026, 1, 15, 11, 0));
    EXPECT_EQ(platform::makeLocalTime(wall(2026, 7, 15, 12, 0)), utc(2026, 7, 15, 10, 0));
}

TEST_F(BerlinTime, SpringGapMovesForwardByTheGap) {
    // 2026-03-29 02:30 does not exist in Berlin; it is read with the winter
    // offset, which is 03:30 summer time.
    const auto t = platform::makeLocalTime(wall(2026, 3, 29, 2, 30));
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, utc(2026, 3, 29, 1, 30));
    // Read back in local time the instant is 03:30, the hour after the gap, and CTime's
    // constructor resolves 02:30 the same way.
    EXPECT_EQ(CTime(*t).GetHour(), 3);
    EXPECT_EQ(CTime(2026, 3, 29, 2, 30, 0).GetTime(), *t);
}

TEST_F(BerlinTime, AutumnOverlapTakesTheFirstOccurrence) {
    // 2026-10-25 02:30 happens twice; the first one is still summer time.
    EXPECT_EQ(platform::makeLocalTime(wall(2026, 10, 25, 2, 30)), utc(2026, 10, 25, 0, 30));
    // 03:30 comes after the overlap and is winter time, UTC+1.
    EXPECT_EQ(platform::makeLocalTime(wall(2026, 10, 25, 3, 30)), utc(2026, 10, 25, 2, 30));
}

TEST_F(BerlinTime, CTimeFieldsAndFormat) {
    const CTime t(2026, 12, 31, 23, 59, 58);
    EXPECT_EQ(t.GetYear(), 2026);
    EXPECT_EQ(t.GetMonth(), 12);
    EXPECT_EQ(t.GetDay(), 31);
    EXPECT_EQ(t.GetHour(), 23);
    EXPECT_EQ(t.GetMinute(), 59);
    EXPECT_EQ(t.GetSecond(), 58);
    // GetDayOfWeek counts Sunday as 1, so Thursday is 5, unlike SYSTEMTIME's wDayOfWeek, which
    // starts at 0.
    EXPECT_EQ(t.GetDayOfWeek(), 5);  // a Thursday
    // Format takes strftime-style conversions, and an empty format yields an empty string.
    EXPECT_EQ(t.Format(u"%Y-%m-%d %H:%M:%S %a %b"), u"2026-12-31 23:59:58 Thu Dec");
    EXPECT_EQ(t.Format(u""), u"");
    EXPECT_EQ(CTime(2026, 13, 1, 0, 0, 0), CTime(2027, 1, 1, 0, 0, 0));  // out-of-range months normalise
}

}  // namespace
