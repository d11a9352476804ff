/*
 * Tests the string helpers. Number parsing skips leading whitespace, stops at the first non-digit
 * and clamps out-of-range values to the type's limits. Doubles round-trip exactly through their
 * 64-bit pattern. Prefix and suffix checks are case-sensitive. Two splitting functions differ on
 * empty parts, and byte sizes are formatted in decimal units. The locale case runs in a child
 * process so that changing the C locale does not reach other tests.
 */
#include "shared/StringUtils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "support/ChildProcess.h"

namespace {

TEST(NumberText, ReadsAsTheRuntimeDoes) {
    struct Case {
        const char16_t* text;
        int64_t value;
    } cases[] = {
        {u"42", 42},   {u"  -17x", -17}, {u"+8", 8}, {u"\t\n 5", 5}, {u"abc", 0}, {u"", 0}, {u"- 3", 0},
        {u"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {u"9223372036854775808", std::numeric_limits<int64_t>::max()},
        {u"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {u"-99999999999999999999", std::numeric_limits<int64_t>::min()},
    };
    // Text with no digits after an optional sign parses as 0; a space between the sign and the
    // digits, as in "- 3", counts as no number.
    for (const Case& c : cases) EXPECT_EQ(toInt64(c.text), c.value) << CString(c.text);
    // toInt clamps to the int range in the same way: one past the maximum gives the maximum.
    EXPECT_EQ(toInt(u"2147483648"), std::numeric_limits<int>::max());
    EXPECT_EQ(toInt(u"-2147483649"), std::numeric_limits<int>::min());
    EXPECT_EQ(toInt(u" 12 34"), 12);
    // The minimum is written as -MAX - 1 because the literal 9223372036854775808 does not fit in
    // int64_t.
    EXPECT_EQ(int64ToString(-9223372036854775807 - 1), u"-9223372036854775808");
    EXPECT_EQ(int64ToString(0), u"0");
}

TEST(NumberText, DoubleBitsAreKeptExactly) {
    // Checked through signbit because -0.0 == 0.0 would pass even if the sign were lost.
    for (double d : {0.0, -0.0, 1.5, 39448.75, std::numeric_limits<double>::denorm_min()})
        EXPECT_EQ(std::signbit(int64BitsToDouble(doubleToInt64Bits(d))), std::signbit(d));
    EXPECT_EQ(int64BitsToDouble(doubleToInt64Bits(39448.75)), 39448.75);
    // 1.0 has the IEEE 754 pattern 0x3FF0000000000000, so the function returns the raw bits, not a
    // converted value.
    EXPECT_EQ(doubleToInt64Bits(1.0), 0x3FF0000000000000);
}

TEST(Affixes, AreCaseSensitiveAndEmptyMatches) {
    EXPECT_TRUE(startsWith(u"Brimvel", u"Brim"));
    EXPECT_FALSE(startsWith(u"Brimvel", u"brim"));
    EXPECT_TRUE(startsWith(u"x", u""));
    EXPECT_FALSE(startsWith(u"Br", u"Brim"));
    EXPECT_TRUE(endsWith(u"file.bvps", u".bvps"));
    EXPECT_FALSE(endsWith(u"file.BVPS", u".bvps"));
    EXPECT_TRUE(endsWith(u"", u""));
}

TEST(Splitting, TokenizeAndSplitStringTreatEmptyPartsDifferently) {
    using Parts = std::vector<CString>;
    struct Case {
        const char16_t* text;
        Parts tokenized;
        Parts split;
    } cases[] = {
        {u"a||b", {u"a", u"", u"b"}, {u"a", u"", u"b"}},
        {u"|a", {u"a"}, {u"", u"a"}},
        {u"a|", {u"a", u""}, {u"a", u""}},
        {u"|", {u""}, {u"", u""}},
        {u"||", {u"", u""}, {u"", u"", u""}},
        {u"abc", {u"abc"}, {u"abc"}},
        {u"", {}, {u""}},
    };
    // tokenize drops the empty part before a leading separator and gives nothing for empty text.
    // splitString keeps every part, so n separators always give n+1 parts; "||" gives three empty
    // parts.
    for (const Case& c : cases) {
        // Both append to what the vector already holds.
        Parts tokenized{u"old"}, split{u"old"};
        tokenize(c.text, u'|', tokenized);
        splitString(c.text, u'|', &split);
        Parts expectTokenized{u"old"}, expectSplit{u"old"};
        expectTokenized.insert(expectTokenized.end(), c.tokenized.begin(), c.tokenized.end());
        expectSplit.insert(expectSplit.end(), c.split.begin(), c.split.end());
        EXPECT_EQ(tokenized, expectTokenized) << CString(c.text);
        EXPECT_EQ(split, expectSplit) << CString(c.text);
    }
}

struct SizeCase {
    int64_t size;
    bool lowerBound;
    const char16_t* text;
};
// Units step by 1000 up to PB, beyond which the number simply grows (5e18 gives 5000.0 PB), and
// every value keeps one decimal. lowerBound adds a plus after the number and turns 0 into n/a.
const SizeCase sizeCases[] = {
    {0, false, u"0 B"},          {0, true, u"n/a"},
    {999, false, u"999.0 B"},    {1000, false, u"1.0 KB"},
    {1500000, false, u"1.5 MB"}, {2500000000, true, u"2.5+ GB"},
    {1, true, u"1.0+ B"},        {1'234'000'000'000, false, u"1.2 TB"},
    {5'000'000'000'000'000'000, false, u"5000.0 PB"},
};

TEST(ByteSize, UsesDecimalUnits) {
    for (const SizeCase& c : sizeCases) EXPECT_EQ(formatByteSize(c.size, c.lowerBound), c.text) << c.size;
}

TEST(ByteSize, KeepsTheDotUnderAGermanLocale) {
    const auto result = testsupport::runInChild([] {
        // Exit 3 marks a missing locale, so the parent skips the test instead of failing it.
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) _exit(3);
        for (const SizeCase& c : sizeCases)
            if (formatByteSize(c.size, c.lowerBound) != c.text) _exit(1);
        _exit(0);
    });
    if (result.exitCode == 3)
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/setup --tests makes it)";
    EXPECT_EQ(result.exitCode, 0);
}

}  // namespace
