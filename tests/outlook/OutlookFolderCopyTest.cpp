// The copy of chosen Outlook folders into a PST and back through the object
// model: incremental backups, restores that leave out what is there already,
// progress, odd items, the abort, and the PST never left in the profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ComErrorOf.h"
#include "ObjectModelFixture.h"
#include "operations/BackupReport.h"
#include "operations/OperationTestSupport.h"
#include "outlook/OutlookData.h"
#include "outlook/OutlookFolderRecords.h"
#include "platform/com/ComError.h"
#include "platform/mail/pst/MailProfile.h"
#include "platform/mail/pst/PropertyMap.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/BackupErrors.h"

namespace {

using namespace platform::pst;
using platform::faults::Rule;

// Noon of a day in January 2026, local time.
DATE day(int d) {
    // Each step of d adds one whole day, and the 0.5 puts the time at noon. So day(3) is exactly
    // two days after day(1), and the three default mails have distinct, ordered times.
    return 46023.0 + d + 0.5;
}

using outlooktest::comErrorOf;

// Each test starts with a mailbox folder "Box" holding three mails on day(1), day(2) and day(3).
// states, subfolderStates and records live across calls, so successive backup() calls act as
// successive incremental runs.
class OutlookFolderCopyTest : public testsupport::ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        bool created = false;
        // Settings are started here and shut down in TearDown. This gives each test its own
        // settings session, which the debug-mode test writes to.
        ASSERT_TRUE(settings::initialize(created));
        pst = sim.path("backup.pst");
        // The service count is taken here so TearDown can check that the PST's service was removed
        // again.
        services = MailProfile::defaultProfile()->services().size();
        sim.addFolder(mailbox, u"Box");
        // d - u'0' turns the digit into 1, 2 or 3. This gives "mail 1" at day(1), up to "mail 3"
        // at day(3).
        for (const char16_t d : {u'1', u'2', u'3'}) addMail(u"Box", std::u16string(u"mail ") + d, day(d - u'0'));
    }
    void TearDown() override {
        // This runs after every test, including the failure and abort cases. Any top folder
        // besides "Mailbox" means the PST store stayed attached.
        EXPECT_EQ(topNames(), std::vector<std::u16string>{u"Mailbox"}) << "a store left in the profile";
        EXPECT_EQ(MailProfile::defaultProfile()->services().size(), services);
        settings::shutdown();
        ObjectModelTest::TearDown();
    }

    void addMail(const std::u16string& folderPath, const std::u16string& subject, DATE time,
                 const std::vector<PropertyBag>& attachments = {}) {
        // All three times get the same value, so each test controls an item's age with one number.
        sim.addItem(mailbox, folderPath, u"IPM.Note",
                    {{PR_SUBJECT_W, subject},
                     {PR_CREATION_TIME, at(time)},
                     {PR_LAST_MODIFICATION_TIME, at(time)},
                     {PR_MESSAGE_DELIVERY_TIME, at(time)}},
                    attachments);
    }
    std::vector<std::u16string> topNames() {
        std::vector<std::u16string> names;
        const _FoldersPtr folders = ns->GetFolders();
        // The folders are walked with GetFirst, then GetNext until it yields null.
        for (MAPIFolderPtr f = folders->GetFirst(); f; f = folders->GetNext()) names.push_back(text(f->GetName()));
        return names;
    }
    // The subjects in a folder of the PST ("Store/Box"), sorted.
    std::vector<std::u16string> subjectsIn(const CString& store, const std::u16string& path) {
        std::vector<std::u16string> out;
        for (const auto& [folderPath, content] : sim.snapshot(store).folders)
            if (folderPath.ends_with(u"/" + path))
                for (const auto& item : content.items) {
                    const auto subject = item.properties.find(PR_SUBJECT_W);
                    out.push_back(subject == item.properties.end() ? u"" : std::get<std::u16string>(subject->second));
                }
        std::sort(out.begin(), out.end());
        return out;
    }
    bool write(COutlookData& data, const std::set<CString>& selected, DATE& newest) {
        // stored is emptied so it shows only the folder names reported by this run.
        stored.clear();
        return data.Write(pst, selected, stored, states, newest, &records);
    }
    // One backup run as the mail item makes it: the subfolders' states go
    // in and come back, and the top folder's time follows the newest item.
    DATE backup(const CString& name = u"Box") {
        COutlookData data;
        data.SetFolderStates(subfolderStates);
        DATE newest = 0;
        EXPECT_TRUE(write(data, {name}, newest));
        data.GetFolderStates(subfolderStates);
        // The stored time only moves forward. The first run returns day(3) and sets the time to
        // it. A run that copies nothing returns 0 and leaves day(3) in place.
        if (newest > states[name].time) states[name].time = newest;
        return newest;
    }
    // One folder of the mailbox, under its own name.
    testsupport::MailboxSnapshot mailboxFolder(const std::u16string& name) {
        testsupport::MailboxSnapshot one;
        for (const auto& [folderPath, content] : sim.snapshot(mailbox).folders)
            if (folderPath.ends_with(u"/" + name)) one.folders[name] = content;
        return one;
    }

    // This is a member initializer, so the variable is set before SetUp runs and restored after
    // TearDown.
    const testsupport::ScopedEnv system{"BRIMVEL_SYSTEM_CONFIG_DIR", (sim.tree() / "system").string()};
    size_t services = 0;
    CString pst;
    std::vector<CString> stored;
    std::map<CString, OutlookFolderState> states;
    std::map<CString, OutlookFolderState> subfolderStates;
    // These are the folder records Write consults and fills. They are kept across backups, like
    // the states.
    OutlookFolderRecords records;
};

