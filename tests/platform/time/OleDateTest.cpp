/*
 * Tests the OLE DATE conversions and the FILETIME, SYSTEMTIME and local-time functions beside
 * them. It covers calendar fields and day of week around the 1899-12-30 origin and at both ends of
 * the range, and refusal of invalid input. It also checks a millisecond-exact round trip through
 * all three forms and UTC/local conversion across Berlin's daylight-saving changes. Small helpers
 * build SYSTEMTIME values and compare them field by field.
 */
#include <gtest/gtest.h>

#include "platform/time/FileTime.h"
#include "platform/time/OleDate.h"
#include "support/TestEnvironment.h"

namespace {

// Builds a SYSTEMTIME from calendar fields; wDayOfWeek is not set here, so it is only compared on
// converted results.
SYSTEMTIME at(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
    SYSTEMTIME t;
    t.wYear = y;
    t.wMonth = mo;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = mi;
    t.wSecond = s;
    t.wMilliseconds = ms;
    return t;
}

// Compares every field except wDayOfWeek, which the tests check on their own where they need it.
void expectSame(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    EXPECT_EQ(a.wYear, b.wYear);
    EXPECT_EQ(a.wMonth, b.wMonth);
    EXPECT_EQ(a.wDay, b.wDay);
    EXPECT_EQ(a.wHour, b.wHour);
    EXPECT_EQ(a.wMinute, b.wMinute);
    EXPECT_EQ(a.wSecond, b.wSecond);
    EXPECT_EQ(a.wMilliseconds, b.wMilliseconds);
}

// One table row: a DATE, its calendar time, and the expected wDayOfWeek, which counts Sunday as 0.
struct DateCase {
    const char* name;
    DATE date;
    SYSTEMTIME time;
    WORD dayOfWeek;
};

TEST(OleDate, DatesAndTheirCalendarTimes) {
    // The whole part counts days from 1899-12-30 and the fraction is the time of day. For negative
    // dates the fraction still runs forward: -1.25 is day -1 (1899-12-29) plus a quarter day
    // (06:00). Likewise -36523.75 is 1799-12-31 at 18:00.
    const DateCase cases[] = {
        {"epoch", 0.0, at(1899, 12, 30), 6},
        {"noon of the epoch", 0.5, at(1899, 12, 30, 12), 6},
        {"far future", 949998.0, at(4501, 1, 1), 6},
        {"negative with a time", -1.25, at(1899, 12, 29, 6), 5},
        {"before 1800", -36523.75, at(1799, 12, 31, 18), 2},
        {"first day", -657434.0, at(100, 1, 1), 5},
        {"2000-03-01 06:00", 36586.25, at(2000, 3, 1, 6), 3},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.name);
        SYSTEMTIME t;
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &t));
        expectSame(t, c.time);
        EXPECT_EQ(t.wDayOfWeek, c.dayOfWeek);
        DATE back = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.time, &back));
        // Converting back must give the same double, so the negative fractions round-trip as well.
        EXPECT_DOUBLE_EQ(back, c.date);
    }
}

TEST(OleDate, OutOfRangeIsRefused) {
    SYSTEMTIME t;
    DATE d = 0;
    // The accepted range runs from -657434.0 (0100-01-01) up to, but not including, 2958466.0, the
    // day after 9999-12-31; NaN is refused.
    EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &t));
    EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &t));
    EXPECT_FALSE(VariantTimeToSystemTime(std::nan(""), &t));
    ASSERT_TRUE(VariantTimeToSystemTime(2958465.5, &t));
    expectSame(t, at(9999, 12, 31, 12));
    // Each is refused: year 99 is before 100, 2025 has no 29 February, and month 13, hour 24 and
    // 1000 ms are past their fields' ranges.
    for (const SYSTEMTIME& bad :
         {at(99, 1, 1), at(2025, 2, 29), at(2024, 13, 1), at(2024, 1, 1, 24), at(2024, 1, 1, 0, 0, 0, 1000)})
        EXPECT_FALSE(SystemTimeToVariantTime(&bad, &d));
    const SYSTEMTIME leap = at(2024, 2, 29);
    EXPECT_TRUE(SystemTimeToVariantTime(&leap, &d));
    FILETIME ft;
    const SYSTEMTIME early = at(1600, 12, 31);
    // FILETIME counts from 1601-01-01, so the last day of 1600 has no FILETIME.
    EXPECT_FALSE(SystemTimeToFileTime(&early, &ft));
    const FILETIME huge{0, 0x80000000};
    // A high word with its top bit set is refused by FileTimeToSystemTime.
    EXPECT_FALSE(FileTimeToSystemTime(&huge, &t));
}

