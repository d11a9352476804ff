/*
 * Checks two things: that short dates and times follow the user's locale, and that Outlook filter
 * strings select the right calendar items in a simulated Outlook. The first test drives
 * shortDatePattern, GetDateFormatW and GetTimeFormatW under several LC_ALL values and under an
 * explicit pattern override, then checks their buffer-size and bad-date errors. The OutlookFilters
 * fixture starts COM, installs Outlook with a profile and seeds three appointments whose times,
 * all-day flags and busy states sit on either side of the filter boundaries. items() connects on
 * first use and caches the calendar's Items, and restricted() turns a filter into the set of
 * matching subjects. Filter dates are built with filterDate, so each filter matches the locale
 * that is active when it runs.
 */
#include <gtest/gtest.h>

#include <locale.h>

#include <set>

#include "platform/errors/LastError.h"
#include "platform/mail/outlookom/OutlookApplication.h"
#include "platform/mail/pst/PropertyMap.h"
#include "platform/text/LocaleDates.h"
#include "platform/text/Utf.h"
#include "support/OutlookSim.h"
#include "support/StringCopyAlarms.h"

namespace {

using namespace platform::pst;
using platform::faults::Rule;

// Converts to UTF-8 so gtest can compare and print the text as std::string.
std::string u8(std::u16string_view text) {
    return platform::utf16ToUtf8(text);
}

// Local calendar fields become an OLE DATE, with the weekday and milliseconds left at 0; if the
// conversion fails the result stays 0. Seconds are a parameter so the seeded times can sit 30 or
// 59 seconds into a minute.
DATE localDate(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second = 0) {
    SYSTEMTIME fields{year, month, 0, day, hour, minute, second, 0};
    DATE date = 0;
    SystemTimeToVariantTime(&fields, &date);
    return date;
}

// What the backup's FormatFilterDate makes of a date: the user's short date,
// the time as " h:mm " and AM or PM.
std::u16string filterDate(DATE date) {
    SYSTEMTIME t;
    VariantTimeToSystemTime(date, &t);
    char16_t day[200];
    char16_t time[200];
    // EXPECT rather than ASSERT is used here because gtest's fatal assertions need a function
    // returning void.
    EXPECT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, day, 200), 0);
    EXPECT_GT(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &t, u" h:mm ", time, 200), 0);
    // The " h:mm " picture gives an unpadded 12-hour hour, so 15:05 becomes " 3:05 ". Hours above
    // 11 take PM, so 00:30 reads "12:30 AM" and 12:00 reads "12:00 PM".
    return std::u16string(day) + time + (t.wHour > 11 ? u"PM" : u"AM");
}

// Lets tests skip locales the host does not have: the probe locale is freed at once and only
// whether newlocale succeeded is returned.
bool localeAvailable(const char* name) {
    const locale_t locale = newlocale(LC_TIME_MASK, name, locale_t{});
    if (locale) freelocale(locale);
    return locale != locale_t{};
}

// Each braced block sets LC_ALL only for its own scope, so the later override and error checks run
// under the default locale.
TEST(LocaleDates, ShortDatesFollowTheUsersLocale) {
    const SYSTEMTIME t{2007, 12, 0, 3, 15, 5, 9, 0};
    char16_t text[64];
    {
        testsupport::ScopedEnv all("LC_ALL", "C");
        EXPECT_EQ(platform::shortDatePattern(), u"M/d/yyyy");
        // The returned count includes the terminating null: "12/3/2007" is 9 characters, giving
        // 10.
        EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, text, 64), 10);
        EXPECT_EQ(std::u16string(text), u"12/3/2007");
        EXPECT_EQ(filterDate(localDate(2007, 12, 3, 0, 30)), u"12/3/2007 12:30 AM");
        EXPECT_EQ(filterDate(localDate(2007, 12, 3, 12, 0)), u"12/3/2007 12:00 PM");
    }
    {
        testsupport::ScopedEnv all("LC_ALL", "POSIX");
        EXPECT_EQ(platform::shortDatePattern(), u"M/d/yyyy");
    }
    if (localeAvailable("de_DE.UTF-8")) {
        testsupport::ScopedEnv all("LC_ALL", "de_DE.UTF-8");
        EXPECT_EQ(platform::shortDatePattern(), u"dd.MM.yyyy");
        EXPECT_EQ(filterDate(localDate(2007, 12, 3, 15, 5)), u"03.12.2007 3:05 PM");
    }
    // An explicit pattern overrides the locale; passing nullopt afterwards restores locale-driven
    // dates for the rest of the run.
    platform::setShortDatePattern(u"yyyy-MM-dd");
    EXPECT_EQ(filterDate(localDate(2007, 12, 3, 15, 5)), u"2007-12-03 3:05 PM");
    platform::setShortDatePattern(std::nullopt);

    // 15:05:09 with "HH:mm:ss tt" gives "15:05:09 PM", which is 11 characters plus the null, so a
    // null buffer of size 0 reports 12.
    EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &t, u"HH:mm:ss tt", nullptr, 0), 12) << "the size needed";
    // A buffer of 11 is one character short, so the call writes nothing, returns 0 and sets
    // ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &t, u"HH:mm:ss tt", text, 11), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Month 13 is out of range, so formatting fails rather than wrapping into the next year.
    const SYSTEMTIME bad{2007, 13, 0, 3, 0, 0, 0, 0};
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &bad, nullptr, text, 64), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