TEST_F(OutlookFolderCopyTest, FirstAndUnchangedBackups) {
    sim.addFolder(mailbox, u"Box/Sub");
    addMail(u"Box/Sub", u"sub mail", day(2));
    // The newest top-level item is day(3). "sub mail" at day(2) does not change that.
    EXPECT_EQ(backup(), day(3));
    EXPECT_EQ(stored, std::vector<CString>{u"Box"});
    // old_count counts only Box's own three mails, not the subfolder's.
    EXPECT_EQ(states[u"Box"].old_count, 3);
    EXPECT_EQ(subjectsIn(pst, u"Store/Box"), (std::vector<std::u16string>{u"mail 1", u"mail 2", u"mail 3"}));
    EXPECT_EQ(subjectsIn(pst, u"Store/Box/Sub"), std::vector<std::u16string>{u"sub mail"});

    // Nothing changed; the newest item's minute is found by the filter and
    // passed over by its record.
    EXPECT_EQ(backup(), 0.0);
    EXPECT_EQ(subjectsIn(pst, u"Store/Box").size(), 3u);
    EXPECT_EQ(subjectsIn(pst, u"Store/Box/Sub").size(), 1u);
    EXPECT_EQ(states[u"Box"].old_count, 3);
}

TEST_F(OutlookFolderCopyTest, ItemsMovedInDeletedAndNewSubfolders) {
    backup();
    // An item with old times comes in: the whole folder is walked, the
    // others are passed over by their ids.
    addMail(u"Box", u"moved in", day(1));
    // Its day(1) time is older than the stored day(3), yet it is copied. The returned newest is
    // its own time, and the count rises to 4.
    EXPECT_EQ(backup(), day(1));
    EXPECT_EQ(subjectsIn(pst, u"Store/Box").size(), 4u);
    EXPECT_EQ(states[u"Box"].old_count, 4);

    // One goes: the count follows, so the next one moved in is seen.
    const IDispatchPtr gone = item(folder(u"Mailbox", u"Box"), u"mail 2");
    _MailItemPtr(gone)->Delete();
    // Nothing new is copied, but old_count drops to 3. "moved in later", dated day(2), is then
    // noticed and copied, giving 5 in the PST.
    EXPECT_EQ(backup(), 0.0);
    EXPECT_EQ(states[u"Box"].old_count, 3);
    addMail(u"Box", u"moved in later", day(2));
    backup();
    EXPECT_EQ(subjectsIn(pst, u"Store/Box").size(), 5u);

    // A new subfolder below an unchanged parent is copied whole.
    sim.addFolder(mailbox, u"Box/New");
    addMail(u"Box/New", u"old news", day(1));
    // "old news" is older than Box's stored time, but as a new subfolder it is copied anyway.
    backup();
    EXPECT_EQ(subjectsIn(pst, u"Store/Box/New"), std::vector<std::u16string>{u"old news"});
    EXPECT_EQ(subjectsIn(pst, u"Store/Box").size(), 5u);
}

