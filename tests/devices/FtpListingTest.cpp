// Reading FTP listings: line splitting, the folder mark, name and size of a
// line, and the fuzz seeds replayed through the same code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "devices/ftp/ListingLines.h"
#include "fuzz/FtpListingFuzz.h"

namespace {

// Compares the lines as UTF-8 strings so that failures print readably.
std::vector<std::string> utf8(const std::vector<CString>& lines) {
    std::vector<std::string> out;
    for (const CString& line : lines) out.push_back(line.toUtf8());
    return out;
}

// A line ends at "\r", "\n" or "\r\n", and splitting stops at the first empty line. So
// "a\r\n\r\nb" and "a\r\rb" give only "a", and a leading "\n" gives nothing, while "a\n\nb" still
// yields both lines.
TEST(FtpListing, SplitsLinesUpToTheFirstEmptyOne) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\n\nb", {"a", "b"}},
        {"a\r\n\r\nb", {"a"}},
        {"a\rb\nc\r\n", {"a", "b", "c"}},
        {"a\r\rb", {"a"}},
        {"\nb", {}},
        {"", {}},
        {"last without end", {"last without end"}},
        {"\xc3\xa9t\xc3\xa9\r\n", {"\xc3\xa9t\xc3\xa9"}},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8(splitListing(c.bytes)), c.lines) << c.bytes;
}

// Bytes that are not valid UTF-8 come back unchanged, with the line end still removed.
TEST(FtpListing, InvalidUtf8SurvivesTheSplit) {
    const std::string bytes("name-\xff\xfe\r\n", 9);
    const auto lines = splitListing(bytes);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].toUtf8(), "name-\xff\xfe");
}

// Unix lines mark folders with "d" or "D" and carry the size in the fifth field. DOS lines mark
// folders with "<dir>" in either case and carry the size in the third field. The name is what
// follows the last space, or the last tab when there is no space. A size is read up to its first
// non-digit, so "99x" gives 99. One past INT64_MAX, a leading space, or a DOS line read as Unix
// gives 0.
TEST(FtpListing, ReadsFolderMarkNameAndSize) {
    struct Case {
        const char16_t* line;
        bool unixStyle;
        bool directory;
        const char16_t* name;
        int64_t size;
    };
    const Case cases[] = {
        {u"drwxr-xr-x 1 owner group 0 Jan 01 10:00 files", true, true, u"files", 0},
        {u"Drwxr-xr-x 1 owner group 0 Jan 01 10:00 files", true, true, u"files", 0},
        {u"-rw-r--r-- 1 owner group 1234 Jan 01 10:00 a b.dat", true, false, u"b.dat", 1234},
        {u"-rw-r--r--\t1\towner\tgroup\t77\tJan\t01\t10:00\tt.dat", true, false, u"t.dat", 77},
        {u"-rw-r--r-- 1 owner group 99x Jan 01 10:00 f", true, false, u"f", 99},
        {u"-rw-r--r-- 1 owner group 9223372036854775808 Jan 01 f", true, false, u"f", 0},
        {u"-rw-r--r-- 1 owner group 9223372036854775807 Jan 01 f", true, false, u"f", INT64_MAX},
        {u" -rw-r--r-- 1 owner group 1234 Jan 01 10:00 f", true, false, u"f", 0},
        {u"01-15-07 10:30AM <dir> files", false, true, u"files", 0},
        {u"01-15-07  10:30AM       <DIR>          files", false, true, u"files", 0},
        {u"01-15-07  10:30AM                 5000 f.bin", false, false, u"f.bin", 5000},
        {u"01-15-07  10:30AM                 5000 f.bin", true, false, u"f.bin", 0},
        {u"garbage", true, false, u"garbage", 0},
        {u"garbage", false, false, u"garbage", 0},
        {u"", true, false, u"", 0},
        {u"a\tb", false, false, u"b", 0},
        {u"x y\tz", false, false, u"y\tz", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.line).toUtf8());
        EXPECT_EQ(isDirectoryLine(c.line, c.unixStyle), c.directory);
        EXPECT_EQ(nameFromLine(c.line), c.name);
        EXPECT_EQ(sizeFromLine(c.line, c.unixStyle), c.size);
    }
}

// listedSize tells a size of 0 apart from no size: a missing field or a "<DIR>" line gives no
// value.
TEST(FtpListing, TellsNoSizeFromSizeZero) {
    EXPECT_EQ(listedSize(u"-rw-r--r-- 1 owner group 0 Jan 01 10:00 empty", true), 0);
    EXPECT_FALSE(listedSize(u"-rw-r--r-- 1 owner group", true).has_value());
    EXPECT_FALSE(listedSize(u"01-15-07  10:30AM       <DIR>          files", false).has_value());
}

// A million-digit size overflows to 0. In the second line the run of spaces counts as one
// separator, so "4" is both the fifth field and the name.
TEST(FtpListing, LongLinesAreScannedWithoutRecursion) {
    const CString line = u"-rw-r--r-- 1 owner group " + CString(u'7', 1000000) + u" n";
    EXPECT_EQ(sizeFromLine(line, true), 0);
    const CString fields = CString(u'x', 500000) + u" " + CString(u' ', 500000) + u"1 2 3 4";
    EXPECT_EQ(sizeFromLine(fields, true), 4);
    EXPECT_EQ(nameFromLine(fields), u"4");
}

// Replays the fuzz seed corpus (and any inputs that once crashed, kept there).
TEST(FtpListing, FuzzSeedsRunClean) {
    // At least five seeds must be read, so an empty or wrong corpus folder fails instead of
    // passing with nothing checked.
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(BRIMVEL_FTP_LISTING_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        fuzzFtpListing(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    EXPECT_GE(inputs, 5);
}

}  // namespace