class OutlookFilters : public testsupport::OutlookSimTest {
protected:
    // The seeded times set up the boundary cases. Alpha is created 10:00:30 and modified 10:05:59,
    // and beta sits wholly at 9:59. Gamma is created 11 Jan 15:00 and modified 12 Jan 00:30.
    // AllDayEvent is true, false and unset, and busy status is 2, 0 and 3.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        sim.installOutlook(12);
        const CString mailbox = sim.createProfile();
        add(mailbox, u"Alpha", localDate(2026, 1, 10, 10, 0, 30), localDate(2026, 1, 10, 10, 5, 59), true, 2);
        add(mailbox, u"beta", localDate(2026, 1, 10, 9, 59), localDate(2026, 1, 10, 9, 59, 59), false, 0);
        add(mailbox, u"Gamma", localDate(2026, 1, 11, 15, 0), localDate(2026, 1, 12, 0, 30), std::nullopt, 3);
    }
    void TearDown() override {
        // The cached Items pointer must be released before CoUninitialize; releasing it afterwards
        // would call into a torn-down apartment.
        items_.Release();
        CoUninitialize();
        testsupport::OutlookSimTest::TearDown();
    }

    // Creation and modification times are stored as UTC file times converted from the given local
    // dates. AllDayEvent is written only when given, so Gamma has none, yet the filter table
    // expects it to match "= false".
    void add(const CString& mailbox, const std::u16string& subject, DATE created, DATE modified,
             std::optional<bool> allDay, int32_t busy) {
        PropertyBag bag{{PR_SUBJECT_W, subject},
                        {PR_CREATION_TIME, *utcFileTime(created)},
                        {PR_LAST_MODIFICATION_TIME, *utcFileTime(modified)},
                        {findProperty(u"BusyStatus")->tag, busy}};
        if (allDay) bag[findProperty(u"AllDayEvent")->tag] = *allDay;
        sim.addItem(mailbox, u"Calendar", u"IPM.Appointment", bag);
    }
    _ItemsPtr items() {
        // Connecting on first use means Outlook starts only when a test first touches the items,
        // not in SetUp.
        if (!items_) {
            _ApplicationPtr app;
            EXPECT_EQ(app.CreateInstance(u"Outlook.Application", nullptr, CLSCTX_LOCAL_SERVER), S_OK);
            items_ = app->GetNamespace(u"MAPI")->GetDefaultFolder(olFolderCalendar)->GetItems();
        }
        return items_;
    }
    static std::set<std::string> subjects(const _ItemsPtr& items) {
        std::set<std::string> out;
        // The walk runs from GetFirst through GetNext until a null item, and a set makes the
        // result independent of walk order.
        for (IDispatchPtr i = items->GetFirst(); i; i = items->GetNext())
            out.insert(u8(std::u16string(_AppointmentItemPtr(i)->GetSubject())));
        return out;
    }
    std::set<std::string> restricted(const std::u16string& filter) {
        return subjects(items()->Restrict(filter.c_str()));
    }

    _ItemsPtr items_;
};

TEST_F(OutlookFilters, FilterTableInTheCAndTheGermanLocale) {
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        if (!localeAvailable(locale)) continue;
        testsupport::ScopedEnv all("LC_ALL", locale);
        // Alpha was last modified at 10:05:59, inside the minute that "at" names, so comparisons
        // are made to the minute.
        const std::u16string at = filterDate(localDate(2026, 1, 10, 10, 5));
        const std::u16string next = filterDate(localDate(2026, 1, 10, 10, 6));
        // This is Gamma's modification time, so "<> half" leaves out only Gamma.
        const std::u16string half = filterDate(localDate(2026, 1, 12, 0, 30));
        struct Case {
            std::u16string filter;
            std::set<std::string> expected;
        };
        // Worked results: ">= at" keeps Alpha (10:05:59) and Gamma but drops beta (9:59), and "=
        // at" also matches Alpha. Subject comparison ignores case, so 'BETA' finds beta. AND binds
        // tighter than OR: Alpha OR (beta AND busy 3) yields only Alpha, while the bracketed form
        // yields beta.
        const Case cases[] = {
            // The backup's two filters: the minute of the boundary counts at both ends.
            {u"[LastModificationTime] >= '" + at + u"' Or [CreationTime] >= '" + at + u"'", {"Alpha", "Gamma"}},
            {u"[LastModificationTime] <= '" + next + u"' Or [CreationTime] <= '" + next + u"'", {"Alpha", "beta"}},
            {u"[LastModificationTime] = '" + at + u"'", {"Alpha"}},
            {u"[LastModificationTime] < '" + at + u"'", {"beta"}},
            {u"[LastModificationTime] > '" + at + u"'", {"Gamma"}},
            {u"[LastModificationTime] <> '" + half + u"'", {"Alpha", "beta"}},
            {u"[AllDayEvent] = True", {"Alpha"}},
            {u"[AllDayEvent] = false", {"beta", "Gamma"}},
            {u"[Subject] = 'BETA'", {"beta"}},
            {u"[Subject] <> 'beta'", {"Alpha", "Gamma"}},
            {u"[BusyStatus] > 0 AND [BusyStatus] < 3", {"Alpha"}},
            {u"[BusyStatus] >= 3 or [BusyStatus] <= 0", {"beta", "Gamma"}},
            {u"[Subject] = 'Alpha' OR [Subject] = 'beta' AND [BusyStatus] = 3", {"Alpha"}},
            {u"([Subject] = 'Alpha' OR [Subject] = 'beta') AND [BusyStatus] = 0", {"beta"}},
            {u"[Subject] = 'nobody'", {}},
        };
        // The failure message names the locale and the filter, since the same table runs once per
        // locale.
        for (const Case& c : cases) EXPECT_EQ(restricted(c.filter), c.expected) << locale << ": " << u8(c.filter);
    }
}

