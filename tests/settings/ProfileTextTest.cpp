/*
 * Checks the text form of a parameter map: serializeParams writes a <params> list of <param>
 * elements, sorted by key, each with its type name and fver='1', and readParams turns such text
 * back into std::any values. The helpers paramText, listText and readText build and parse
 * one-parameter lists under the key k. Each case compares the whole written text with an expected
 * one, then writes the read map again to show the round trip holds. The fixture registers the
 * enumeration and std::string serializers before each test and clears the registry after, so each
 * test starts from the same registry.
 */
#include "settings/ProfileText.h"

#include <gtest/gtest.h>

#include <any>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "SettingsFixture.h"
#include "platform/time/CTime.h"
#include "settings/Base64.h"
#include "settings/Int64Cast.h"
#include "settings/SerializerRegistry.h"
#include "settings/SettingsEnums.h"
#include "settings/ValueSerializers.h"
#include "shared/EasyException.h"
#include "shared/TextEncodings.h"
#include "support/TestEnvironment.h"

namespace {

using namespace settings;
using Params = std::map<CString, std::any>;

// Builds one <param> element named k, ending in the newline the writer emits after each element;
// fver defaults to the attribute the writer adds, and a test passes " fver='0'" or an empty string
// to reach the other reading paths.
CString paramText(const CString& type, const CString& value, const char16_t* fver = u" fver='1'") {
    return u"<param name='k' type='" + type + u"'" + fver + u">" + value + u"</param>\n";
}

CString listText(const CString& params) {
    return u"<params>" + params + u"</params>";
}

// Parses with details::readParams, passing true as its third argument; the returned bool says
// whether every parameter was read, and it goes to *complete only when a pointer is given, so
// callers that don't need it get just the map.
Params readText(const CString& text, bool* complete = nullptr) {
    Params params;
    const bool ok = details::readParams(text, params, true);
    if (complete) *complete = ok;
    return params;
}

// Registered as at start-up: the enumerations and std::string too.
class ProfileText : public ::testing::Test {
protected:
    // Registering in SetUp and clearing in TearDown matters because
    // RegistryClearedKeepsOnlyTheBasicTypes clears the registry in the middle of a test.
    void SetUp() override { details::registerEnumSerializers(); }
    void TearDown() override { details::clearSerializerRegistry(); }
};

TEST_F(ProfileText, AnExampleProfileByteForByte) {
    const CString text =
        details::serializeParams({{u"Use Overlay Icons", true}, {u"Backup Time List", CString(u"abc")}});
    // The expected text lists 'Backup Time List' before 'Use Overlay Icons', although the map was
    // given in the other order, because keys are written sorted and 'B' comes before 'U'.
    const std::u16string expected =
        u"<params><param name='Backup Time List' type='CString' fver='1'>YQBiAGMAAAA=</param>\n"
        u"<param name='Use Overlay Icons' type='bool' fver='1'>1</param>\n</params>";
    std::string bytes;
    // Splits each UTF-16 code unit into its low byte and then its high byte, giving the
    // little-endian bytes that utf16LeBytes must return; for example u'<' (0x3C) becomes 0x3C
    // followed by 0x00.
    for (char16_t unit : expected) bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    EXPECT_EQ(utf16LeBytes(text), bytes);
}

// One row of the round-trip table: the name expected in the type attribute, the value to write,
// and the exact element content it must produce.
struct ValueCase {
    const char16_t* type;
    std::any value;
    const char16_t* text;
};

// A function-local static, so the std::any values are built once on first use; the rows cover each
// integer type's limits, empty containers, an empty CString, and markup and non-BMP characters in
// a CString, which are written as base64 and so need no escaping.
const std::vector<ValueCase>& valueCases() {
    static const std::vector<ValueCase> cases = {
        {u"int64", int64_t(-5), u"-5"},
        {u"int64", int64_t(9223372036854775807), u"9223372036854775807"},
        {u"CString", CString(u"abc"), u"YQBiAGMAAAA="},
        {u"CString", CString(), u"AAA="},
        {u"CString", CString(u"<&'\u20ac\U0001F600"), u"PAAmACcArCA92ADeAAA="},
        {u"bool", true, u"1"},
        {u"bool", false, u"0"},
        {u"DWORD", uint32_t(4294967295u), u"4294967295"},
        {u"size_t", size_t(7), u"7"},
        {u"int", -1, u"-1"},
        {u"int", 2147483647, u"2147483647"},
        {u"StringVector", std::vector<CString>{}, u"<vector></vector>\n"},
        {u"StringVector", std::vector<CString>{u"a", u""},
         u"<vector><value>YQAAAA==</value>\n<value>AAA=</value>\n</vector>\n"},
        {u"vector(int64)", std::vector<int64_t>{1, -2}, u"<vector><value>1</value>\n<value>-2</value>\n</vector>\n"},
        {u"vector(DWORD)", std::vector<uint32_t>{3}, u"<vector><value>3</value>\n</vector>\n"},
        {u"ParamMap", Params{{u"x", 1}}, u"<params><param name='x' type='int' fver='1'>1</param>\n</params>"},
        {u"ParamMap", Params{}, u"<params></params>"},
        {u"CTime", CTime(1104570000), u"1104570000"},
        {u"filter_mode", FILTER_ALL_BUT_LISTED, u"2"},
        {u"backupmode", BACKUP_AFTER_START, u"5"},
        {u"version_control_type", VERSION_CONTROL_DIFFERENTIAL, u"1"},
        {u"BosMode", BOS_ALL, u"3"},
        {u"backup_target_type", TARGET_FTP, u"2"},
        {u"std_string", std::string("abc"), u"YWJj"},
        {u"std_string", std::string("\0\xff", 2), u"AP8="},
    };
    return cases;
}

// For each row it writes {k: value}, compares the result with the expected element, reads it back,
// checks that the read value has the same dynamic type, and writes the read map again expecting
// identical text; a reader that returns a different but printable type therefore still fails.
TEST_F(ProfileText, EveryValueTypeBothWays) {
    for (const ValueCase& c : valueCases()) {
        const CString written = details::serializeParams({{u"k", c.value}});
        EXPECT_EQ(written, listText(paramText(c.type, c.text))) << CString(c.type);
        const Params read = readText(written);
        // The ASSERT returns from the test at the first row that loses the key, since read.at
        // below would throw otherwise.
        ASSERT_EQ(read.count(u"k"), 1u) << CString(c.type);
        EXPECT_EQ(read.at(u"k").type(), c.value.type()) << CString(c.type);
        EXPECT_EQ(details::serializeParams(read), written) << CString(c.type);
    }
}

// The CTime is built from local fields in Berlin, where 10:00 in January is 09:00 UTC; the written
// 1104570000 matches the table's CTime(1104570000), so the text stores seconds since the epoch
// rather than local fields.
TEST_F(ProfileText, CTimeIsSecondsOfTheInstant) {
    testsupport::ScopedTimeZone zone("Europe/Berlin");
    EXPECT_EQ(details::serializeParams({{u"k", CTime(2005, 1, 1, 10, 0, 0)}}),
              listText(paramText(u"CTime", u"1104570000")));
}

// Each malformed or out-of-range text is read, and the result is compared with the value it should
// become, through serializeParams on both sides so values of any type compare as text. From the
// rows: "true" and an empty text read as false, an int takes its leading number and caps at its
// maximum, an empty int64 is 0, -1 and 4294967296 both read as DWORD 4294967295, and the base64
// readers skip spaces, newlines and stray characters.
TEST_F(ProfileText, ReadingOddTexts) {
    const struct {
        const char16_t* type;
        const char16_t* text;
        std::any value;
    } cases[] = {
        {u"bool", u"true", false},
        {u"bool", u"", false},
        {u"int", u" -12abc", -12},
        {u"int", u"99999999999", 2147483647},
        {u"int64", u"", int64_t(0)},
        {u"DWORD", u"-1", uint32_t(4294967295u)},
        {u"DWORD", u"4294967296", uint32_t(4294967295u)},
        {u"backupmode", u"3", BACKUP_REALTIME},
        {u"CString", u"YQ BiA\nGMA", CString(u"abc")},
        {u"CString", u"", CString()},
        {u"std_string", u"Y W=Jj!", std::string("abc")},
        {u"std_string", u"", std::string()},
    };
    for (const auto& c : cases) {
        const Params read = readText(listText(paramText(c.type, c.text)));
        ASSERT_EQ(read.count(u"k"), 1u) << CString(c.text);
        EXPECT_EQ(details::serializeParams(read), details::serializeParams({{u"k", c.value}})) << CString(c.text);
    }
}

// With fver='0' or with no fver, the CString content is taken as plain text, not as base64, so the
// parser's entity decoding turns &amp; into &.
TEST_F(ProfileText, FormatVersionZeroOrMissingReadsTheTextItself) {
    for (const char16_t* fver : {u" fver='0'", u""}) {
        const Params read = readText(listText(paramText(u"CString", u"C &amp; D", fver)));
        EXPECT_EQ(std::any_cast<CString>(read.at(u"k")), u"C & D");
    }
}

// The decoder skips whitespace and characters outside base64 such as é, still returns the full
// bytes without padding (YQ gives a, YWJ gives ab), and stops at an embedded NUL, so the second
// YWJj is ignored; the last check shows the encoder never inserts line breaks, even for 100 bytes.
TEST(ProfileBase64, ReaderSkipsAndStops) {
    EXPECT_EQ(details::base64Decode(u"YW Jj\n=="), "abc");
    EXPECT_EQ(details::base64Decode(u"YQ"), "a");
    EXPECT_EQ(details::base64Decode(u"YWJ"), "ab");
    EXPECT_EQ(details::base64Decode(CString(u"YWJj\0YWJj", 9)), "abc");
    EXPECT_EQ(details::base64Decode(u"\u00e9Y\u00e9WJj"), "abc");
    EXPECT_EQ(details::base64Encode(std::string(100, 'x')).Find(u'\n'), -1);
}

// Keys are ordered by UTF-16 code unit, not ignoring case: every ASCII uppercase letter sorts
// before every lowercase one, so Zeta precedes alpha, and 'Backup List' precedes 'Backup Time
// List' because 'L' is below 'T'.
TEST_F(ProfileText, KeysInCodeUnitOrder) {
    const CString text = details::serializeParams(
        {{u"backup", 1}, {u"Backup Time List", 2}, {u"Backup List", 3}, {u"Zeta", 4}, {u"alpha", 5}});
    const int order[] = {text.Find(u"'Backup List'"), text.Find(u"'Backup Time List'"), text.Find(u"'Zeta'"),
                         text.Find(u"'alpha'"), text.Find(u"'backup'")};
    // Checks each adjacent pair of positions; a key missing from the text gives -1 from Find,
    // which breaks the order and so also fails.
    for (int i = 0; i + 1 < 5; ++i) EXPECT_LT(order[i], order[i + 1]);
}

// The parameter of unregistered type float is dropped while a and c are still read, and readParams
// returns false to flag the loss.
TEST_F(ProfileText, UnknownTypeSkipsOnlyThatParameter) {
    bool complete = true;
    const Params read = readText(
        u"<params><param name='a' type='int' fver='1'>1</param>"
        u"<param name='b' type='float' fver='1'>0.5</param>"
        u"<param name='c' type='int' fver='1'>3</param></params>",
        &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(read.size(), 2u);
    EXPECT_EQ(std::any_cast<int>(read.at(u"c")), 3);
}

// In the name attribute, tab, newline and carriage return are written as character references, so
// XML attribute-value normalisation cannot turn them into spaces, and reading gives back the exact
// key. Element content from ProfileTextOutput::content keeps tab and newline literal but still
// escapes carriage return and the markup characters.
TEST_F(ProfileText, MarkupInKeysAndValuesIsWrittenWellFormed) {
    const CString key = u"a&b<c>d'e\tf\ng\rh";
    const CString written = details::serializeParams({{key, 1}});
    EXPECT_EQ(written,
              u"<params><param name='a&amp;b&lt;c&gt;d&apos;e&#9;f&#10;g&#13;h' type='int' fver='1'>1"
              u"</param>\n</params>");
    EXPECT_EQ(readText(written).begin()->first, key);

    ProfileTextOutput output;
    output.content(u"x<&>'\t\n\ry");
    EXPECT_EQ(output.text(), u"x&lt;&amp;&gt;&apos;\t\n&#13;y");
}

// A value with no serializer (float here), or an empty std::any, makes serializeParams throw
// std::logic_error naming the type; text that cannot be parsed, including an empty text, throws
// CEasyException instead of returning false.
TEST_F(ProfileText, Failures) {
    try {
        details::serializeParams({{u"k", 0.5f}});
        ADD_FAILURE();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "failed to serialize: float");
    }
    EXPECT_THROW(details::serializeParams({{u"k", std::any()}}), std::logic_error);
    EXPECT_THROW(readText(u"<params><param"), CEasyException);
    EXPECT_THROW(readText(u""), CEasyException);
}

// 500 nested ParamMap levels must not make the reader throw, so it has to cut the nesting off
// rather than fail.
TEST_F(ProfileText, DeepNestingIsCutOffNotFatal) {
    CString text;
    for (int i = 0; i < 500; ++i) text += u"<params><param name='n' type='ParamMap' fver='1'>";
    for (int i = 0; i < 500; ++i) text += u"</param></params>";
    EXPECT_NO_THROW(readText(text));
}

// After clearing, built-in types such as int are still found by type, while the enumeration and
// std::string serializers are gone by type and by name until registerEnumSerializers runs again.
TEST_F(ProfileText, RegistryClearedKeepsOnlyTheBasicTypes) {
    details::clearSerializerRegistry();
    EXPECT_TRUE(details::findSerializer(typeid(int)).has_value());
    EXPECT_FALSE(details::findSerializer(typeid(backupmode)).has_value());
    EXPECT_FALSE(details::findSerializer(u"std_string").has_value());
    details::registerEnumSerializers();
    EXPECT_EQ(details::findSerializer(typeid(std::string))->name, u"std_string");
}

// int64_cast returns the value when it fits the target type (4294967295 fits unsigned int) and
// throws bad_int64_cast one above that, with the value and the target name in the message.
TEST(Int64Cast, RefusesWhatDoesNotFit) {
    EXPECT_EQ(details::int64_cast(4294967295LL, "unsigned int"), 4294967295u);
    try {
        details::int64_cast(4294967296LL, "unsigned int");
        ADD_FAILURE();
    } catch (const bad_int64_cast& e) {
        EXPECT_STREQ(e.what(), "Can't convert int64 value (4294967296) to unsigned int");
    }
}

// Reading a profile's text: defaults first, then the text's values.
TEST_F(SettingsFixture, ProfileTextOverDefaults) {
    // deserialize returns false because 'Odd' has the unregistered type double; the profile counts
    // as modified after reading and as unmodified once serialize has written it.
    UserProfile& alice = addUser(u"alice");
    const bool complete = alice.deserialize(
        u"<params><param name='Use Overlay Icons' type='int' fver='1'>0</param>\n"
        u"<param name='Unknown Future Key' type='StringVector' fver='1'><vector><value>YQAAAA==</value>\n"
        u"</vector>\n</param>\n"
        u"<param name='Odd' type='double' fver='1'>1.5</param>\n"
        u"<param name='Reminder Type' type='int' fver='1'>2</param>\n</params>");
    EXPECT_FALSE(complete);
    EXPECT_TRUE(alice.isModified());
    // Another type than the schema's keeps the default.
    EXPECT_TRUE(get<bool>(keys::UseOverlayIcons, u"alice"));
    // Values after an unknown type are read all the same.
    EXPECT_EQ(get<int>(keys::ReminderType, u"alice"), 2);
    // A key the schema does not know is kept and written again.
    const CString text = alice.serialize();
    EXPECT_FALSE(alice.isModified());
    // The unknown key is written back with its type and vector content unchanged, the unreadable
    // double is dropped, and the unsaved 'Schedule Changed' key does not appear.
    EXPECT_NE(text.Find(u"<param name='Unknown Future Key' type='StringVector' fver='1'><vector><value>YQAAAA=="), -1);
    EXPECT_EQ(text.Find(u"'Odd'"), -1);
    EXPECT_EQ(text.Find(u"'Schedule Changed'"), -1);
}

}  // namespace
