/*
 * Exercises a simulated Outlook through its COM object model. It covers creating the application
 * and how long the server lives, thread affinity and disconnection, top folders and stores, folder
 * creation, item classes and their interfaces, copy, save, move and delete, entry-id parsing, and
 * dates compared with values written through the MAPI facade. Each test starts COM in SetUp.
 * TearDown uninitialises COM, then checks that OutlookHost is no longer running, so a test that
 * leaks an object fails there. install() sets up Outlook and a profile and keeps the mailbox path
 * for seeding items. Helpers turn BSTRs into text, turn thrown _com_error into an HRESULT, read
 * properties by name through IDispatch and walk Folders collections.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/files/FileApi.h"
#include "platform/mail/mapi/MapiObjects.h"
#include "platform/mail/outlookom/OutlookApplication.h"
#include "platform/mail/pst/OutlookHost.h"
#include "platform/mail/pst/PropertyMap.h"
#include "platform/text/Utf.h"
#include "support/ManualClock.h"
#include "support/OutlookSim.h"
#include "support/StringCopyAlarms.h"

namespace {

using namespace platform::pst;
using platform::faults::Rule;
namespace fs = std::filesystem;

std::u16string text(const _bstr_t& value) {
    // A null BSTR reads as empty text, and the stored length is used instead of scanning for a
    // null.
    return value.GetBSTR() ? std::u16string(value.GetBSTR(), value.length()) : std::u16string();
}

std::string u8(const _bstr_t& value) {
    return platform::utf16ToUtf8(text(value));
}

// The HRESULT a call throws as _com_error, S_OK when it throws nothing.
template <class F>
HRESULT thrown(F&& call) {
    try {
        call();
    } catch (const _com_error& e) {
        // The wrappers report a failing HRESULT by throwing _com_error; this returns it so tests
        // can use EXPECT_EQ. Any other exception type propagates.
        return e.Error();
    }
    return S_OK;
}

// What GetDispatchProperty does: the property by name through IDispatch.
_variant_t dispatchProperty(IDispatch* object, const char16_t* name) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    _variant_t result;
    // An unknown name returns the empty variant without calling Invoke.
    if (FAILED(object->GetIDsOfNames(GUID_NULL, names, 1, 0x800, &id))) return result;
    DISPPARAMS none;
    // Invoke's HRESULT is ignored, so a failed read shows only as an empty result; the
    // disconnection test relies on that.
    object->Invoke(id, GUID_NULL, 0x800, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    return result;
}

DATE localDate(WORD year, WORD month, WORD day, WORD hour, WORD minute) {
    // Seconds and milliseconds are 0, and the weekday is left for the conversion to ignore.
    SYSTEMTIME fields{year, month, 0, day, hour, minute, 0, 0};
    DATE date = 0;
    SystemTimeToVariantTime(&fields, &date);
    return date;
}

FILETIME utcTime(WORD year, WORD month, WORD day, WORD hour, WORD minute) {
    // The fields are taken as UTC as they stand, with no time-zone conversion.
    SYSTEMTIME fields{year, month, 0, day, hour, minute, 0, 0};
    FILETIME time{};
    SystemTimeToFileTime(&fields, &time);
    return time;
}

// Returns 0 if the file opens for reading with read sharing, otherwise the open error.
// ERROR_SHARING_VIOLATION shows that Outlook still holds a store file.
DWORD openForReadingError(const CString& path) {
    const HANDLE file =
        CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(file);
    return 0;
}

class OutlookObjectModel : public testsupport::OutlookSimTest {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override {
        // COM is shut down before the base TearDown, so every object is released by the time the
        // host's running state is checked.
        CoUninitialize();
        testsupport::OutlookSimTest::TearDown();
        EXPECT_FALSE(OutlookHost::instance().isRunning()) << "the automation still holds Outlook";
    }

    void install() {
        // Kept apart from SetUp so tests can first check behaviour with no installation or no
        // profile.
        sim.installOutlook(12);
        mailbox_ = sim.createProfile();
    }
    static _ApplicationPtr connect() {
        _ApplicationPtr app;
        // Each call makes a new Application object in the local server, but the lifetime test
        // shows only the first call starts Outlook.
        EXPECT_EQ(app.CreateInstance(u"Outlook.Application", nullptr, CLSCTX_LOCAL_SERVER), S_OK);
        return app;
    }
    // The temporary application is released once the namespace exists; the namespace alone keeps
    // the server up.
    static _NameSpacePtr mapiNamespace() { return connect()->GetNamespace(u"MAPI"); }
    static std::vector<std::string> names(const _FoldersPtr& folders) {
        std::vector<std::string> out;
        for (MAPIFolderPtr f = folders->GetFirst(); f; f = folders->GetNext()) out.push_back(u8(f->GetName()));
        return out;
    }
    CString addStore(const std::u16string& name) {
        CString path;
        sim.addStore(name, StoreFormat::Unicode, path);
        return path;
    }
    // The namespace's top folder at a 0-based position.
    static MAPIFolderPtr topFolder(const _NameSpacePtr& ns, int index) {
        const _FoldersPtr top = ns->GetFolders();
        MAPIFolderPtr f = top->GetFirst();
        while (f && index-- > 0) f = top->GetNext();
        return f;
    }
    // A subfolder by name.
    static MAPIFolderPtr child(const MAPIFolderPtr& parent, const char* name) {
        const _FoldersPtr folders = parent->GetFolders();
        // Matching is exact on the UTF-8 name, and the result is null when no subfolder matches.
        for (MAPIFolderPtr f = folders->GetFirst(); f; f = folders->GetNext())
            if (u8(f->GetName()) == name) return f;
        return nullptr;
    }

    CString mailbox_;
};

TEST_F(OutlookObjectModel, CreatingTheApplicationNeedsTheInstallationAndAStartingServer) {
    _ApplicationPtr app;
    // Before install() the class is not registered at all.
    EXPECT_EQ(app.CreateInstance(u"Outlook.Application", nullptr, CLSCTX_LOCAL_SERVER), REGDB_E_CLASSNOTREG);

    install();
    fs::remove(sim.outlookExe().toUtf8());
    EXPECT_EQ(app.CreateInstance(u"Outlook.Application", nullptr, CLSCTX_LOCAL_SERVER), REGDB_E_CLASSNOTREG)
        << "registered, but the server program is gone";
    sim.installOutlook(12);

    // A failed start counts no start and leaves the pointer empty, so the later connect() is the
    // first real start.
    sim.armFault("Outlook.Start", Rule::once(CO_E_SERVER_EXEC_FAILURE));
    EXPECT_EQ(app.CreateInstance(u"Outlook.Application", nullptr, CLSCTX_LOCAL_SERVER), CO_E_SERVER_EXEC_FAILURE);
    EXPECT_FALSE(app);
    EXPECT_EQ(sim.counters().outlookStarts, 0u);

    app = connect();
    ASSERT_TRUE(app);
    // Only "MAPI" is accepted as a namespace type.
    EXPECT_EQ(thrown([&] { app->GetNamespace(u"OTHER"); }), E_INVALIDARG);
    EXPECT_TRUE(app->GetNamespace(u"MAPI"));
}

TEST_F(OutlookObjectModel, WithoutAProfileTheNamespaceIsAMapiFailure) {
    // Outlook is installed but no profile is created, so logging on to the namespace fails.
    sim.installOutlook(12);
    const _ApplicationPtr app = connect();
    EXPECT_EQ(thrown([&] { app->GetNamespace(u"MAPI"); }), MAPI_E_LOGON_FAILED);
}

TEST_F(OutlookObjectModel, OutlookStartsOnceAndEndsWithTheLastObject) {
    install();
    _ApplicationPtr first = connect();
    EXPECT_TRUE(OutlookHost::instance().isRunning());
    // The one held file is the profile's mailbox store.
    EXPECT_EQ(sim.counters().heldFiles, 1u);
    _ApplicationPtr second = connect();
    EXPECT_EQ(sim.counters().outlookStarts, 1u) << "a second application object starts nothing";
    _NameSpacePtr ns = first->GetNamespace(u"MAPI");
    first.Release();
    second.Release();
    EXPECT_TRUE(OutlookHost::instance().isRunning()) << "the namespace still holds the server";
    ns.Release();
    EXPECT_FALSE(OutlookHost::instance().isRunning());
    EXPECT_EQ(sim.counters().heldFiles, 0u);

    // Started by the user, Outlook outlives the automation's objects.
    sim.startOutlook();
    const unsigned starts = sim.counters().outlookStarts;
    connect().Release();
    EXPECT_EQ(sim.counters().outlookStarts, starts);
    EXPECT_TRUE(OutlookHost::instance().isRunning());
    sim.quitOutlook();
}

TEST_F(OutlookObjectModel, ObjectsAnswerOnlyTheirThreadAndAreDisconnectedWhenOutlookQuits) {
    install();
    const _NameSpacePtr ns = mapiNamespace();
    const MAPIFolderPtr inbox = ns->GetDefaultFolder(olFolderInbox);
    HRESULT folderCall = S_OK;
    HRESULT nameCall = S_OK;
    bool ownObjects = false;
    std::thread other([&] {
        // raw_ calls are used because a throwing wrapper on this thread would escape the lambda
        // instead of recording the HRESULT.
        MAPIFolder* folder = nullptr;
        folderCall = ns->raw_GetDefaultFolder(olFolderInbox, &folder);
        BSTR name = nullptr;
        nameCall = inbox->get_Name(&name);
        // A thread of its own makes its own objects.
        if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
            _ApplicationPtr app;
            ownObjects = SUCCEEDED(app.CreateInstance(u"Outlook.Application", nullptr, CLSCTX_LOCAL_SERVER)) &&
                         app->GetNamespace(u"MAPI")->GetDefaultFolder(olFolderInbox);
            app.Release();
            CoUninitialize();
        }
    });
    // The thread is joined before its results are read, so the captured values are complete.
    other.join();
    EXPECT_EQ(folderCall, RPC_E_WRONG_THREAD);
    EXPECT_EQ(nameCall, RPC_E_WRONG_THREAD);
    EXPECT_TRUE(ownObjects);
    // The second thread's application attached to the running Outlook rather than starting
    // another.
    EXPECT_EQ(sim.counters().outlookStarts, 1u);

    sim.quitOutlook();
    EXPECT_FALSE(OutlookHost::instance().isRunning());
    EXPECT_EQ(thrown([&] { ns->GetFolders(); }), RPC_E_DISCONNECTED);
    EXPECT_EQ(thrown([&] { inbox->GetName(); }), RPC_E_DISCONNECTED);
    // The read through IDispatch fails quietly and yields VT_EMPTY instead of throwing.
    EXPECT_EQ(dispatchProperty(inbox, u"Name").vt, VT_EMPTY);
    // A new application object starts Outlook again.
    EXPECT_TRUE(mapiNamespace()->GetDefaultFolder(olFolderInbox));
    EXPECT_EQ(sim.counters().outlookStarts, 2u);
}

TEST_F(OutlookObjectModel, TopFoldersAreTheProfileStoresAndDefaultFoldersTheDefaultStores) {
    install();
    const CString archive = addStore(u"Archive");
    const _NameSpacePtr ns = mapiNamespace();
    const _FoldersPtr top = ns->GetFolders();
    // The top folders are the profile's stores in profile order: the mailbox, then the added
    // Archive.
    EXPECT_EQ(top->GetCount(), 2);
    EXPECT_EQ(names(top), (std::vector<std::string>{"Mailbox", "Archive"}));

    const MAPIFolderPtr second = topFolder(ns, 1);
    ASSERT_TRUE(second);
    NodeId ipm = 0;
    ASSERT_EQ(sim.open(archive)->roleFolder(FolderRole::IpmSubtree, ipm), S_OK);
    // A store's top folder is its IPM subtree, so their entry ids match.
    EXPECT_EQ(text(second->GetEntryID()), sim.open(archive)->entryId(ipm).text().GetString());
    const auto services = MailProfile::defaultProfile()->services();
    // The store id is the EntryId of the second service's uid with 0 in its second field.
    EXPECT_EQ(text(second->GetStoreID()), (EntryId{services[1].uid, 0}.text().GetString()));
    // A top folder's parent is the namespace, which is no folder.
    const IDispatchPtr parent = second->GetParent();
    EXPECT_FALSE(MAPIFolderPtr(parent));
    EXPECT_EQ(dispatchProperty(parent, u"Class").lVal, olNamespace);

    struct Case {
        OlDefaultFolders kind;
        const char* name;
        OlItemType type;
    };
    for (const Case& c :
         {Case{olFolderDeletedItems, "Deleted Items", olMailItem}, Case{olFolderInbox, "Inbox", olMailItem},
          Case{olFolderOutbox, "Outbox", olMailItem}, Case{olFolderSentMail, "Sent Items", olMailItem},
          Case{olFolderDrafts, "Drafts", olMailItem}, Case{olFolderCalendar, "Calendar", olAppointmentItem},
          Case{olFolderContacts, "Contacts", olContactItem}, Case{olFolderJournal, "Journal", olJournalItem},
          Case{olFolderNotes, "Notes", olNoteItem}, Case{olFolderTasks, "Tasks", olTaskItem}}) {
        const MAPIFolderPtr folder = ns->GetDefaultFolder(c.kind);
        ASSERT_TRUE(folder) << c.name;
        EXPECT_EQ(u8(folder->GetName()), c.name);
        EXPECT_EQ(folder->GetDefaultItemType(), c.type) << c.name;
    }
    // The default store's root: the parent of its Inbox.
    const MAPIFolderPtr root(ns->GetDefaultFolder(olFolderInbox)->GetParent());
    ASSERT_TRUE(root);
    EXPECT_EQ(u8(root->GetName()), "Mailbox");
    // A folder kind outside those listed above is rejected.
    EXPECT_EQ(thrown([&] { ns->GetDefaultFolder(static_cast<OlDefaultFolders>(7)); }), E_INVALIDARG);

    // A profile without a default store has no default folders.
    MailProfile profile = *MailProfile::defaultProfile();
    // Clearing PR_DEFAULT_STORE on the first service takes effect on the namespace that is already
    // open: GetDefaultFolder then returns null rather than throwing.
    ASSERT_EQ(profile.setServiceProperties(services[0].uid, {{PR_DEFAULT_STORE, false}}), ERROR_SUCCESS);
    EXPECT_FALSE(ns->GetDefaultFolder(olFolderInbox));
}

TEST_F(OutlookObjectModel, AWalkThatRemovesStoresStillVisitsEveryOne) {
    install();
    addStore(u"Brimvel");
    addStore(u"Brimvel");
    addStore(u"brimvel");
    const _NameSpacePtr ns = mapiNamespace();
    const _FoldersPtr folders = ns->GetFolders();
    std::vector<std::string> seen;
    for (MAPIFolderPtr f = folders->GetFirst(); f; f = folders->GetNext()) {
        seen.push_back(u8(f->GetName()));
        // Only the exactly named "Brimvel" stores are removed during the walk; the lowercase store
        // stays, and the walk must still reach it.
        if (seen.back() == "Brimvel") ns->RemoveStore(f);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Mailbox", "Brimvel", "Brimvel", "brimvel"}));
    EXPECT_EQ(names(ns->GetFolders()), (std::vector<std::string>{"Mailbox", "brimvel"}));
    // RemoveStore accepts only a store's top folder; any inner folder is an invalid argument.
    EXPECT_EQ(thrown([&] { ns->RemoveStore(ns->GetDefaultFolder(olFolderInbox)); }), E_INVALIDARG)
        << "only a store's top folder";
}

TEST_F(OutlookObjectModel, AddStoreAttachesExistingAndNewFilesOnce) {
    install();
    const _NameSpacePtr ns = mapiNamespace();
    const CString existing = sim.path("existing.pst");
    // The file is created beforehand as an ANSI store, which AddStore must attach as it is.
    ASSERT_EQ(PstStore::createStore(existing, StoreFormat::Ansi, u"Brimvel"), S_OK);
    ns->AddStore(_variant_t(existing.GetString()));
    const CString fresh = sim.path("fresh.pst");
    // A path with no file creates a new store, which shows up as "Personal Folders" in Unicode
    // format.
    ns->AddStore(_variant_t(fresh.GetString()));
    // Adding the same file a second time attaches nothing; the count stays at three.
    ns->AddStore(_variant_t(existing.GetString()));
    EXPECT_EQ(names(ns->GetFolders()), (std::vector<std::string>{"Mailbox", "Brimvel", "Personal Folders"}));
    EXPECT_EQ(sim.open(fresh)->format(), StoreFormat::Unicode);
    // Three files: the mailbox plus the two added stores.
    EXPECT_EQ(sim.counters().heldFiles, 3u) << "Outlook holds the stores it was given";

    // Nothing that is no store file gets into the profile, and it is left as it was.
    sim.tree().write("notes.pst", "not a store");
    EXPECT_EQ(thrown([&] { ns->AddStore(_variant_t(sim.path("notes.pst").GetString())); }), MAPI_E_CORRUPT_STORE);
    EXPECT_EQ(thrown([&] { ns->AddStore(_variant_t(u"relative.pst")); }), E_INVALIDARG);
    EXPECT_EQ(thrown([&] { ns->AddStore(_variant_t(INT{5})); }), E_INVALIDARG);
    EXPECT_EQ(ns->GetFolders()->GetCount(), 3);
    std::ifstream notes(sim.path("notes.pst").toUtf8());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "not a store");
}

// After a store is removed, its file stays locked until the clock passes the disconnect delay set
// on the simulator.
TEST_F(OutlookObjectModel, ARemovedStoreStaysHeldForTheDisconnectDelay) {
    testsupport::ManualClock clock;
    install();
    sim.setDisconnectDelay(5);
    const CString archive = addStore(u"Archive");
    const _NameSpacePtr ns = mapiNamespace();
    const _FoldersPtr folders = ns->GetFolders();
    // GetFirst skips the mailbox, so GetNext returns the Archive.
    folders->GetFirst();
    ns->RemoveStore(folders->GetNext());
    EXPECT_EQ(folders->GetCount(), 1);
    EXPECT_EQ(openForReadingError(archive), ERROR_SHARING_VIOLATION);
    // Advancing the manual clock by 5000 passes the delay, and the file opens for reading again.
    clock.advance(5000);
    EXPECT_EQ(openForReadingError(archive), 0u);
}

TEST_F(OutlookObjectModel, FoldersAddOfTheGivenOrTheParentsKind) {
    install();
    const _NameSpacePtr ns = mapiNamespace();
    const _FoldersPtr inInbox = ns->GetDefaultFolder(olFolderInbox)->GetFolders();
    // Without a kind, a new folder takes its parent's default item type.
    EXPECT_EQ(inInbox->Add(u"Projects")->GetDefaultItemType(), olMailItem);
    EXPECT_EQ(ns->GetDefaultFolder(olFolderCalendar)->GetFolders()->Add(u"Birthdays")->GetDefaultItemType(),
              olAppointmentItem);
    struct Case {
        INT kind;
        OlItemType type;
    };
    // Each given kind value maps to the item type listed beside it; the value 7 between them is
    // rejected below.
    for (const Case& c : {Case{6, olMailItem}, Case{9, olAppointmentItem}, Case{10, olContactItem},
                          Case{11, olJournalItem}, Case{12, olNoteItem}, Case{13, olTaskItem}}) {
        const std::u16string name = u"Kind " + platform::utf8ToUtf16(std::to_string(c.kind));
        EXPECT_EQ(inInbox->Add(name.c_str(), _variant_t(c.kind, VT_INT))->GetDefaultItemType(), c.type);
    }
    EXPECT_EQ(thrown([&] { inInbox->Add(u"Odd", _variant_t(INT{7}, VT_INT)); }), E_INVALIDARG);
    EXPECT_EQ(thrown([&] { inInbox->Add(u"Projects"); }), MAPI_E_COLLISION);
    // Seven subfolders: Projects plus the six kinds. The rejected kind and the duplicate name
    // added nothing.
    EXPECT_EQ(inInbox->GetCount(), 7);
    // Folders cannot be added at the namespace's top level, where the entries are stores.
    EXPECT_EQ(thrown([&] { ns->GetFolders()->Add(u"Store"); }), MAPI_E_NO_SUPPORT);

    sim.armFault("Outlook.Folders.Add", Rule::once(E_ACCESSDENIED));
    EXPECT_EQ(thrown([&] { inInbox->Add(u"Denied"); }), E_ACCESSDENIED);
    // The failed Add leaves no folder behind.
    EXPECT_EQ(inInbox->GetCount(), 7);
}

TEST_F(OutlookObjectModel, ItemsInCreationOrderAnswerTheInterfaceOfTheirClass) {
    install();
    struct Case {
        const char16_t* messageClass;
        OlObjectClass cls;
        IID iid;
    };
    const Case cases[] = {
        {u"IPM.Note", olMail, platform::com::iidOf<_MailItem>()},
        {u"IPM.Appointment", olAppointment, platform::com::iidOf<_AppointmentItem>()},
        {u"IPM.Contact", olContact, platform::com::iidOf<_ContactItem>()},
        {u"IPM.DistList", olDistributionList, platform::com::iidOf<_DistListItem>()},
        {u"IPM.Document.Word", olDocument, platform::com::iidOf<_DocumentItem>()},
        {u"IPM.Activity", olJournal, platform::com::iidOf<_JournalItem>()},
        {u"IPM.StickyNote", olNote, platform::com::iidOf<_NoteItem>()},
        {u"IPM.Post", olPost, platform::com::iidOf<_PostItem>()},
        {u"IPM.Remote", olRemote, platform::com::iidOf<_RemoteItem>()},
        {u"REPORT.IPM.Note.NDR", olReport, platform::com::iidOf<_ReportItem>()},
        {u"IPM.Task", olTask, platform::com::iidOf<_TaskItem>()},
        {u"IPM.TaskRequest", olTaskRequest, platform::com::iidOf<_TaskRequestItem>()},
        {u"IPM.Schedule.Meeting.Request", olMeetingRequest, GUID_NULL},
    };
    // Each item's subject is its message class, so the walk can be checked against the table.
    for (const Case& c : cases)
        sim.addItem(mailbox_, u"Inbox/Mixed", c.messageClass, {{PR_SUBJECT_W, std::u16string(c.messageClass)}});

    const _NameSpacePtr ns = mapiNamespace();
    const _ItemsPtr items = child(ns->GetDefaultFolder(olFolderInbox), "Mixed")->GetItems();
    ASSERT_EQ(items->GetCount(), 13);
    IDispatchPtr walked = items->GetFirst();
    // The 1-based index and the GetNext walk advance together, so item i must also be the i-th
    // item walked in creation order.
    for (LONG i = 1; i <= 13; ++i, walked = items->GetNext()) {
        const Case& c = cases[i - 1];
        const IDispatchPtr item = items->Item(_variant_t(INT{i}));
        ASSERT_TRUE(walked);
        EXPECT_EQ(text(dispatchProperty(walked, u"Subject").bstrVal), c.messageClass);
        EXPECT_EQ(dispatchProperty(item, u"Class").lVal, c.cls);
        EXPECT_EQ(text(dispatchProperty(item, u"subject").bstrVal), c.messageClass) << "names are A-Z folded";
        for (const Case& other : cases) {
            // The meeting request has no interface of its own, so it is skipped as a candidate;
            // for that item every other class interface must be refused.
            if (other.iid == GUID_NULL) continue;
            void* answered = nullptr;
            EXPECT_EQ(item->QueryInterface(other.iid, &answered) == S_OK, other.iid == c.iid);
            // Any interface handed out is released, so TearDown's check that Outlook has stopped
            // holds.
            if (answered) static_cast<IUnknown*>(answered)->Release();
        }
    }
    EXPECT_FALSE(walked) << "the walk ends after the last item";
    // Indexes are 1-based, so 0 and count + 1 (14) are both out of range.
    EXPECT_EQ(thrown([&] { items->Item(_variant_t(INT{0})); }), E_INVALIDARG);
    EXPECT_EQ(thrown([&] { items->Item(_variant_t(INT{14})); }), E_INVALIDARG);

    DISPID id = 0;
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"NoSuchMember")};
    EXPECT_EQ(items->Item(_variant_t(INT{1}))->GetIDsOfNames(GUID_NULL, unknown, 1, 0x800, &id), DISP_E_UNKNOWNNAME);
}

TEST_F(OutlookObjectModel, AFolderWhoseItemsFail) {
    install();
    const _NameSpacePtr ns = mapiNamespace();
    const MAPIFolderPtr inbox = ns->GetDefaultFolder(olFolderInbox);
    // The fault is keyed by the Inbox's entry id, so only that folder's Items fails; the Calendar
    // below still works.
    sim.armFault("Outlook.Folder.Items." + u8(inbox->GetEntryID()), Rule::always(E_FAIL));
    EXPECT_EQ(thrown([&] { inbox->GetItems(); }), E_FAIL);
    EXPECT_TRUE(ns->GetDefaultFolder(olFolderCalendar)->GetItems());
}

TEST_F(OutlookObjectModel, CopyCarriesUnsavedChangesAndSaveWritesThem) {
    testsupport::ManualClock clock;
    install();
    const FILETIME created = utcTime(2025, 5, 1, 8, 0);
    const FILETIME modified = utcTime(2025, 6, 1, 8, 0);
    const NodeId node = sim.addItem(
        mailbox_, u"Contacts", u"IPM.Contact",
        {{PR_SUBJECT_W, std::u16string(u"Old")}, {PR_CREATION_TIME, created}, {PR_LAST_MODIFICATION_TIME, modified}},
        {{{PR_DISPLAY_NAME_W, std::u16string(u"card.vcf")}}});
    const auto store = sim.open(mailbox_);
    const _NameSpacePtr ns = mapiNamespace();
    const MAPIFolderPtr contacts = ns->GetDefaultFolder(olFolderContacts);
    _ContactItemPtr contact(contacts->GetItems()->GetFirst());
    ASSERT_TRUE(contact);
    contact->PutSubject(u"New");
    // These changes are not saved, so they live only in this item object.
    contact->PutBirthday(localDate(1980, 2, 29, 0, 0));

    const _ContactItemPtr copy(contact->Copy());
    ASSERT_TRUE(copy);
    // A copy is a new message with its own entry id, yet it keeps the source's creation and
    // modification times.
    EXPECT_NE(text(copy->GetEntryID()), text(contact->GetEntryID()));
    EXPECT_EQ(u8(copy->GetSubject()), "New");
    EXPECT_EQ(copy->GetBirthday(), localDate(1980, 2, 29, 0, 0));
    EXPECT_EQ(copy->GetCreationTime(), localOleDate(created));
    EXPECT_EQ(copy->GetLastModificationTime(), localOleDate(modified));
    std::vector<NodeId> attachments;
    ASSERT_EQ(store->attachments(EntryId::fromText(CString(text(copy->GetEntryID()).c_str()))->node, attachments),
              S_OK);
    EXPECT_EQ(attachments.size(), 1u);

    // The source in the store is as it was; released unsaved, it stays so.
    PropValue subject;
    ASSERT_EQ(store->property(node, PR_SUBJECT_W, subject), S_OK);
    EXPECT_EQ(std::get<std::u16string>(subject), u"Old");
    // The unsaved birthday never reached the store.
    EXPECT_EQ(store->property(node, PR_BIRTHDAY, subject), MAPI_E_NOT_FOUND);
    // Releasing the changed item without Save discards its changes.
    contact.Release();
    ASSERT_EQ(store->property(node, PR_SUBJECT_W, subject), S_OK);
    EXPECT_EQ(std::get<std::u16string>(subject), u"Old");

    contact = _ContactItemPtr(contacts->GetItems()->Item(_variant_t(INT{1})));
    contact->PutSubject(u"Saved");
    contact->PutBirthday(949998.0);
    // Save writes the changes and sets the modification time to the manual clock's current time.
    contact->Save();
    ASSERT_EQ(store->property(node, PR_SUBJECT_W, subject), S_OK);
    EXPECT_EQ(std::get<std::u16string>(subject), u"Saved");
    EXPECT_EQ(contact->GetLastModificationTime(), localOleDate(clock.now())) << "Save stamps the time";
    EXPECT_EQ(contact->GetBirthday(), 949998.0);
}

TEST_F(OutlookObjectModel, MoveKeepsTheIdInAStoreAndTakesANewOneAcross) {
    install();
    const CString archive = addStore(u"Archive");
    // The archive gets an Inbox so the cross-store move has a target that child can find.
    sim.addFolder(archive, u"Inbox");
    sim.deliverMail(u"Hello");
    const _NameSpacePtr ns = mapiNamespace();
    const MAPIFolderPtr inbox = ns->GetDefaultFolder(olFolderInbox);
    const MAPIFolderPtr projects = inbox->GetFolders()->Add(u"Projects");
    const _MailItemPtr mail(inbox->GetItems()->GetFirst());
    const std::u16string id = text(mail->GetEntryID());

    sim.armFault("Outlook.Item.Move", Rule::once(E_ACCESSDENIED));
    // A failed move leaves the mail where it was.
    EXPECT_EQ(thrown([&] { mail->Move(projects); }), E_ACCESSDENIED);
    EXPECT_EQ(inbox->GetItems()->GetCount(), 1);

    const _MailItemPtr inProjects(mail->Move(projects));
    ASSERT_TRUE(inProjects);
    // A move within the same store keeps the entry id.
    EXPECT_EQ(text(inProjects->GetEntryID()), id);
    EXPECT_EQ(inbox->GetItems()->GetCount(), 0);

    const MAPIFolderPtr archived = child(topFolder(ns, 1), "Inbox");
    ASSERT_TRUE(archived);
    const _MailItemPtr across(inProjects->Move(archived));
    ASSERT_TRUE(across);
    const std::u16string newId = text(across->GetEntryID());
    EXPECT_NE(newId, id);
    EXPECT_EQ(u8(across->GetSubject()), "Hello");
    // After a move across stores the old id finds nothing, and the new id resolves once the target
    // store's id is given.
    EXPECT_EQ(thrown([&] { ns->GetItemFromID(id.c_str()); }), MAPI_E_NOT_FOUND);
    EXPECT_TRUE(ns->GetItemFromID(newId.c_str(), _variant_t(archived->GetStoreID())));
    EXPECT_EQ(text(ns->GetFolderFromID(archived->GetEntryID())->GetName()), u"Inbox");
    // A null target folder is an invalid argument.
    EXPECT_EQ(thrown([&] { mail->Move(nullptr); }), E_INVALIDARG);
}

TEST_F(OutlookObjectModel, EntryIdsAreCheckedAndUnknownOnesNotFound) {
    install();
    sim.deliverMail(u"Hello");
    const _NameSpacePtr ns = mapiNamespace();
    const MAPIFolderPtr inbox = ns->GetDefaultFolder(olFolderInbox);
    const _bstr_t itemId = _MailItemPtr(inbox->GetItems()->GetFirst())->GetEntryID();
    const _bstr_t storeId = inbox->GetStoreID();
    const std::string folderId = u8(inbox->GetEntryID());
    // Keeps the first 40 characters of the folder id and replaces the rest with a node the store
    // does not have.
    const std::string unknownNode = folderId.substr(0, 40) + "FFFF0000";
    EXPECT_TRUE(ns->GetItemFromID(itemId, _variant_t(storeId)));
    std::string lower = u8(itemId);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Entry ids are hex text that is read in either case.
    EXPECT_TRUE(ns->GetItemFromID(platform::utf8ToUtf16(lower).c_str())) << "either case of hex digits";

    struct Case {
        std::string id;
        _variant_t store;
        HRESULT expected;
    };
    STRING_COPY_ALARMS_OFF
    const std::string otherStore = std::string(8, '0') + std::string(32, 'A') + "00000000";
    STRING_COPY_ALARMS_ON
    const Case cases[] = {
        {folderId, _variant_t(), MAPI_E_NOT_FOUND},  // a folder is no item
        {unknownNode, _variant_t(), MAPI_E_NOT_FOUND},
        {u8(itemId), _variant_t(platform::utf8ToUtf16(otherStore).c_str()), MAPI_E_NOT_FOUND},
        {u8(itemId).substr(0, 46), _variant_t(), E_INVALIDARG},
        {u8(itemId) + "00", _variant_t(), E_INVALIDARG},
        {u8(itemId).substr(0, 47) + "G", _variant_t(), E_INVALIDARG},
        {u8(itemId), _variant_t(u"1234"), E_INVALIDARG},
        {u8(itemId), _variant_t(INT{1}), E_INVALIDARG},
        {"", _variant_t(), E_INVALIDARG},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thrown([&] { ns->GetItemFromID(platform::utf8ToUtf16(c.id).c_str(), c.store); }), c.expected) << c.id;
    EXPECT_EQ(thrown([&] { ns->GetFolderFromID(itemId); }), MAPI_E_NOT_FOUND) << "an item is no folder";
}

TEST_F(OutlookObjectModel, DeleteMovesToDeletedItemsThenDeletesForGood) {
    install();
    sim.deliverMail(u"Hello");
    const _NameSpacePtr ns = mapiNamespace();
    _MailItemPtr mail(ns->GetDefaultFolder(olFolderInbox)->GetItems()->GetFirst());
    const _bstr_t id = mail->GetEntryID();
    // The first Delete moves the item to Deleted Items and keeps its entry id, so GetItemFromID
    // still finds it.
    mail->Delete();
    EXPECT_EQ(ns->GetDefaultFolder(olFolderDeletedItems)->GetItems()->GetCount(), 1);
    mail = _MailItemPtr(ns->GetItemFromID(id));
    ASSERT_TRUE(mail);
    // Deleting from Deleted Items removes the item for good.
    mail->Delete();
    EXPECT_EQ(ns->GetDefaultFolder(olFolderDeletedItems)->GetItems()->GetCount(), 0);
    EXPECT_EQ(thrown([&] { ns->GetItemFromID(id); }), MAPI_E_NOT_FOUND);
}

// A message written through the MAPI facade reads the same here, its times
// as local dates on either side of the change to summer time.
TEST_F(OutlookObjectModel, ValuesWrittenThroughMapiReadEqualHere) {
    // Berlin changes to summer time on 29 March and back on 25 October 2026, which is what the
    // dates below check.
    testsupport::ScopedTimeZone zone("Europe/Berlin");
    install();
    const NodeId node = sim.addItem(mailbox_, u"Calendar", u"IPM.Appointment", {});
    const auto file = sim.open(mailbox_);

    CComPtr<IMAPISession> session;
    ASSERT_EQ(platform::mapi::newSession(*MailProfile::defaultProfile(), &session), S_OK);
    // The mailbox store's id is the EntryId of the first service's uid with 0 in its second field.
    const Binary storeId = EntryId{MailProfile::defaultProfile()->services()[0].uid, 0}.bytes();
    CComPtr<IMsgStore> store;
    ASSERT_EQ(session->OpenMsgStore(0, 24, reinterpret_cast<LPENTRYID>(const_cast<uint8_t*>(storeId.data())), nullptr,
                                    0, &store),
              S_OK);
    const Binary itemId = file->entryId(node).bytes();
    ULONG type = 0;
    IUnknown* object = nullptr;
    ASSERT_EQ(store->OpenEntry(24, reinterpret_cast<LPENTRYID>(const_cast<uint8_t*>(itemId.data())), nullptr, 0, &type,
                               &object),
              S_OK);
    CComPtr<IMessage> message;
    // Attach takes ownership of the reference OpenEntry returned, without adding another.
    message.Attach(static_cast<IMessage*>(object));
    // 2026-03-29 00:30 UTC is 01:30 winter time; 01:30 UTC is 03:30 summer time.
    char16_t subject[] = u"Dentist";
    char16_t location[] = u"Town";
    SPropValue values[5];
    values[0].ulPropTag = PR_SUBJECT_W;
    values[0].Value.lpszW = subject;
    values[1].ulPropTag = findProperty(u"Start")->tag;
    values[1].Value.ft = utcTime(2026, 3, 29, 0, 30);
    values[2].ulPropTag = findProperty(u"End")->tag;
    values[2].Value.ft = utcTime(2026, 3, 29, 1, 30);
    values[3].ulPropTag = findProperty(u"Location")->tag;
    values[3].Value.lpszW = location;
    values[4].ulPropTag = findProperty(u"BusyStatus")->tag;
    values[4].Value.l = 2;
    ASSERT_EQ(message->SetProps(5, values, nullptr), S_OK);
    // The session is logged off and released before the object model reads the item, so the object
    // model reads the saved store.
    ASSERT_EQ(message->SaveChanges(0), S_OK);
    message.Release();
    store.Release();
    session->Logoff(0, 0, 0);
    session.Release();

    const _NameSpacePtr ns = mapiNamespace();
    const _AppointmentItemPtr appointment(ns->GetDefaultFolder(olFolderCalendar)->GetItems()->GetFirst());
    ASSERT_TRUE(appointment);
    EXPECT_EQ(u8(appointment->GetSubject()), "Dentist");
    // 00:30 UTC is 01:30 in winter time (UTC+1), and 01:30 UTC is 03:30 in summer time (UTC+2), so
    // the hour in between does not exist locally.
    EXPECT_DOUBLE_EQ(appointment->GetStart(), localDate(2026, 3, 29, 1, 30));
    EXPECT_DOUBLE_EQ(appointment->GetEnd(), localDate(2026, 3, 29, 3, 30));
    EXPECT_EQ(text(dispatchProperty(appointment, u"Location").bstrVal), u"Town");
    const _variant_t busy = dispatchProperty(appointment, u"BusyStatus");
    // Busy status comes back through IDispatch as a 4-byte integer.
    EXPECT_EQ(busy.vt, VT_I4);
    EXPECT_EQ(busy.lVal, 2);
    EXPECT_EQ(dispatchProperty(appointment, u"Start").date, localDate(2026, 3, 29, 1, 30));

    // And back: a local date written here is the same instant in the store.
    appointment->PutEnd(localDate(2026, 10, 25, 2, 30));  // the first 02:30, still summer time
    appointment->Save();
    PropValue end;
    ASSERT_EQ(file->property(node, findProperty(u"End")->tag, end), S_OK);
    // 02:30 summer time is UTC+2, so the store holds 00:30 UTC.
    EXPECT_TRUE(std::get<FILETIME>(end) == utcTime(2026, 10, 25, 0, 30));
}

}  // namespace
