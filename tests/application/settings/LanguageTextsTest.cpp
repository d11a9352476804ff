// Dates, times, counts and sizes as each language of the dictionary writes
// them, and the user's chosen date format over the language's own.
#include <gtest/gtest.h>

#include <vector>

#include "application/settings/LanguageLocale.h"
#include "operations/DiscCountText.h"
#include "platform/text/LocaleTexts.h"
#include "shared/StringUtils.h"
#include "xml/DictionaryLanguages.h"
#include "xml/LangDictionary.h"

namespace {

using namespace platform::texts;

// A fixed moment, 15 December 2026 at 09:43:39; wDayOfWeek 2 is Tuesday, which matches that date.
SYSTEMTIME morning() {
    SYSTEMTIME time;
    time.wYear = 2026;
    time.wMonth = 12;
    time.wDay = 15;
    time.wDayOfWeek = 2;
    time.wHour = 9;
    time.wMinute = 43;
    time.wSecond = 39;
    return time;
}

// The shipped dictionary with its dates and numbers following the language;
// afterwards English and the program's own forms again.
class LanguageTexts : public ::testing::Test {
protected:
    // Loads the dictionary from the path given by BRIMVEL_SOURCE_DICTIONARY, then makes the date
    // and number texts follow the selected language.
    void SetUp() override {
        CLangDictionary::Create(CString::fromUtf8(BRIMVEL_SOURCE_DICTIONARY));
        dialogs::followLanguageConventions();
    }
    void TearDown() override {
        // Switches back to English before removing the listener and clearing the conventions, so
        // the next test starts from the defaults.
        use(u"English");
        xml::setLanguageListener(nullptr);
        setConventions({});
    }
    // Selects the language and loads its texts; each case calls this before it formats anything.
    static void use(const CString& language) {
        CLangDictionary::Instance().SetLanguage(language);
        CLangDictionary::Instance().LoadLanguage();
    }
};

TEST_F(LanguageTexts, EachLanguageWritesDatesTimesCountsAndSizesItsOwnWay) {
    const struct {
        const char16_t* language;
        const char16_t* dateTime;
        const char16_t* evening;
        const char16_t* count;
        const char16_t* size;
    } cases[] = {
        {u"English", u"12/15/26 09:43:39", u"20:00", u"1,204", u"6.2 GB"},
        {u"Deutsch", u"15.12.26 09:43:39", u"20:00", u"1.204", u"6,2 GB"},
        {u"Dansk", u"15.12.26 09.43.39", u"20.00", u"1.204", u"6,2 GB"},
        {u"Français", u"15/12/26 09:43:39", u"20:00", u"1\u00A0204", u"6,2 Go"},
        {u"Italiano", u"15/12/26 09:43:39", u"20:00", u"1.204", u"6,2 GB"},
        {u"Norsk", u"15.12.26 09:43:39", u"20:00", u"1\u00A0204", u"6,2 GB"},
        {u"Svenska", u"2026-12-15 09:43:39", u"20:00", u"1\u00A0204", u"6,2 GB"},
        {u"Suomi", u"15.12.26 9.43.39", u"20.00", u"1\u00A0204", u"6,2 Gt"},
        {u"简体中文", u"2026/12/15 09:43:39", u"20:00", u"1,204", u"6.2 GB"},
        {u"繁體中文", u"2026/12/15 9:43:39", u"20:00", u"1,204", u"6.2 GB"},
        {u"日本語", u"2026/12/15 9:43:39", u"20:00", u"1,204", u"6.2 GB"},
        {u"ภาษาไทย", u"15/12/26 09:43:39", u"20:00", u"1,204", u"6.2 GB"},
    };
    for (const auto& c : cases) {
        // Adds the language's name to any failure message from this pass of the loop.
        SCOPED_TRACE(CString(c.language).toUtf8());
        use(c.language);
        EXPECT_EQ(CString(dateTime(morning(), kLanguageFormat)), c.dateTime);
        EXPECT_EQ(CString(timeOfDay(20, 0, kLanguageFormat)), c.evening);
        EXPECT_EQ(CString(count(1204)), c.count);
        EXPECT_EQ(formatByteSize(6'200'000'000, false), c.size);
    }
}

// A window that follows the program's language and one that does not (a
// process without a UI) write English's dates and times alike, in every
// setting.
TEST_F(LanguageTexts, EnglishHasOneFormWhetherOrNotTheLanguageIsFollowed) {
    // The same eight texts are built twice, first with the language followed and then with it not
    // followed; equal lists mean English's forms match the program's own forms for every choice.
    use(u"English");
    const int choices[] = {kLanguageFormat, kDayMonthYear, kYearMonthDay, kMonthDayYear};
    std::vector<CString> followed;
    for (const int choice : choices) {
        followed.push_back(CString(dateTime(morning(), choice)));
        followed.push_back(CString(timeOfDay(20, 0, choice)));
    }
    // Stops following the language, as a process without a UI does.
    xml::setLanguageListener(nullptr);
    setConventions({});
    std::vector<CString> own;
    for (const int choice : choices) {
        own.push_back(CString(dateTime(morning(), choice)));
        own.push_back(CString(timeOfDay(20, 0, choice)));
    }
    EXPECT_EQ(followed, own);
}

// The three formats of the language page are the same in every language.
TEST_F(LanguageTexts, AChosenDateFormatWinsOverTheLanguagesOwn) {
    const struct {
        int choice;
        const char16_t* dateTime;
    } cases[] = {
        {kDayMonthYear, u"15/12/26 09:43:39"},
        {kYearMonthDay, u"26/12/15 09:43:39"},
        {kMonthDayYear, u"12/15/26 09:43:39"},
    };
    for (const char16_t* language : {u"English", u"Deutsch", u"日本語"}) {
        use(language);
        for (const auto& c : cases) {
            EXPECT_EQ(CString(dateTime(morning(), c.choice)), c.dateTime) << c.choice;
            EXPECT_EQ(CString(timeOfDay(20, 30, c.choice)), u"20:30") << c.choice;
        }
    }
}

TEST_F(LanguageTexts, DiscCountsTakeTheLanguagesPlural) {
    const struct {
        const char16_t* language;
        const char16_t* nine;
        const char16_t* one;
    } cases[] = {
        {u"English", u"9 CDs or 2 DVDs", u"1 CD or 1 DVD"},      {u"Deutsch", u"9 CDs oder 2 DVDs", u"1 CD oder 1 DVD"},
        {u"Suomi", u"9 CD:tä tai 2 DVD:tä", u"1 CD tai 1 DVD"},  {u"Français", u"9 CD ou 2 DVD", u"1 CD ou 1 DVD"},
        {u"日本語", u"9 CD または 2 DVD", u"1 CD または 1 DVD"},
    };
    // Builds a text such as "9 CDs or 2 DVDs" from discCountText and the translated word for "or".
    // The rows show Français and 日本語 leaving the name unchanged in the plural, and Suomi appending
    // :tä.
    const auto discs = [](int cds, int dvds) {
        return discCountText(cds, CLangDictionary::Translate(u"CDMediaName")) + u" " +
               CLangDictionary::Translate(u"or") + u" " +
               discCountText(dvds, CLangDictionary::Translate(u"DVDMediaName"));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.language).toUtf8());
        use(c.language);
        EXPECT_EQ(discs(9, 2), c.nine);
        EXPECT_EQ(discs(1, 1), c.one);
    }
}

}  // namespace
