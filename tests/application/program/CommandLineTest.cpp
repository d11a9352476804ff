/*
 * Checks how ParseCommandLine fills a CBrimvelCommandLineInfo from a list of words. Switches are
 * matched without regard to case and may start with "-" or "/". The words after -ConvertSettings
 * are stored by their place, the second turned from a language code into a language name. The
 * class library's own switches set its fields and decide whether the run counts as a utility run.
 */
#include <gtest/gtest.h>

#include "application/program/BrimvelCommandLineInfo.h"

using application::CBrimvelCommandLineInfo;
using application::CCommandLineInfo;

namespace {

// Parses the words into a fresh info and returns it.
CBrimvelCommandLineInfo parse(const std::vector<CString>& words) {
    CBrimvelCommandLineInfo info;
    application::ParseCommandLine(info, words);
    return info;
}

}  // namespace

// Five words follow the switch. The first four fill first, language, third and fourth, "de"
// becoming "Deutsch". The fifth, "e", is stored nowhere, yet m_parameterCounter counts all five.
TEST(CommandLine, ConvertSettingsStoresItsWordsByPlaceAndIgnoresAFifth) {
    const CBrimvelCommandLineInfo info = parse({u"-ConvertSettings", u"a", u"de", u"b", u"c", u"e"});
    EXPECT_TRUE(info.m_convertSettings);
    EXPECT_EQ(info.m_convertSettingsParameters.first, u"a");
    EXPECT_EQ(info.m_convertSettingsParameters.language, u"Deutsch");
    EXPECT_EQ(info.m_convertSettingsParameters.third, u"b");
    EXPECT_EQ(info.m_convertSettingsParameters.fourth, u"c");
    EXPECT_EQ(info.m_parameterCounter, 5);
    EXPECT_TRUE(info.isUtilityRun());
}

// Only the exact lower-case codes map to a name. "DE", "de ", "" and unknown codes all give
// English.
TEST(CommandLine, LanguageCodesMatchExactly) {
    struct Case {
        const char16_t* code;
        const char16_t* name;
    };
    const Case cases[] = {
        {u"en", u"English"},  {u"de", u"Deutsch"},  {u"dn", u"Dansk"},   {u"fr", u"Français"},
        {u"it", u"Italiano"}, {u"no", u"Norsk"},    {u"se", u"Svenska"}, {u"fi", u"Suomi"},
        {u"ch", u"简体中文"}, {u"ct", u"繁體中文"}, {u"jp", u"日本語"},  {u"ta", u"ภาษาไทย"},
        {u"xx", u"English"},  {u"DE", u"English"},  {u"", u"English"},   {u"de ", u"English"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CBrimvelCommandLineInfo::LanguageNameFromCode(c.code), c.name) << CString(c.code).toUtf8();
}

// A word without "-" or "/" is no switch, even when it matches a switch's name, and such a run is
// no utility run.
TEST(CommandLine, SwitchesFoldCaseAndTakeEitherMark) {
    EXPECT_TRUE(parse({u"-debugoutlook"}).m_debugOutlook);
    EXPECT_TRUE(parse({u"/DEBUGOUTLOOK"}).m_debugOutlook);
    EXPECT_TRUE(parse({u"/unloadinvisible"}).m_unloadInvisible);
    const CBrimvelCommandLineInfo plain = parse({u"debugoutlook", u"UnloadInvisible"});
    EXPECT_FALSE(plain.m_debugOutlook);
    EXPECT_FALSE(plain.m_unloadInvisible);
    EXPECT_FALSE(plain.isUtilityRun());
}

// A word starting with "/" after -ConvertSettings is kept as a parameter. In the second parse,
// "-x" counts as a switch and is skipped, so "/x" becomes the first parameter.
TEST(CommandLine, AFolderAfterConvertSettingsStaysAWord) {
    const CBrimvelCommandLineInfo info = parse({u"-ConvertSettings", u"/opt/brimvel", u"de"});
    EXPECT_EQ(info.m_convertSettingsParameters.first, u"/opt/brimvel");
    EXPECT_EQ(info.m_convertSettingsParameters.language, u"Deutsch");
    // A "-" word is always a switch, also an unknown one.
    const CBrimvelCommandLineInfo dashed = parse({u"-ConvertSettings", u"-x", u"/x"});
    EXPECT_EQ(dashed.m_convertSettingsParameters.first, u"/x");
}

// Embedding and automation switches leave the shell command at FileNew. Regserver and Unregserver
// set it and make a utility run, and an unknown switch changes nothing.
TEST(CommandLine, ClassLibrarySwitches) {
    struct Case {
        const char16_t* word;
        bool embedded;
        bool automated;
        int shellCommand;
        bool utility;
    };
    const Case cases[] = {
        {u"-Embedding", true, false, CCommandLineInfo::FileNew, false},
        {u"/automation", false, true, CCommandLineInfo::FileNew, false},
        {u"-REGSERVER", false, false, CCommandLineInfo::AppRegister, true},
        {u"/Unregserver", false, false, CCommandLineInfo::AppUnregister, true},
        {u"-Unknown", false, false, CCommandLineInfo::FileNew, false},
    };
    for (const Case& c : cases) {
        const CBrimvelCommandLineInfo info = parse({c.word});
        SCOPED_TRACE(CString(c.word).toUtf8());
        // The fields are BOOL, so they are compared against FALSE before they are matched with the
        // bool expectations.
        EXPECT_EQ(info.m_bRunEmbedded != FALSE, c.embedded);
        EXPECT_EQ(info.m_bRunAutomated != FALSE, c.automated);
        EXPECT_EQ(info.m_nShellCommand, c.shellCommand);
        EXPECT_EQ(info.isUtilityRun(), c.utility);
    }
}
