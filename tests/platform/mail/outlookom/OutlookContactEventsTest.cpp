/*
 * Checks how the simulated Outlook object model handles contact birthdays and anniversaries.
 * Saving a contact with these dates creates one all-day recurring event per date in the default
 * calendar, and each event links back to the contact. A later save moves or deletes the event, and
 * saves that leave the dates alone keep it. Writes through the lower-level store, copying and
 * moving make no events. Helpers read the calendar by subject and build local dates and the date
 * strings an Items filter uses.
 */
#include <gtest/gtest.h>

#include "platform/mail/outlookom/OutlookApplication.h"
#include "platform/mail/pst/PropertyMap.h"
#include "platform/text/LocaleDates.h"
#include "platform/text/Utf.h"
#include "support/OutlookSim.h"

namespace {

using namespace platform::pst;

// A null BSTR becomes an empty string; otherwise its length in UTF-16 units is converted to UTF-8.
std::string u8(const _bstr_t& text) {
    return text.GetBSTR() ? platform::utf16ToUtf8(std::u16string(text.GetBSTR(), text.length())) : std::string();
}

// Local midnight by default; the day-of-week field is left 0. The conversion result is not
// checked, so a failed conversion returns 0.
DATE localDate(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0) {
    SYSTEMTIME fields{year, month, 0, day, hour, minute, 0, 0};
    DATE date = 0;
    SystemTimeToVariantTime(&fields, &date);
    return date;
}

// Short date in the user's locale, then " h:mm " in 12-hour form, then AM or PM by the hour: 13:05
// gives the date, " 1:05 " and "PM".
std::u16string filterDate(DATE date) {
    SYSTEMTIME t;
    VariantTimeToSystemTime(date, &t);
    char16_t day[200];
    char16_t time[200];
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, day, 200);
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &t, u" h:mm ", time, 200);
    return std::u16string(day) + time + (t.wHour > 11 ? u"PM" : u"AM");
}

class OutlookContactEvents : public testsupport::OutlookSimTest {
protected:
    // One contact, Ann Smith, exists before Outlook is started; calendar_ keeps the default
    // calendar's items for all the helpers.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        sim.installOutlook(12);
        mailbox_ = sim.createProfile();
        contactNode_ =
            sim.addItem(mailbox_, u"Contacts", u"IPM.Contact", {{PR_DISPLAY_NAME_W, std::u16string(u"Ann Smith")}});
        _ApplicationPtr app;
        ASSERT_EQ(app.CreateInstance(u"Outlook.Application", nullptr, CLSCTX_LOCAL_SERVER), S_OK);
        ns_ = app->GetNamespace(u"MAPI");
        calendar_ = ns_->GetDefaultFolder(olFolderCalendar)->GetItems();
    }
    void TearDown() override {
        calendar_.Release();
        ns_.Release();
        CoUninitialize();
        testsupport::OutlookSimTest::TearDown();
    }

    _ContactItemPtr contact() {
        // The first contacts item, which is the one SetUp added.
        return _ContactItemPtr(ns_->GetDefaultFolder(olFolderContacts)->GetItems()->GetFirst());
    }
    // The calendar's events by subject.
    std::vector<std::string> events() {
        std::vector<std::string> out;
        for (IDispatchPtr e = calendar_->GetFirst(); e; e = calendar_->GetNext())
            out.push_back(u8(_AppointmentItemPtr(e)->GetSubject()));
        return out;
    }
    _AppointmentItemPtr event(const char* subject) {
        for (IDispatchPtr e = calendar_->GetFirst(); e; e = calendar_->GetNext())
            if (u8(_AppointmentItemPtr(e)->GetSubject()) == subject) return _AppointmentItemPtr(e);
        return nullptr;
    }

    CString mailbox_;
    NodeId contactNode_ = 0;
    _NameSpacePtr ns_;
    _ItemsPtr calendar_;
};

