// One item copied through the object model: the skip rule, flagged mail,
// contacts and their calendar events, and the folder helpers the copy uses.
#include "ComErrorOf.h"
#include "outlook/OutlookItemCopy.h"

#include <map>

#include "ObjectModelFixture.h"
#include "outlook/MSOutlookFolderItem.h"
#include "platform/com/ComObject.h"
#include "platform/mail/pst/PropertyMap.h"

namespace {

using namespace platform::pst;
using platform::faults::Rule;

// Finds the tag of a named member in the property map; the result is dereferenced unchecked, so
// the name must be in the map.
ULONG tagOf(const char16_t* member) {
    return findProperty(member)->tag;
}

using outlooktest::comErrorOf;

class OutlookItemCopyTest : public testsupport::ObjectModelTest {
protected:
    // Adds a backup store with an Inbox and a contact folder as copy targets, and a contact folder
    // "Restored" in the mailbox for copies back.
    void SetUp() override {
        ObjectModelTest::SetUp();
        backup = addStore(u"Backup");
        sim.addFolder(backup, u"Store/Inbox");
        sim.addFolder(backup, u"Store/Contacts", u"IPF.Contact");
        sim.addFolder(mailbox, u"Restored", u"IPF.Contact");
    }
    // Folders in the backup store; the default is its Inbox.
    MAPIFolderPtr target(const std::u16string& path = u"Store/Inbox") { return folder(u"Backup", path); }
    std::u16string entryId(const IDispatchPtr& item) { return text(GetDispatchProperty(item, u"EntryID").bstrVal); }

    CString backup;
    // The record of copied entry IDs handed to the copies, kept across calls within a test.
    Outlook::MSOutlookFolderItem record{CString(u"Inbox"), nullptr};
};

// Each case makes an item created at kThen whose modification time is kThen plus modifiedAfter;
// 0.01 of a day makes it later than the boundary. Worked: modification kThen+0.01 is after
// boundary kThen, so it is copied even when its id is recorded.
TEST_F(OutlookItemCopyTest, SkipRule) {
    constexpr DATE kThen = 45000.5;
    struct Case {
        const char16_t* name;
        const char16_t* messageClass;
        DATE modifiedAfter;  // added to the boundary
        bool withRecord;
        bool idInRecord;
        bool copied;
    };
    const Case cases[] = {
        {u"mail at the boundary, stored", u"IPM.Note", 0, true, true, false},
        {u"mail at the boundary, no record", u"IPM.Note", 0, false, false, false},
        {u"mail at the boundary, moved in", u"IPM.Note", 0, true, false, true},
        {u"mail changed since", u"IPM.Note", 0.01, true, true, true},
        {u"task at the boundary, stored", u"IPM.Task", 0, true, true, false},
        {u"task at the boundary, moved in", u"IPM.Task", 0, true, false, true},
        {u"task changed since, no record", u"IPM.Task", 0.01, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.name).toUtf8());
        const std::u16string subject = c.name;
        sim.addItem(mailbox, u"Inbox", c.messageClass,
                    {{PR_SUBJECT_W, subject},
                     {PR_CREATION_TIME, at(kThen)},
                     {PR_LAST_MODIFICATION_TIME, at(kThen + c.modifiedAfter)}});
        const IDispatchPtr source = item(folder(u"Mailbox", u"Inbox"), subject);
        // The boundary is read back from the item rather than taken as kThen, so it equals the
        // value the copy compares.
        const DATE boundary = GetDispatchProperty(source, u"CreationTime").date;
        Outlook::MSOutlookFolderItem folderRecord(CString(u"Inbox"), nullptr);
        if (c.idInRecord) folderRecord.AddItem(entryId(source).c_str());
        // A null record makes the modification time the only rule: at the boundary the mail is
        // skipped, but the task changed since is copied.
        Outlook::MSOutlookFolderItem* recordGiven = c.withRecord ? &folderRecord : nullptr;
        DATE newest = 0;
        const bool answered = std::u16string(c.messageClass) == u"IPM.Note"
                                  ? TryCopyItem<_MailItem>(source, target(), boundary, newest, ns, recordGiven)
                                  : TryCopyItem<_TaskItem>(source, target(), boundary, newest, ns, recordGiven);
        EXPECT_TRUE(answered);
        EXPECT_EQ(item(target(), subject) != nullptr, c.copied);
        // newest takes the source's modification time only when a copy is made; skipped items
        // leave it at 0.
        EXPECT_EQ(newest, c.copied ? GetDispatchProperty(source, u"LastModificationTime").date : 0.0);
        // Whether copied or skipped, a given record holds the source's id afterwards.
        if (c.withRecord) {
            EXPECT_TRUE(folderRecord.HasItem(entryId(source).c_str()));
        }
        EXPECT_TRUE(item(folder(u"Mailbox", u"Inbox"), subject)) << "the source stays";
    }
}