TEST_F(OutlookFolderCopyTest, ANameTwiceIsCopiedTwiceAndProgressEndsAtTheTotal) {
    const NodeId twin = sim.addFolder(mailbox, u"Twin");
    addMail(u"Twin", u"twin mail", day(4));
    // The second top folder is renamed to "Box", so the selection {"Box"} matches both folders.
    ASSERT_EQ(sim.open(mailbox)->writeProperties(twin, {{PR_DISPLAY_NAME_W, std::u16string(u"Box")}}), S_OK);
    sim.addFolder(mailbox, u"Other");
    addMail(u"Other", u"not chosen", day(4));

    optest::RecordingSink sink;
    optest::TestOperation operation;
    operation.sink = &sink;
    COutlookData data(&operation);
    DATE newest = 0;
    EXPECT_TRUE(write(data, {u"Box"}, newest));
    // Both matching folders are reported, and their mails end up merged in one PST folder. "not
    // chosen" is left out.
    EXPECT_EQ(stored, (std::vector<CString>{u"Box", u"Box"}));
    EXPECT_EQ(subjectsIn(pst, u"Store/Box"),
              (std::vector<std::u16string>{u"mail 1", u"mail 2", u"mail 3", u"twin mail"}));
    std::vector<std::string> progress;
    for (const std::string& event : sink.events())
        if (event.rfind("progress ", 0) == 0) progress.push_back(event.substr(event.rfind(' ') + 1));
    ASSERT_FALSE(progress.empty());
    // This is the last pair: 2 folders plus 4 mails makes 6.
    EXPECT_EQ(progress.back(), "6/6") << "two folders and their four mails";
}

TEST_F(OutlookFolderCopyTest, RestoreCopiesOnlyWhatIsMissing) {
    addMail(u"Box", u"with attachment", day(4),
            {{{PR_ATTACH_FILENAME_W, std::u16string(u"a.txt")}, {PR_ATTACH_DATA_BIN, Binary{'h', 'i'}}}});
    backup();
    // A destination item without a fingerprint does not stop the restore.
    sim.addItem(mailbox, u"Box", u"IPM.Schedule.Meeting.Request", {{PR_SUBJECT_W, std::u16string(u"please come")}});
    const testsupport::MailboxSnapshot whole = mailboxFolder(u"Box");
    for (const char16_t* subject : {u"mail 2", u"with attachment"}) {
        const _MailItemPtr mail(item(folder(u"Mailbox", u"Box"), subject));
        const _bstr_t id = mail->GetEntryID();
        mail->Delete();
        // Deleting the copy in Deleted Items as well removes the mail completely, so the restore
        // must bring it back.
        _MailItemPtr(ns->GetItemFromID(id))->Delete();
    }
    const size_t deletedBefore = mailboxFolder(u"Deleted Items").folders[u"Deleted Items"].items.size();

    COutlookData data;
    data.Read(pst, {u"Box"});
    // Each of the three reads must leave Box exactly as in the snapshot. The later reads must
    // therefore add no second copies.
    EXPECT_EQ(testsupport::diff(whole, mailboxFolder(u"Box")), "");
    data.Read(pst, {u"Box"});
    EXPECT_EQ(testsupport::diff(whole, mailboxFolder(u"Box")), "") << "the same object again";
    COutlookData().Read(pst, {u"Box"});
    EXPECT_EQ(testsupport::diff(whole, mailboxFolder(u"Box")), "") << "a new object";
    // The restore deletes nothing, so the Deleted Items count is unchanged.
    EXPECT_EQ(mailboxFolder(u"Deleted Items").folders[u"Deleted Items"].items.size(), deletedBefore);
}

