/*
 * Checks the UTF-8 and UTF-16 converters. Well-formed text maps both ways. Each byte that is not
 * part of valid UTF-8 becomes one UTF-16 code unit, and that unit converts back to the same byte,
 * so any byte string survives a round trip.
 */
#include "platform/text/Utf.h"

#include <gtest/gtest.h>

namespace {

using platform::utf16ToUtf8;
using platform::utf8ToUtf16;

TEST(Utf, ConvertsValidText) {
    EXPECT_EQ(utf8ToUtf16("A\xc3\x84\xe4\xb8\xad\xf0\x9f\x98\x80"), u"A\u00C4\u4E2D\U0001F600");
    EXPECT_EQ(utf16ToUtf8(u"A\u00C4\u4E2D\U0001F600"), "A\xc3\x84\xe4\xb8\xad\xf0\x9f\x98\x80");
}

TEST(Utf, InvalidBytesBecomeEscapesAndRoundTrip) {
    struct Case { std::string bytes; std::u16string text; };
    // Each invalid byte b becomes the code unit 0xDC00 + b, so 0xFF gives 0xDCFF. In the overlong,
    // surrogate, out-of-range and truncated cases, every byte of the sequence is escaped on its
    // own rather than as a group.
    const Case cases[] = {
        {"\xff", u"\xDCFF"},
        {"a\x80" "b", u"a\xDC80" "b"},
        {"\xc0\xaf", u"\xDCC0\xDCAF"},                  // overlong "/"
        {"\xed\xa0\x80", u"\xDCED\xDCA0\xDC80"},        // encoded surrogate
        {"\xf4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},  // beyond U+10FFFF
        {"\xe4\xb8", u"\xDCE4\xDCB8"},                  // truncated
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToUtf16(c.bytes), c.text);
        EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(c.bytes)), c.bytes);
    }
    std::string everyByte;
    // Starts at 1, so the string holds no NUL byte.
    for (int b = 1; b < 256; ++b) everyByte += static_cast<char>(b);
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(everyByte)), everyByte);
}

TEST(Utf, LoneSurrogateWithoutByteMeaningBecomesReplacement) {
    // 0xD800 is not one of the 0xDC00 + byte escapes, so it stands for no byte and is written as
    // the three-byte replacement character.
    EXPECT_EQ(utf16ToUtf8(u"\xD800x"), "\xef\xbf\xbdx");
}

}  // namespace