TEST_F(OutlookFilters, BadFiltersAreInvalidArguments) {
    STRING_COPY_ALARMS_OFF
    const std::u16string deep = std::u16string(40, u'(') + u"[Subject] = 'a'" + std::u16string(40, u')');
    STRING_COPY_ALARMS_ON
    const std::u16string longText = u"[Subject] = '" + std::u16string(5000, u'x') + u"'";
    // The cases cover an empty filter, an unknown member, an unquoted value, "==", dates that
    // cannot be read or are out of range, an unbalanced bracket, a trailing AND, XOR, a quoted
    // boolean, text for a number and an unterminated quote.
    for (const std::u16string& filter :
         {std::u16string(), std::u16string(u"[NoSuchMember] = 1"), std::u16string(u"[Subject] = Alpha"),
          std::u16string(u"[Subject] == 'x'"), std::u16string(u"[Start] > 'not a date'"),
          std::u16string(u"[Start] > '13/45/2026 1:00 PM'"), std::u16string(u"[Start] > '1/10/2026 13:00 PM'"),
          std::u16string(u"([Subject] = 'a'"), std::u16string(u"[Subject] = 'a' AND"),
          std::u16string(u"[Subject] = 'a' XOR [Subject] = 'b'"), std::u16string(u"[AllDayEvent] = 'True'"),
          std::u16string(u"[BusyStatus] = 'x'"), std::u16string(u"[Subject] = 'open"), deep, longText}) {
        _ItemsPtr restricted;
        // raw_ calls return the HRESULT instead of throwing, so Restrict and Find can each be
        // checked for E_INVALIDARG.
        EXPECT_EQ(items()->raw_Restrict(_bstr_t(filter.c_str()).GetBSTR(), &restricted), E_INVALIDARG)
            << u8(filter.substr(0, 60));
        IDispatchPtr found;
        EXPECT_EQ(items()->raw_Find(_bstr_t(filter.c_str()).GetBSTR(), &found), E_INVALIDARG);
    }
}

TEST_F(OutlookFilters, FindWalksTheMatchesInOrderAndRestrictNarrows) {
    std::vector<std::string> found;
    // Find followed by FindNext yields the matches in the order the items were added.
    for (IDispatchPtr i = items()->Find(u"[BusyStatus] >= 0"); i; i = items()->FindNext())
        found.push_back(u8(std::u16string(_AppointmentItemPtr(i)->GetSubject())));
    EXPECT_EQ(found, (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
    EXPECT_EQ(u8(std::u16string(_AppointmentItemPtr(items()->Find(u"[BusyStatus] = 3"))->GetSubject())), "Gamma");
    // After a single match from Find, FindNext has nothing left and returns null.
    EXPECT_FALSE(items()->FindNext());

    // Restrict gives a new collection: it can be restricted again, and its Item index counts
    // within it.
    const _ItemsPtr some = items()->Restrict(u"[BusyStatus] < 3");
    EXPECT_EQ(some->GetCount(), 2);
    EXPECT_EQ(subjects(some->Restrict(u"[AllDayEvent] = True")), (std::set<std::string>{"Alpha"}));
    // Index 2 is 1-based within the restricted pair (Alpha, beta), so it is beta.
    EXPECT_EQ(u8(std::u16string(_AppointmentItemPtr(some->Item(_variant_t(INT{2})))->GetSubject())), "beta");

    // Each armed fault fires once, and its HRESULT reaches the caller unchanged through the raw_
    // call.
    sim.armFault("Outlook.Items.Restrict", Rule::once(E_FAIL));
    _ItemsPtr failed;
    EXPECT_EQ(items()->raw_Restrict(_bstr_t(u"[BusyStatus] < 3").GetBSTR(), &failed), E_FAIL);
    sim.armFault("Outlook.Items.Find", Rule::once(E_FAIL));
    IDispatchPtr none;
    EXPECT_EQ(items()->raw_Find(_bstr_t(u"[BusyStatus] < 3").GetBSTR(), &none), E_FAIL);
}

}  // namespace