TEST_F(OutlookContactEvents, SavingDatesMakesLinkedYearlyEventsAndClearingDeletesThem) {
    _ContactItemPtr ann = contact();
    ann->PutBirthday(localDate(1980, 2, 29));
    ann->PutAnniversary(localDate(2005, 6, 11));
    EXPECT_TRUE(events().empty()) << "nothing before Save";
    ann->Save();
    EXPECT_EQ(events(), (std::vector<std::string>{"Ann Smith's Birthday", "Ann Smith's Anniversary"}));

    const _AppointmentItemPtr birthday = event("Ann Smith's Birthday");
    ASSERT_TRUE(birthday);
    EXPECT_EQ(birthday->GetStart(), localDate(1980, 2, 29));
    // The all-day event runs from the date's midnight to the next one: 29 February 1980 ends at 1
    // March.
    EXPECT_EQ(birthday->GetEnd(), localDate(1980, 3, 1));
    EXPECT_EQ(birthday->GetAllDayEvent(), VARIANT_TRUE);
    EXPECT_EQ(birthday->GetRecurrencePattern()->GetRecurrenceType(), 5);
    const LinksPtr links = birthday->GetLinks();
    ASSERT_EQ(links->GetCount(), 1);
    const _ContactItemPtr linked(links->Item(_variant_t(INT{1}))->GetItem());
    ASSERT_TRUE(linked);
    // The link resolves to the same contact, compared by entry id.
    EXPECT_EQ(u8(linked->GetEntryID()), u8(ann->GetEntryID()));

    // The search the contact copy makes finds it.
    const std::u16string filter = u"[AllDayEvent] = True AND [Start] > '" +
                                  filterDate(ann->GetBirthday() - 1.0 / 1440) + u"' AND [End] < '" +
                                  filterDate(ann->GetBirthday() + 1 + 1.0 / 1440) + u"'";
    // One minute (1/1440 of a day) either side of the event's start and end, so exactly one event
    // matches.
    EXPECT_EQ(calendar_->Restrict(filter.c_str())->GetCount(), 1) << platform::utf16ToUtf8(filter);

    // A changed date moves the event; a saved change elsewhere leaves it.
    ann->PutBirthday(localDate(1980, 3, 2));
    ann->Save();
    EXPECT_EQ(event("Ann Smith's Birthday")->GetStart(), localDate(1980, 3, 2));
    ann->PutSubject(u"Ann");
    ann->Save();
    // A save that does not touch the dates still leaves exactly two events.
    EXPECT_EQ(events().size(), 2u);

    // This value clears the birthday; the save then deletes its event and keeps the anniversary
    // one.
    ann->PutBirthday(949998.0);
    ann->Save();
    EXPECT_EQ(events(), (std::vector<std::string>{"Ann Smith's Anniversary"}));

    // A link to an item that is gone gives no item.
    ASSERT_EQ(sim.open(mailbox_)->destroy(contactNode_), S_OK);
    EXPECT_FALSE(event("Ann Smith's Anniversary")->GetLinks()->Item(_variant_t(INT{1}))->GetItem());
}

TEST_F(OutlookContactEvents, CopyMoveAndMapiWritesMakeNoEvents) {
    const auto store = sim.open(mailbox_);
    // Dates written straight through the store, not through the contact object, make no events.
    ASSERT_EQ(store->writeProperties(contactNode_, {{PR_BIRTHDAY, *utcFileTime(localDate(1970, 1, 1))}}), S_OK);
    NodeId node = contactNode_;
    ASSERT_EQ(store->saveMessage(node, 0, {}, {{PR_WEDDING_ANNIVERSARY, *utcFileTime(localDate(1999, 9, 9))}}), S_OK);

    _ContactItemPtr ann = contact();
    // Set without Save; the copy and its move to a new contacts subfolder make no events either.
    ann->PutAnniversary(localDate(2000, 1, 1));
    const _ContactItemPtr copy(ann->Copy());
    const MAPIFolderPtr elsewhere = ns_->GetDefaultFolder(olFolderContacts)->GetFolders()->Add(u"Friends");
    ASSERT_TRUE(_ContactItemPtr(copy->Move(elsewhere)));
    EXPECT_TRUE(events().empty());
}

}  // namespace