TEST_F(OutlookFolderCopyTest, AMeetingItemIsReportedAndTheRestRestored) {
    backup();
    sim.addItem(pst, u"Store/Box", u"IPM.Schedule.Meeting.Request", {{PR_SUBJECT_W, std::u16string(u"Meet")}});
    for (const char16_t* subject : {u"mail 1", u"mail 3"}) {
        const _MailItemPtr mail(item(folder(u"Mailbox", u"Box"), subject));
        mail->Delete();
    }
    optest::ReportLines report;
    optest::RecordingSink sink;
    optest::TestOperation operation;
    operation.sink = &sink;
    operation.report = std::make_shared<BackupReport>();
    COutlookData(&operation).Read(pst, {u"Box"});
    std::vector<std::u16string> subjects;
    for (const IDispatchPtr& i : items(folder(u"Mailbox", u"Box")))
        subjects.push_back(text(GetDispatchProperty(i, u"Subject").bstrVal));
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects, (std::vector<std::u16string>{u"mail 1", u"mail 2", u"mail 3"}));
    // The meeting item placed in the PST cannot be copied. That item is reported by its subject,
    // while mail 1 and mail 3 are still restored.
    EXPECT_EQ(report.lines, std::vector<std::string>{"Box: failed to copy item \"Meet\""});
}

TEST_F(OutlookFolderCopyTest, AFailedRestoreReachesTheCallerAndDetachesThePst) {
    backup();
    _MailItemPtr(item(folder(u"Mailbox", u"Box"), u"mail 1"))->Delete();
    // The rule fails only the first item copy. The HRESULT must come out of Read unchanged, and
    // TearDown then checks that the PST was detached.
    sim.armFault("Outlook.Item.Copy", Rule::once(E_FAIL));
    EXPECT_EQ(comErrorOf([&] { COutlookData().Read(pst, {u"Box"}); }), E_FAIL);
}

// Aborts the operation once the copy has begun.
class AbortingSink : public optest::RecordingSink {
public:
    void onProgress(const CString& text, ULONGLONG done, ULONGLONG total) override {
        RecordingSink::onProgress(text, done, total);
        // The abort fires on the first progress report whose done count is 2 or more.
        if (operation && done >= 2) operation->abort();
    }
    AbstractOperation* operation = nullptr;
};

TEST_F(OutlookFolderCopyTest, AnAbortDetachesThePst) {
    AbortingSink sink;
    optest::TestOperation operation;
    operation.sink = &sink;
    // The sink and the operation point at each other, so this link is set after both exist.
    sink.operation = &operation;
    COutlookData data(&operation);
    DATE newest = 0;
    EXPECT_THROW(write(data, {u"Box"}, newest), CAbortedException);
    // No folder is reported stored by the aborted run.
    EXPECT_TRUE(stored.empty());
}

TEST_F(OutlookFolderCopyTest, OutlookThatCannotStart) {
    // An always rule makes every start fail until it is disarmed at the end of the test.
    sim.armFault("Outlook.Start", Rule::always(CO_E_SERVER_EXEC_FAILURE));
    COutlookData data;
    DATE newest = 0;
    EXPECT_EQ(comErrorOf([&] { write(data, {u"Box"}, newest); }), CO_E_SERVER_EXEC_FAILURE);
    EXPECT_EQ(comErrorOf([&] { data.Read(pst, {u"Box"}); }), CO_E_SERVER_EXEC_FAILURE);
    platform::faults::disarm("Outlook.Start");
}

// Shows each box and answers it.
class RecordingBoxes : public platform::MessageBoxService {
public:
    int show(const platform::MessageBoxRequest& request) override {
        shown.push_back(request.text);
        // Every box is answered with IDOK, and its text is recorded.
        return IDOK;
    }
    std::vector<CString> shown;
};

TEST_F(OutlookFolderCopyTest, DebugModeStopsTheRestoreAtABox) {
    backup();
    RecordingBoxes boxes;
    optest::ScopedBoxService installed(boxes);
    // No box is shown while debug mode is off.
    COutlookData().Read(pst, {u"Box"});
    EXPECT_TRUE(boxes.shown.empty());
    settings::set<bool>(settings::keys::OutlookDebugMode, true, settings::kCommonProfile);
    optest::RecordingSink sink;
    optest::TestOperation operation;
    operation.sink = &sink;
    COutlookData(&operation).Read(pst, {u"Box"});
    COutlookData().Read(pst, {u"Box"});
    // With debug mode on, each Read shows one box, with or without an operation. That gives two
    // boxes.
    EXPECT_EQ(boxes.shown, (std::vector<CString>{u"GoRestore: (After Storage add point )",
                                                 u"GoRestore: (After Storage add point )"}));
}

}  // namespace