TEST(OleDate, FileTimeAndDateRoundTripToTheMillisecond) {
    // 2026-03-29 01:23:45.678 UTC and a few neighbours, with sub-millisecond ticks dropped.
    const uint64_t base = platform::fileTimeToTicks(platform::fileTimeFromTimeT(1'774'747'425)) + 6'789'999;
    // The samples are the base, one millisecond later, the FILETIME origin, and the 1970 origin.
    for (uint64_t ticks :
         {base, base + 10'000, uint64_t{0}, platform::fileTimeToTicks(platform::fileTimeFromTimeT(0))}) {
        SCOPED_TRACE(ticks);
        const FILETIME ft = platform::fileTimeFromTicks(ticks);
        SYSTEMTIME t;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &t));
        DATE d = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&t, &d));
        SYSTEMTIME back;
        ASSERT_TRUE(VariantTimeToSystemTime(d, &back));
        expectSame(back, t);
        FILETIME again;
        ASSERT_TRUE(SystemTimeToFileTime(&back, &again));
        // Only whole milliseconds survive the SYSTEMTIME step, so the base's trailing 6'789'999
        // comes back as 6'780'000.
        EXPECT_EQ(platform::fileTimeToTicks(again), ticks / 10'000 * 10'000);
    }
    SYSTEMTIME t;
    const FILETIME known = platform::fileTimeFromTicks(base);
    ASSERT_TRUE(FileTimeToSystemTime(&known, &t));
    expectSame(t, at(2026, 3, 29, 1, 23, 45, 678));
    EXPECT_EQ(t.wDayOfWeek, 0);
}

struct LocalCase {
    const char* name;
    SYSTEMTIME utc;
    SYSTEMTIME local;
};

// These conversion helpers record a failure through EXPECT_TRUE instead of returning the status,
// which keeps the table loops short.
FILETIME fileTimeOf(const SYSTEMTIME& t) {
    FILETIME ft;
    EXPECT_TRUE(SystemTimeToFileTime(&t, &ft));
    return ft;
}

SYSTEMTIME systemTimeOf(const FILETIME& ft) {
    SYSTEMTIME t;
    EXPECT_TRUE(FileTimeToSystemTime(&ft, &t));
    return t;
}

TEST(OleDate, LocalFileTimesAcrossBerlinDaylightSavingEdges) {
    // All local conversions below use Europe/Berlin: one hour ahead of UTC in winter and two in
    // summer, as the table rows show.
    testsupport::ScopedTimeZone zone("Europe/Berlin");
    // Each row converts both ways, and going back must give the starting UTC time. 00:59:59.999
    // UTC is still winter (01:59:59.999 local), and 01:00 UTC is already summer (03:00 local).
    const LocalCase both[] = {
        {"winter", at(2026, 1, 15, 12, 0, 0, 250), at(2026, 1, 15, 13, 0, 0, 250)},
        {"just before spring forward", at(2026, 3, 29, 0, 59, 59, 999), at(2026, 3, 29, 1, 59, 59, 999)},
        {"spring forward", at(2026, 3, 29, 1), at(2026, 3, 29, 3)},
        {"summer", at(2026, 7, 1, 10), at(2026, 7, 1, 12)},
        {"first 02:30 of autumn", at(2026, 10, 25, 0, 30), at(2026, 10, 25, 2, 30)},
        {"after fall back", at(2026, 10, 25, 2), at(2026, 10, 25, 3)},
    };
    for (const LocalCase& c : both) {
        SCOPED_TRACE(c.name);
        const FILETIME utc = fileTimeOf(c.utc);
        FILETIME local, back;
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        expectSame(systemTimeOf(local), c.local);
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
        expectSame(systemTimeOf(back), c.utc);
    }
    // The second 02:30 of autumn (01:30 UTC) reads back as the first; 02:30
    // in the spring gap is read with winter time and becomes 03:30 summer time.
    const FILETIME secondUtc = fileTimeOf(at(2026, 10, 25, 1, 30));
    FILETIME secondLocal;
    ASSERT_TRUE(FileTimeToLocalFileTime(&secondUtc, &secondLocal));
    expectSame(systemTimeOf(secondLocal), at(2026, 10, 25, 2, 30));
    // These rows are checked only from local to UTC. Forward, 01:30 UTC gives 03:30, not 02:30,
    // and 01:30 UTC rather than 00:30 is the instant that shows as the second 02:30.
    const LocalCase onlyBack[] = {
        {"second 02:30 of autumn", at(2026, 10, 25, 0, 30), at(2026, 10, 25, 2, 30)},
        {"in the spring gap", at(2026, 3, 29, 1, 30), at(2026, 3, 29, 2, 30)},
    };
    for (const LocalCase& c : onlyBack) {
        SCOPED_TRACE(c.name);
        const FILETIME local = fileTimeOf(c.local);
        FILETIME utc;
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
        expectSame(systemTimeOf(utc), c.utc);
    }
}

}  // namespace