// A mail offered as a task or a contact is refused with false: nothing is copied and the record
// stays empty.
TEST_F(OutlookItemCopyTest, AnItemOfAnotherTypeIsNotCopied) {
    sim.addItem(mailbox, u"Inbox", u"IPM.Note", {{PR_SUBJECT_W, std::u16string(u"Mail")}});
    const IDispatchPtr mail = item(folder(u"Mailbox", u"Inbox"), u"Mail");
    DATE newest = 0;
    EXPECT_FALSE(TryCopyItem<_TaskItem>(mail, target(), 0, newest, ns, &record));
    EXPECT_FALSE(TryCopyContact(mail, target(), 0, newest, ns, &record));
    EXPECT_TRUE(items(target()).empty());
    EXPECT_TRUE(record.keys.empty());
}

// The flag survives the copy; the save counter rises by exactly one, the source keeps its flag and
// modification time, and the Inbox keeps only its one item.
TEST_F(OutlookItemCopyTest, AFlaggedMailArrivesFlaggedAndTheSourceIsNotSaved) {
    sim.addItem(mailbox, u"Inbox", u"IPM.Note",
                {{PR_SUBJECT_W, std::u16string(u"Follow up")}, {PR_FLAG_STATUS, int32_t{1}}});
    const IDispatchPtr source = item(folder(u"Mailbox", u"Inbox"), u"Follow up");
    const DATE modified = GetDispatchProperty(source, u"LastModificationTime").date;
    const auto savesBefore = sim.counters().saves;
    DATE newest = 0;
    ASSERT_TRUE(TryCopyItem<_MailItem>(source, target(), 0, newest, ns, &record));
    EXPECT_EQ(sim.counters().saves - savesBefore, 1u) << "only the copy in the destination is saved";
    const IDispatchPtr copy = item(target(), u"Follow up");
    ASSERT_TRUE(copy);
    EXPECT_EQ(_MailItemPtr(copy)->GetFlagStatus(), 1);
    EXPECT_TRUE(record.HasItem(entryId(source).c_str()));
    const IDispatchPtr stored = item(folder(u"Mailbox", u"Inbox"), u"Follow up");
    EXPECT_EQ(_MailItemPtr(stored)->GetFlagStatus(), 1);
    EXPECT_EQ(GetDispatchProperty(stored, u"LastModificationTime").date, modified);
    EXPECT_EQ(items(folder(u"Mailbox", u"Inbox")).size(), 1u);
}

// Each fault fires once, for both a plain and a flagged mail; the mail is added only on the first
// pass, as the second fault point reuses the same subjects.
TEST_F(OutlookItemCopyTest, AFailedCopyLeavesTheRecordWithoutTheId) {
    for (const char* point : {"Outlook.Item.Copy", "Outlook.Item.Move"}) {
        SCOPED_TRACE(point);
        for (const int32_t flag : {0, 1}) {
            const std::u16string subject = flag ? u"Flagged" : u"Plain";
            if (!item(folder(u"Mailbox", u"Inbox"), subject))
                sim.addItem(mailbox, u"Inbox", u"IPM.Note", {{PR_SUBJECT_W, subject}, {PR_FLAG_STATUS, flag}});
            const IDispatchPtr source = item(folder(u"Mailbox", u"Inbox"), subject);
            sim.armFault(point, Rule::once(E_FAIL));
            DATE newest = 0;
            EXPECT_EQ(comErrorOf([&] { TryCopyItem<_MailItem>(source, target(), 0, newest, ns, &record); }), E_FAIL);
            EXPECT_FALSE(record.HasItem(entryId(source).c_str()));
            EXPECT_TRUE(items(target()).empty());
        }
    }
}

