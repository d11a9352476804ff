/*
 * Pins down the text encodings the shared code uses. It covers GUID text and byte order, hex
 * decoding of fixed-size byte fields and little-endian 64-bit hex. It also covers MD5 digests, a
 * base32 file-name coding, the packing of raw bytes into wide strings, and UTF-8 as the ANSI form.
 * Each test compares against fixed expected outputs, so any change in a format shows up as a
 * mismatch.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "shared/Guid.h"
#include "shared/HexText.h"
#include "shared/TextEncodings.h"

namespace {

TEST(GuidText, IsMemoryOrderInGroupsOfFourTwoTwoTwoSix) {
    // Data1, Data2 and Data3 are stored little-endian, so 0x00112233 becomes 33 22 11 00, while
    // Data4 keeps its byte order.
    const Guid::Bytes registryOrder = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                       0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    GUID guid;
    guid.Data1 = 0x00112233, guid.Data2 = 0x4455, guid.Data3 = 0x6677;
    // Data4 runs from 0x88 to 0xFF in steps of 0x11.
    for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<BYTE>(0x88 + 0x11 * i);
    EXPECT_EQ(Guid::toBytes(guid), registryOrder);
    EXPECT_EQ(Guid::toString(guid), u"33221100-5544-7766-8899-AABBCCDDEEFF");
    EXPECT_EQ(Guid::fromString(u"33221100-5544-7766-8899-AABBCCDDEEFF"), guid);
    EXPECT_EQ(Guid::fromString(u"33221100-5544-7766-8899-aabbccddeeff"), guid);
}

TEST(GuidText, NewGuidsRoundTripAndDiffer) {
    const Guid a, b;
    EXPECT_EQ(a.toString().GetLength(), 36);
    EXPECT_EQ(Guid::fromString(a.toString()), a.get());
    // Each default-made Guid is new, so the two texts differ.
    EXPECT_NE(a.toString(), b.toString());
}

TEST(GuidText, UnreadableDigitsGiveZeroBytes) {
    const GUID g = Guid::fromString(u"ZZ221100-5544");
    EXPECT_EQ(g.Data1, 0x00112200u);  // bytes 00 22 11 00
    EXPECT_EQ(g.Data2, 0x4455u);
    // The unreadable ZZ gives 0 without stopping the rest, and Data3 is 0 because the text ends
    // after the second group.
    EXPECT_EQ(g.Data3, 0u);
    EXPECT_EQ(Guid::fromString(u""), GUID{});
}

TEST(HexText, DecodeFollowsTheScanfReadingOfEachPair) {
    struct Case {
        const char16_t* text;
        bool ok;
        std::array<BYTE, 4> bytes;
    } cases[] = {
        {u"0A1b2C3d", true, {0x0A, 0x1B, 0x2C, 0x3D}},
        {u"0A1b", true, {0x0A, 0x1B, 0, 0}},        // missing pairs
        {u"0Axx2C3d", true, {0x0A, 0, 0x2C, 0x3D}},  // unreadable pair
        {u"0A1", true, {0x0A, 0x01, 0, 0}},          // half a pair
        {u" A1B2C3D", true, {0xA1, 0x1B, 0x2C, 0x3D}},  // a leading blank is skipped
        {u"0A1b2C3d4", false, {0, 0, 0, 0}},         // too long
        {u"", true, {0, 0, 0, 0}},
    };
    // Every output starts as ones, so the expected zeros show that unfilled bytes are cleared and
    // that an over-long text leaves all four at zero.
    for (const Case& c : cases) {
        std::array<BYTE, 4> out{1, 1, 1, 1};
        // For " A1B2C3D" the first pair reads "A1" because the blank does not count toward the
        // width of two. The second pair still starts at offset 2 and reads "1B".
        EXPECT_EQ(hexDecode(c.text, out.data(), out.size()), c.ok) << CString(c.text);
        EXPECT_EQ(out, c.bytes) << CString(c.text);
    }
}

TEST(HexText, Int64IsLittleEndian) {
    struct Case {
        const char16_t* text;
        uint64_t value;
    } cases[] = {
        {u"0100000000000000", 1},
        {u"FFFFFFFFFFFFFFFF", ~0ull},
        {u"EFCDAB8967452301", 0x0123456789ABCDEFull},
        {u"10", 0x10},
        {u"01000000000000000", 0},  // 17 characters
        {u"xyz", 0},
    };
    // The first pair is the lowest byte, so "10" is 0x10. More than 16 characters, or no hex
    // digits, gives 0.
    for (const Case& c : cases) EXPECT_EQ(hexToInt64(c.text), c.value) << CString(c.text);
}

TEST(HexText, BytesAndDigests) {
    const BYTE bytes[] = {0x00, 0x7F, 0xA5, 0xFF};
    // Upper case, two digits per byte, and an empty text for zero length.
    EXPECT_EQ(bytesToHex(bytes, 4), u"007FA5FF");
    EXPECT_EQ(bytesToHex(bytes, 0), u"");
    EXPECT_EQ(md5OfString(u"abc"), u"CE1473CF80C6B3FDA8E3DFC006ADC315");  // of 61 00 62 00 63 00
    EXPECT_EQ(md5OfString(u""), u"D41D8CD98F00B204E9800998ECF8427E");
}

TEST(FileNameCoding, MatchesTheStoredBase32Form) {
    // The output uses the lower-case alphabet.
    EXPECT_EQ(encodeFileName(u"abc"), u"neageaddaa");
    EXPECT_EQ(encodeFileName(u""), u"");
    EXPECT_EQ(decodeFileName(u"neageaddaa"), u"abc");
    EXPECT_EQ(decodeFileName(u"NEAGE-ADD AA"), u"abc");  // either case; foreign characters skipped
}

TEST(FileNameCoding, AnyNameRoundTripsThroughTheAlphabetOnly) {
    const CString names[] = {u"Jürgen Müller", u"\u5c71\u7530\u592a\u90ce", u"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35",
                             CString(u"\U0001F600 emoji"), u"a"};
    for (const CString& name : names) {
        const CString encoded = encodeFileName(name);
        // The 32-character alphabet leaves out l, o, 0 and 1. SpanIncluding stops at the first
        // character outside it, so equality means every character belongs.
        EXPECT_EQ(encoded.SpanIncluding(u"abcdefghijkmnpqrstuvwxyz23456789"), encoded);
        EXPECT_EQ(decodeFileName(encoded), name);
    }
}

TEST(FileNameCoding, LongNamesGetAColonEveryThousandCharacters) {
    // 800 bytes are 6400 bits, and at 5 bits a character that makes 1280 characters, plus one
    // colon at index 1000.
    const CString name(u'x', 400);  // 800 bytes: 1280 characters
    const CString encoded = encodeFileName(name);
    ASSERT_EQ(encoded.GetLength(), 1281);
    EXPECT_EQ(encoded[1000], u':');
    EXPECT_EQ(encoded.Find(u':'), 1000);
    // The colon is skipped on decoding, like any foreign character.
    EXPECT_EQ(decodeFileName(encoded), name);
}

TEST(ByteStrings, RoundTripThroughWideStrings) {
    const std::string samples[] = {"", "a", "ab", "abc", std::string("\x00\xFF\x10", 3),
                                   std::string("\x00\xFE\xFF", 3)};
    for (const std::string& bytes : samples) EXPECT_EQ(cstringToBytes(bytesToCString(bytes)), bytes);
    // Two bytes pack into one wide character with the first byte low: 0x61 and 0x62 give 0x6261.
    EXPECT_EQ(bytesToCString("ab"), CString(u"\u6261"));
    // An odd count still takes two characters, and the round trip above shows the length comes
    // back intact.
    EXPECT_EQ(bytesToCString("a").GetLength(), 2);
    // An even string that itself ends in 00 FE FF loses them: the one lossy case.
    const std::string lossy("\x41\x00\xFE\xFF", 4);
    // Eight bytes go in and five come out: the trailing 00 FE FF is dropped.
    EXPECT_EQ(cstringToBytes(bytesToCString(std::string("\x00\xFE\xFF\x41", 4) + lossy)).size(), 5u);
}

TEST(ByteStrings, AnsiIsUtf8) {
    EXPECT_EQ(toAnsiString(u"Gr\u00fc\u00dfe"), "Gr\xC3\xBC\xC3\x9F" "e");
    // fromAnsiString reads the same UTF-8 bytes back.
    EXPECT_EQ(fromAnsiString("Gr\xC3\xBC\xC3\x9F" "e"), u"Gr\u00fc\u00dfe");
}

}  // namespace
