/*
 * Checks the bytes OSerializer writes and the way ISerializer reads them back. Golden hex pins the
 * layout of each field kind, and a round trip sends one record through a single serialize method
 * used in both directions. Further cases cover zero padding, lenient reads, and the rule that a
 * short read throws "not enough data" without moving the read position. written() turns a write
 * into hex, and notEnoughData() turns a failing read into its message.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "Bytes.h"
#include "backup/ISerializer.h"
#include "backup/OSerializer.h"
#include "shared/Guid.h"

using testbytes::fromHex;
using testbytes::toHex;

namespace {

// Runs the write into a fresh buffer and returns it as hex, in the spaced upper-case form the
// golden strings use.
std::string written(const std::function<void(OSerializer&)>& write) {
    std::string out;
    OSerializer serializer(out);
    write(serializer);
    return toHex(out);
}

// Only runtime_error is caught here; any other exception passes through and fails the test.
std::string notEnoughData(const std::function<void()>& read) {
    try {
        read();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no exception";
}

// A record with one field of every kind, written and read by one method.
struct TestRecord {
    std::string bytes;
    GUID guid{};
    std::vector<int32_t> ints;
    std::vector<int64_t> longs;
    std::vector<CString> texts;
    BYTE raw[3] = {};
    std::vector<BYTE> blob;
    std::pair<int32_t, int32_t> pair;
    int signedValue = 0;
    DWORD unsignedValue = 0;
    bool flag = false;
    double real = 0;
    FILETIME time{};
    int64_t wide = 0;
    std::string ansi;
    CString text;

    // One method serves both directions, because each io call writes or reads depending on the
    // serializer passed in. The call order here is the wire order, so changing it changes both
    // sides together.
    void serialize(Serializer* s) {
        s->ioStdString(bytes);
        s->ioGuid(guid);
        s->ioIntVector(ints);
        s->ioInt64Vector(longs);
        s->ioStringVector(texts);
        s->ioRaw(raw, sizeof raw);
        s->ioByteVector(blob);
        s->ioIntPair(pair);
        s->ioInt(signedValue);
        // A DWORD goes through ioInt as well; the round trip checks that 0xFFFFFFFE keeps its top
        // bit.
        s->ioInt(unsignedValue);
        s->ioBool(flag);
        s->ioDouble(real);
        // A FILETIME goes through ioInt64, low word first, as the golden case shows.
        s->ioInt64(time);
        s->ioInt64(wide);
        s->ioStringA(ansi);
        s->ioString(text);
    }
};

}  // namespace

TEST(Serializer, GoldenBytes) {
    struct Case {
        const char* what;
        std::function<void(OSerializer&)> write;
        const char* hex;
    };
    // Strings carry a byte count and then UTF-16 code units, so "AB" is 04 00 00 00 followed by 41
    // 00 42 00. Vectors carry an element count first; in a string vector each string also keeps
    // its own byte count.
    const Case cases[] = {
        {"string AB", [](OSerializer& s) { CString v(u"AB"); s.ioString(v); }, "04 00 00 00 41 00 42 00"},
        {"empty string", [](OSerializer& s) { CString v; s.ioString(v); }, "00 00 00 00"},
        {"ANSI string", [](OSerializer& s) { std::string v = "ab"; s.ioStringA(v); }, "02 00 00 00 61 62"},
        {"FILETIME low word first",
         [](OSerializer& s) { FILETIME v{0x04030201, 0x08070605}; s.ioInt64(v); }, "01 02 03 04 05 06 07 08"},
        {"int64", [](OSerializer& s) { int64_t v = -2; s.ioInt64(v); }, "FE FF FF FF FF FF FF FF"},
        {"int", [](OSerializer& s) { int v = -1; s.ioInt(v); }, "FF FF FF FF"},
        {"bool", [](OSerializer& s) { bool v = true; s.ioBool(v); }, "01"},
        {"double", [](OSerializer& s) { double v = 1.0; s.ioDouble(v); }, "00 00 00 00 00 00 F0 3F"},
        {"pair", [](OSerializer& s) { std::pair<int32_t, int32_t> v{1, 2}; s.ioIntPair(v); },
         "01 00 00 00 02 00 00 00"},
        {"int vector", [](OSerializer& s) { std::vector<int32_t> v{7}; s.ioIntVector(v); }, "01 00 00 00 07 00 00 00"},
        {"string vector", [](OSerializer& s) { std::vector<CString> v{u"A", u""}; s.ioStringVector(v); },
         "02 00 00 00 02 00 00 00 41 00 00 00 00 00"},
        {"byte vector", [](OSerializer& s) { std::vector<BYTE> v{9, 8}; s.ioByteVector(v); }, "02 00 00 00 09 08"},
        {"raw", [](OSerializer& s) { BYTE v[2] = {5, 6}; s.ioRaw(v, 2); }, "05 06"},
    };
    for (const Case& c : cases) EXPECT_EQ(written(c.write), c.hex) << c.what;

    // The GUID is written as text: 36 characters in UTF-16 make 72 bytes behind the length 0x48,
    // and the leading '3' shows up as 33 00.
    const GUID guid = Guid::fromString(u"33221100-5544-7766-8899-AABBCCDDEEFF");
    std::string out;
    OSerializer serializer(out);
    GUID copy = guid;
    serializer.ioGuid(copy);
    EXPECT_EQ(out.size(), 4u + 72u);
    EXPECT_EQ(out.substr(0, 6), fromHex("48 00 00 00 33 00"));
}

TEST(Serializer, RoundTripThroughOneMethod) {
    TestRecord record;
    record.bytes = std::string("a\0b", 3);
    record.guid = Guid::fromString(u"00112233-4455-6677-8899-AABBCCDDEEFF");
    record.ints = {1, -2};
    record.longs = {int64_t(1) << 40};
    // The second text holds a character outside the 16-bit range, which takes a surrogate pair in
    // UTF-16.
    record.texts = {u"x", u"\u00e9\U0001F600"};
    record.raw[1] = 0xAB;
    record.blob = {0, 255};
    record.pair = {-5, 6};
    record.signedValue = -7;
    record.unsignedValue = 0xFFFFFFFE;
    record.flag = true;
    record.real = -0.125;
    record.time = {1, 2};
    record.wide = -3;
    record.ansi = "ansi";
    record.text = u"Datei.txt";
    std::string data;
    OSerializer out(data);
    record.serialize(&out);

    TestRecord back;
    ISerializer in(data);
    back.serialize(&in);
    // atEnd shows that reading used up exactly the bytes that were written.
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(back.bytes, record.bytes);
    EXPECT_EQ(back.guid, record.guid);
    EXPECT_EQ(back.ints, record.ints);
    EXPECT_EQ(back.longs, record.longs);
    EXPECT_EQ(back.texts, record.texts);
    EXPECT_EQ(back.raw[1], 0xAB);
    EXPECT_EQ(back.blob, record.blob);
    EXPECT_EQ(back.pair, record.pair);
    EXPECT_EQ(back.signedValue, -7);
    EXPECT_EQ(back.unsignedValue, 0xFFFFFFFEu);
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(back.real, -0.125);
    EXPECT_EQ(back.time.dwLowDateTime, 1u);
    EXPECT_EQ(back.time.dwHighDateTime, 2u);
    EXPECT_EQ(back.wide, -3);
    EXPECT_EQ(back.ansi, "ansi");
    EXPECT_EQ(back.text, u"Datei.txt");
    EXPECT_FALSE(out.isReading());
    EXPECT_TRUE(in.isReading());
}

TEST(Serializer, PadTo) {
    std::string data(100, 'x');
    OSerializer out(data);
    // padTo to a size below the current one leaves the data alone; a larger size fills with zero
    // bytes up to that size.
    out.padTo(10);
    EXPECT_EQ(data.size(), 100u);
    out.padTo(4096);
    ASSERT_EQ(data.size(), 4096u);
    EXPECT_EQ(data.find_first_not_of('\0', 100), std::string::npos);

    // The zero fill stays unread behind the fields.
    std::string record;
    OSerializer writer(record);
    int value = 5;
    writer.ioInt(value);
    // A 4-byte int padded to 16 leaves 12 zero bytes, which the reader does not skip.
    writer.padTo(16);
    ISerializer reader(record);
    reader.ioInt(value);
    EXPECT_FALSE(reader.atEnd());
    EXPECT_EQ(reader.bytesLeft(), 12u);
}

TEST(Serializer, ReadsWhatTheTableSays) {
    // An odd byte count takes the whole code units and consumes every byte.
    const std::string oddData = fromHex("05 00 00 00 41 00 42 00 43 07");
    ISerializer odd(oddData);
    CString text;
    odd.ioString(text);
    EXPECT_EQ(text, u"AB");
    EXPECT_EQ(odd.read1(), 0x07);

    // A GUID text that is not well formed reads as what the GUID parser makes of it.
    std::string data;
    OSerializer out(data);
    CString bad = u"zz221100-5544-7766-8899-AABBCCDDEEFF";
    out.ioString(bad);
    GUID guid{};
    ISerializer in(data);
    in.ioGuid(guid);
    // The expected value comes from the same parser run on the same text, not from a fixed GUID.
    EXPECT_EQ(guid, Guid::fromString(bad));

    // Any byte but zero is true.
    const std::string flagData = fromHex("00 01 02");
    ISerializer flags(flagData);
    bool flag = true;
    flags.ioBool(flag);
    EXPECT_FALSE(flag);
    flags.ioBool(flag);
    EXPECT_TRUE(flag);
    flags.ioBool(flag);
    EXPECT_TRUE(flag);

    const std::string fixedData = fromHex("01 02 03 04 05 06 07 08 01 00 00 00 02 00 00 00");
    ISerializer fixed(fixedData);
    // read8 reads little-endian 8 bytes; read8Pair reads two 4-byte values, 1 and 2.
    EXPECT_EQ(fixed.read8(), 0x0807060504030201u);
    EXPECT_EQ(fixed.read8Pair(), (std::pair<DWORD, DWORD>(1, 2)));
    EXPECT_TRUE(fixed.atEnd());
}

TEST(Serializer, ShortReadsFailWithoutConsuming) {
    struct Case {
        const char* what;
        const char* hex;
        std::function<void(ISerializer&)> read;
        DWORD leftAfter;
    };
    // In every case leftAfter equals the whole input, so a failed read gives back even the length
    // prefix it had read. The huge counts are far beyond the data: 0x3FFFFFFF ints need about 4
    // GiB, and 0x20000000 int64s need 4 GiB.
    const Case cases[] = {
        {"u32 from 3 bytes", "01 02 03", [](ISerializer& s) { DWORD v; s.ioInt(v); }, 3},
        {"read4", "01 02 03", [](ISerializer& s) { s.read4(); }, 3},
        {"read1 at end", "", [](ISerializer& s) { s.read1(); }, 0},
        {"read8Pair", "01 02 03 04 05 06 07", [](ISerializer& s) { s.read8Pair(); }, 7},
        {"double", "01", [](ISerializer& s) { double v; s.ioDouble(v); }, 1},
        {"raw", "01 02", [](ISerializer& s) { BYTE v[3]; s.ioRaw(v, 3); }, 2},
        {"string count beyond data", "05 00 00 00 41 00", [](ISerializer& s) { CString v; s.ioString(v); }, 6},
        {"huge string count", "FF FF FF FF 41", [](ISerializer& s) { std::string v; s.ioStdString(v); }, 5},
        {"huge byte vector", "FF FF FF FF", [](ISerializer& s) { std::vector<BYTE> v; s.ioByteVector(v); }, 4},
        {"huge int vector", "FF FF FF 3F 00 00 00 00", [](ISerializer& s) { std::vector<int32_t> v; s.ioIntVector(v); },
         8},
        {"huge int64 vector", "00 00 00 20 00 00 00 00",
         [](ISerializer& s) { std::vector<int64_t> v; s.ioInt64Vector(v); }, 8},
        {"huge string vector", "FF FF FF FF 00 00 00 00",
         [](ISerializer& s) { std::vector<CString> v; s.ioStringVector(v); }, 8},
    };
    for (const Case& c : cases) {
        const std::string data = fromHex(c.hex);
        ISerializer in(data);
        // The message must match exactly, since callers may tell this failure apart by its text.
        EXPECT_EQ(notEnoughData([&] { c.read(in); }), "serialization error: not enough data") << c.what;
        EXPECT_EQ(in.bytesLeft(), c.leftAfter) << c.what;
    }
    // A vector whose elements run short fails on the first missing one.
    const std::string data = fromHex("02 00 00 00 01 00 00 00 02 00 00");
    ISerializer in(data);
    std::vector<int32_t> v;
    // The count is 2 and the first element 1 is whole, but only 3 bytes of the second remain, so
    // the read throws on that second element.
    EXPECT_EQ(notEnoughData([&] { in.ioIntVector(v); }), "serialization error: not enough data");
}