TEST_F(OutlookItemCopyTest, FolderPathKeys) {
    sim.addFolder(mailbox, u"Inbox/Projects");
    // Unescaped, the expected key is \\Mailbox\Inbox\Projects: two backslashes, the store's name,
    // then one folder name per level.
    EXPECT_EQ(GetFolderPathKey(folder(u"Mailbox", u"Inbox/Projects"), ns), CString(u"\\\\Mailbox\\Inbox\\Projects"));
    EXPECT_EQ(GetFolderPathKey(folder(u"Mailbox"), ns), CString(u"\\\\Mailbox"));
    // For a folder of the backup store, the lookup throws E_POINTER.
    EXPECT_EQ(comErrorOf([&] { GetFolderPathKey(target(), ns); }), E_POINTER);
}

// Three subfolders, then the second renamed to "Twin": an exact match is case-sensitive, so "twin"
// is passed over and the renamed folder, the later of the two matches, is answered; an unknown
// name gives null.
TEST_F(OutlookItemCopyTest, FindSubfolderAnswersTheLastExactMatch) {
    sim.addFolder(mailbox, u"Inbox/Twin");
    const NodeId second = sim.addFolder(mailbox, u"Inbox/Other");
    sim.addFolder(mailbox, u"Inbox/twin");
    ASSERT_EQ(sim.open(mailbox)->writeProperties(second, {{PR_DISPLAY_NAME_W, std::u16string(u"Twin")}}), S_OK);
    const _FoldersPtr folders = folder(u"Mailbox", u"Inbox")->GetFolders();
    const MAPIFolderPtr found = FindSubfolder(folders, u"Twin");
    ASSERT_TRUE(found);
    EXPECT_EQ(CString(text(found->GetEntryID()).c_str()), sim.open(mailbox)->entryId(second).text());
    EXPECT_FALSE(FindSubfolder(folders, u"Missing"));
}

// A folder whose default item type no folder kind stands for.
class OddFolder final : public platform::com::ComImpl<MAPIFolder> {
public:
    // Only the name and the default item type answer; every other getter fails.
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_FAIL; }
    HRESULT get_Parent(IDispatch**) override { return E_NOTIMPL; }
    HRESULT get_EntryID(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_StoreID(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_Name(BSTR* name) override {
        *name = SysAllocString(u"Odd");
        return S_OK;
    }
    HRESULT get_Folders(_Folders**) override { return E_NOTIMPL; }
    HRESULT get_Items(_Items**) override { return E_NOTIMPL; }
    HRESULT get_DefaultItemType(OlItemType* type) override {
        *type = static_cast<OlItemType>(7);
        return S_OK;
    }
};

// For each container class, the copy is named after the source, has the item type of its kind and
// can be found under the parent.
TEST_F(OutlookItemCopyTest, CreateSubfolderMakesAFolderOfTheSourcesKind) {
    const std::pair<const char16_t*, OlItemType> kinds[] = {
        {u"IPF.Note", olMailItem}, {u"IPF.Appointment", olAppointmentItem}, {u"IPF.Contact", olContactItem},
        {u"IPF.Task", olTaskItem}, {u"IPF.Journal", olJournalItem},         {u"IPF.StickyNote", olNoteItem}};
    const MAPIFolderPtr parent = target(u"Store");
    for (const auto& [containerClass, type] : kinds) {
        const std::u16string name = std::u16string(u"Kind ") + containerClass;
        sim.addFolder(mailbox, name, containerClass);
        const MAPIFolderPtr made = CreateSubfolder(folder(u"Mailbox", name), parent);
        ASSERT_TRUE(made);
        EXPECT_EQ(text(made->GetName()), name);
        EXPECT_EQ(made->GetDefaultItemType(), type) << CString(containerClass).toUtf8();
        EXPECT_TRUE(FindSubfolder(parent->GetFolders(), name.c_str()));
    }
    // false attaches the new object without an extra AddRef.
    const MAPIFolderPtr odd(new OddFolder, false);
    try {
        CreateSubfolder(odd, parent);
        ADD_FAILURE() << "made";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "unrecognized folder type");
    }
    // The refused kind leaves no folder "Odd" behind.
    EXPECT_FALSE(FindSubfolder(parent->GetFolders(), u"Odd"));
}

// Contacts: the calendar must look the same after any copy.
class ContactCopyTest : public OutlookItemCopyTest {
protected:
    static constexpr DATE kBirthday = 36663.0;     // 17 May 2000
    static constexpr DATE kAnniversary = 40000.0;  // 6 July 2009

