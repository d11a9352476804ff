/*
 * Drives platform::format with wide format strings and compares its UTF-16 results with expected
 * text, one table per area. The areas are string widths, integer sizes and flags, characters and
 * floating point, and malformed or mismatched formats that must still print something sensible
 * without reading past the supplied arguments.
 */
#include "platform/text/Formatter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/text/CString.h"
#include "platform/text/Utf.h"

namespace {

using platform::format;

// One check: a label shown on failure, the formatted text and the expected text.
struct Row {
    const char* what;
    std::u16string got;
    std::u16string want;
};

// Both sides are converted to UTF-8 before comparing, so a mismatch prints as readable text next
// to its label.
void expectRows(const std::vector<Row>& rows) {
    for (const auto& r : rows)
        EXPECT_EQ(platform::utf16ToUtf8(r.got), platform::utf16ToUtf8(r.want)) << r.what;
}

TEST(Formatter, StringsOfBothWidths) {
    const CString cs(u"cs");
    // %s takes a string of the format's width and %S one of the other width, yet each accepts
    // both. Narrow input is read as UTF-8, and precision cuts before width pads.
    expectRows({
        {"%s same width", format(u"<%s>", u"wide"), u"<wide>"},
        {"%s CString", format(u"<%s>", cs), u"<cs>"},
        {"%S other width", format(u"<%S>", "narrow"), u"<narrow>"},
        {"%S given wide", format(u"<%S>", u"wide"), u"<wide>"},
        {"%s given narrow", format(u"<%s>", "n\xc3\xa4"), u"<n\u00E4>"},
        {"%ls and %hs", format(u"%ls%hs", u"a", "b"), u"ab"},
        {"width and precision", format(u"[%5.2s|%-4s]", u"abcdef", u"x"), u"[   ab|x   ]"},
        {"null pointer", format(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
    });
}

TEST(Formatter, Integers) {
    // Width and sign follow the size letter: -1 widened by %I64d stays -1, 0xE0000001 under %d
    // reads as 3758096385 - 4294967296 = -536870911, and %hd keeps 70000 - 65536 = 4464. A zero
    // width flag pads after the sign, %.0d of 0 prints nothing, and %p always gives sixteen hex
    // digits.
    expectRows({
        {"%d", format(u"%d", -42), u"-42"},
        {"%i", format(u"%i", 7), u"7"},
        {"%I64d", format(u"%I64d", int64_t{-5000000000}), u"-5000000000"},
        {"%I64u", format(u"%I64u", std::numeric_limits<uint64_t>::max()), u"18446744073709551615"},
        {"%I64d widens int", format(u"%I64d", -1), u"-1"},
        {"%lld", format(u"%lld", int64_t{1} << 40), u"1099511627776"},
        {"%d of a DWORD with the top bit", format(u"%d", uint32_t{0xE0000001}), u"-536870911"},
        {"%u of -1", format(u"%u", -1), u"4294967295"},
        {"%x of -1", format(u"%x", -1), u"ffffffff"},
        {"%02X", format(u"%02X", 10), u"0A"},
        {"%02X wider", format(u"%02X", 0x1FF), u"1FF"},
        {"%02X of a byte", format(u"%02X", uint8_t{0xAB}), u"AB"},
        {"%hd truncates", format(u"%hd", 70000), u"4464"},
        {"%05d negative", format(u"%05d", -42), u"-0042"},
        {"%-5d", format(u"[%-5d]", 42), u"[42   ]"},
        {"%+d", format(u"%+d", 5), u"+5"},
        {"%#x", format(u"%#x", 255), u"0xff"},
        {"%o", format(u"%o", 8), u"10"},
        {"%*d", format(u"[%*d]", 5, 42), u"[   42]"},
        {"%.3d", format(u"%.3d", 7), u"007"},
        {"%.0d of 0", format(u"[%.0d]", 0), u"[]"},
        {"bool", format(u"%d", true), u"1"},
        {"%p", format(u"%p", reinterpret_cast<const void*>(uintptr_t{0x1234})), u"0000000000001234"},
    });
}

TEST(Formatter, CharactersAndFloatingPoint) {
    // A char32_t outside the BMP is written as a surrogate pair. The exact ties 2.5 under %.0f and
    // 0.25 under %.1f give 2 and 0.2, not 3 and 0.3.
    expectRows({
        {"%c char16_t", format(u"%c", u'A'), u"A"},
        {"%c int", format(u"%c", 66), u"B"},
        {"%c outside the BMP", format(u"%c", U'\U0001F600'), u"\U0001F600"},
        {"%C narrow char", format(u"%C", 'z'), u"z"},
        {"%f default precision", format(u"%f", 3.14159), u"3.141590"},
        {"%.2f", format(u"%.2f", 3.14159), u"3.14"},
        {"%.0f", format(u"%.0f", 2.5), u"2"},
        {"%8.3f", format(u"[%8.3f]", 3.14159), u"[   3.142]"},
        {"%-8.1f", format(u"[%-8.1f]", 3.14159), u"[3.1     ]"},
        {"%08.2f", format(u"%08.2f", -1.5), u"-0001.50"},
        {"%e", format(u"%e", 12345.678), u"1.234568e+04"},
        {"%G", format(u"%G", 1e-10), u"1E-10"},
        {"%g", format(u"%g", 0.0001), u"0.0001"},
        {"%f of a float", format(u"%.1f", 0.25f), u"0.2"},
    });
}

TEST(Formatter, UntrustedFormatsNeverReadPastTheArguments) {
    // Specifiers the formatter does not handle, such as %n, are copied out as text and take no
    // argument. A missing argument prints nothing, width included. An argument of the wrong type
    // is printed by its own type but keeps any width. The huge width is capped so the whole result
    // is 4096 units: substr(4090) leaves the last six, five spaces and the 1.
    expectRows({
        {"%%", format(u"100%%"), u"100%"},
        {"%n stays and takes nothing", format(u"%n%d", 5), u"%n5"},
        {"unknown specifier stays", format(u"%y%d", 5), u"%y5"},
        {"stray % at the end", format(u"100%"), u"100%"},
        {"incomplete specifier", format(u"%-"), u"%-"},
        {"missing argument prints nothing", format(u"%d-%s", 1), u"1-"},
        {"missing argument drops its width", format(u"[%5d]"), u"[]"},
        {"missing * width", format(u"[%*d]"), u"[]"},
        {"surplus arguments ignored", format(u"%d", 1, 2, u"x"), u"1"},
        {"string to %d", format(u"%d", u"text"), u"text"},
        {"int to %s", format(u"%s", 42), u"42"},
        {"int to %5s keeps width", format(u"[%5s]", 42), u"[   42]"},
        {"int to %f", format(u"%f", 7), u"7"},
        {"double to %d", format(u"%d", 2.5), u"2.5"},
        {"double to %s is its shortest form", format(u"%s", 0.1), u"0.1"},
        {"string to %c", format(u"%c", "ab"), u"ab"},
        {"huge width is bounded", format(u"%99999999d", 1).substr(4090), u"     1"},
    });
}

}  // namespace