    // A contact in the mailbox's Contacts; with `viaOutlook` its dates are
    // set and saved through the object model, which gives it its events.
    IDispatchPtr addContact(const std::u16string& name, DATE birthday, DATE anniversary, bool viaOutlook) {
        PropertyBag properties{{PR_SUBJECT_W, name}, {PR_DISPLAY_NAME_W, name}};
        // Written as raw properties, the dates give the contact no calendar events; kNoDate leaves
        // the property out.
        if (!viaOutlook && birthday != kNoDate) properties[tagOf(u"Birthday")] = at(birthday);
        if (!viaOutlook && anniversary != kNoDate) properties[tagOf(u"Anniversary")] = at(anniversary);
        sim.addItem(mailbox, u"Contacts", u"IPM.Contact", properties);
        const _ContactItemPtr contact(item(folder(u"Mailbox", u"Contacts"), name));
        if (viaOutlook) {
            contact->PutBirthday(birthday);
            contact->PutAnniversary(anniversary);
            contact->Save();
        }
        return IDispatchPtr(contact);
    }
    // The folders Outlook's events go to, as they are now.
    std::map<std::u16string, testsupport::FolderSnapshot> calendar() const {
        // Snapshots keyed by folder path, compared whole, so any event added, changed or deleted,
        // even one moved to Deleted Items, shows.
        std::map<std::u16string, testsupport::FolderSnapshot> out;
        for (const auto& [path, content] : sim.snapshot(mailbox).folders)
            if (path.ends_with(u"/Calendar") || path.ends_with(u"/Deleted Items")) out[path] = content;
        return out;
    }
    size_t calendarItems() const {
        size_t count = 0;
        for (const auto& [path, content] : calendar()) count += content.items.size();
        return count;
    }
    // Boundary 0 and the fixture's record, so the contact is copied unless the copy fails.
    bool copyContact(const IDispatchPtr& contact, const MAPIFolderPtr& destination) {
        DATE newest = 0;
        return TryCopyContact(contact, destination, 0, newest, ns, &record);
    }
};

// GetDefaultFolder fails on every call, yet the copy succeeds and is recorded, so a contact
// without dates never asks for the calendar.
TEST_F(ContactCopyTest, WithoutDatesTheCalendarIsNotOpened) {
    const IDispatchPtr contact = addContact(u"Nobody", kNoDate, kNoDate, false);
    const MAPIFolderPtr destination = target(u"Store/Contacts");
    sim.armFault("Outlook.NameSpace.GetDefaultFolder", Rule::always(E_FAIL));
    ASSERT_TRUE(copyContact(contact, destination));
    const IDispatchPtr copy = item(destination, u"Nobody");
    ASSERT_TRUE(copy);
    EXPECT_EQ(_ContactItemPtr(copy)->GetBirthday(), kNoDate);
    EXPECT_TRUE(record.HasItem(entryId(contact).c_str()));
}

// Both calendar folders, Deleted Items included, equal their earlier snapshot, so events made for
// the copy are removed without trace, while the copy itself keeps its dates.
TEST_F(ContactCopyTest, TheCopysEventsAreDeletedForGood) {
    struct Case {
        const char16_t* name;
        DATE birthday;
        DATE anniversary;
    };
    const Case cases[] = {{u"Birthday only", kBirthday, kNoDate},
                          {u"Anniversary only", kNoDate, kAnniversary},
                          {u"Both", kBirthday, kAnniversary}};
    const MAPIFolderPtr destination = target(u"Store/Contacts");
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.name).toUtf8());
        const IDispatchPtr contact = addContact(c.name, c.birthday, c.anniversary, false);
        const auto before = calendar();
        ASSERT_TRUE(copyContact(contact, destination));
        EXPECT_EQ(calendar(), before);
        const _ContactItemPtr copy(item(destination, c.name));
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->GetBirthday(), c.birthday);
        EXPECT_EQ(copy->GetAnniversary(), c.anniversary);
        // The source keeps its dates: they were cleared on its object only.
        const _ContactItemPtr source(item(folder(u"Mailbox", u"Contacts"), c.name));
        EXPECT_EQ(source->GetBirthday(), c.birthday);
        EXPECT_EQ(source->GetAnniversary(), c.anniversary);
    }
}

// Worked count: Other gives one event, Source two and Deleted one, so 4; deleting Deleted's
// birthday moves it to Deleted Items, which calendar() still counts, so the total stays 4 after
// both copies.
TEST_F(ContactCopyTest, OtherEventsOfTheDayStay) {
    // Another contact's birthday event that day, the source's own events,
    // and an event of the source the user deleted before.
    addContact(u"Other", kBirthday, kNoDate, true);
    const IDispatchPtr source = addContact(u"Source", kBirthday, kAnniversary, true);
    const IDispatchPtr deleted = addContact(u"Deleted", kBirthday, kNoDate, true);
    const size_t events = calendarItems();
    ASSERT_EQ(events, 4u);
    for (const IDispatchPtr& event : items(ns->GetDefaultFolder(olFolderCalendar))) {
        const _AppointmentItemPtr appointment(event);
        if (text(appointment->GetSubject()) == u"Deleted's Birthday") appointment->Delete();
    }
    const auto before = calendar();
    ASSERT_TRUE(copyContact(source, target(u"Store/Contacts")));
    ASSERT_TRUE(copyContact(deleted, target(u"Store/Contacts")));
    EXPECT_EQ(calendar(), before);
    EXPECT_EQ(calendarItems(), events);
}

// Unchanged since the boundary and already recorded, the contact is skipped; every date and copy
// point fails on any call, yet the call returns true with newest 0, so the skip comes before any
// of them.
TEST_F(ContactCopyTest, AStoredContactIsSkippedUntouched) {
    constexpr DATE kThen = 45000.5;
    sim.addItem(mailbox, u"Contacts", u"IPM.Contact",
                {{PR_SUBJECT_W, std::u16string(u"Old")},
                 {tagOf(u"Birthday"), at(kBirthday)},
                 {PR_CREATION_TIME, at(kThen)},
                 {PR_LAST_MODIFICATION_TIME, at(kThen)}});
    const IDispatchPtr contact = item(folder(u"Mailbox", u"Contacts"), u"Old");
    record.AddItem(entryId(contact).c_str());
    const DATE boundary = GetDispatchProperty(contact, u"LastModificationTime").date;
    const MAPIFolderPtr destination = target(u"Store/Contacts");
    for (const char* point : {"Outlook.Item.Birthday", "Outlook.Item.Anniversary", "Outlook.Item.Copy"})
        sim.armFault(point, Rule::always(E_FAIL));
    DATE newest = 0;
    EXPECT_TRUE(TryCopyContact(contact, destination, boundary, newest, ns, &record));
    EXPECT_EQ(newest, 0.0);
    EXPECT_TRUE(items(destination).empty());
}

// A copy into the backup store and back into Restored, the second with no record, each leave the
// calendar as it was, and the restored contact keeps both dates.
TEST_F(ContactCopyTest, ToAPstAndBackLeavesTheCalendarAsItWas) {
    const IDispatchPtr source = addContact(u"Round trip", kBirthday, kAnniversary, true);
    const auto before = calendar();
    const MAPIFolderPtr stored = target(u"Store/Contacts");
    ASSERT_TRUE(copyContact(source, stored));
    EXPECT_EQ(calendar(), before);

    const IDispatchPtr inPst = item(stored, u"Round trip");
    ASSERT_TRUE(inPst);
    Outlook::MSOutlookFolderItem restoreRecord(CString(u"Contacts"), nullptr);
    DATE newest = 0;
    ASSERT_TRUE(TryCopyContact(inPst, folder(u"Mailbox", u"Restored"), 0, newest, ns, nullptr));
    EXPECT_EQ(calendar(), before);
    const _ContactItemPtr restored(item(folder(u"Mailbox", u"Restored"), u"Round trip"));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->GetBirthday(), kBirthday);
    EXPECT_EQ(restored->GetAnniversary(), kAnniversary);
}

// The Move fault fails once; the copy throws E_FAIL and the contact's id is not added to the
// record.
TEST_F(ContactCopyTest, AFailedMoveLeavesTheRecordWithoutTheId) {
    const IDispatchPtr contact = addContact(u"Unlucky", kBirthday, kNoDate, false);
    sim.armFault("Outlook.Item.Move", Rule::once(E_FAIL));
    EXPECT_EQ(comErrorOf([&] { copyContact(contact, target(u"Store/Contacts")); }), E_FAIL);
    EXPECT_FALSE(record.HasItem(entryId(contact).c_str()));
}

}  // namespace
