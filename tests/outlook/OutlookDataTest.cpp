// Outlook through its object model: the folder list of the choosers, the
// clean-up of left-behind stores, attaching a PST, item counts, filter dates,
// and waiting until Outlook lets go of a PST.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ComErrorOf.h"
#include "operations/OperationQueue.h"
#include "operations/OperationTestSupport.h"
#include "outlook/OutlookData.h"
#include "outlook/OutlookInstallation.h"
#include "outlook/OutlookPstFiles.h"
#include "platform/com/ComError.h"
#include "platform/mail/pst/MailProfile.h"
#include "platform/mail/pst/PropertyMap.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/text/LocaleDates.h"
#include "shared/BackupErrors.h"
#include "support/ChildProcess.h"
#include "support/ManualClock.h"
#include "support/OutlookSim.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "xml/LangDictionary.h"

namespace {

using namespace platform::pst;
using platform::faults::Rule;

// Converts a BSTR to UTF-8 through CString, for comparing names with plain string literals.
std::string u8(const _bstr_t& value) {
    return CString(static_cast<const char16_t*>(value)).toUtf8();
}

using outlooktest::comErrorOf;

// The text of the BackupError the call throws; "returned" when it returns.
template <class F>
std::string backupErrorOf(F&& call) {
    // Only BackupError is caught, so any other exception leaves the test.
    try {
        call();
    } catch (const BackupError& error) {
        return error.text.toUtf8();
    }
    return "returned";
}

// COM is initialised per test, but Outlook is installed only when a test calls install(). This
// lets the first test see the class unregistered.
class OutlookDataTest : public testsupport::OutlookSimTest {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override {
        CoUninitialize();
        testsupport::OutlookSimTest::TearDown();
    }

    // Installs Outlook 12 and creates the default profile, keeping its mailbox path for adding
    // folders and items.
    void install() {
        sim.installOutlook(12);
        mailbox = sim.createProfile();
    }
    CString addStore(const std::u16string& name) {
        CString path;
        sim.addStore(name, StoreFormat::Unicode, path);
        return path;
    }
    static _NameSpacePtr mapiNamespace() {
        _ApplicationPtr app;
        EXPECT_EQ(app.CreateInstance(u"Outlook.Application", nullptr, CLSCTX_LOCAL_SERVER), S_OK);
        return app->GetNamespace(u"MAPI");
    }
    // Walks the collection with GetFirst and GetNext, so the names come out in the collection's
    // order.
    static std::vector<std::string> names(const _FoldersPtr& folders) {
        std::vector<std::string> out;
        for (MAPIFolderPtr f = folders->GetFirst(); f; f = folders->GetNext()) out.push_back(u8(f->GetName()));
        return out;
    }
    // Returns the first direct subfolder whose name matches exactly, or null when there is none.
    static MAPIFolderPtr child(const MAPIFolderPtr& parent, const char* name) {
        const _FoldersPtr folders = parent->GetFolders();
        for (MAPIFolderPtr f = folders->GetFirst(); f; f = folders->GetNext())
            if (u8(f->GetName()) == name) return f;
        return nullptr;
    }
    static std::vector<std::string> topNames() { return names(mapiNamespace()->GetFolders()); }

    CString mailbox;
};

TEST_F(OutlookDataTest, FoldersNeedOutlookAndADefaultStore) {
    COutlookData data;
    std::vector<OutlookFolderRef> folders;
    // Before install, the Outlook.Application class is not registered and GetFolders fails with
    // that COM error.
    EXPECT_EQ(comErrorOf([&] { data.GetFolders(folders, false); }), REGDB_E_CLASSNOTREG);

    install();
    MailProfile profile = *MailProfile::defaultProfile();
    // Clears the default-store flag on the profile's first service, so no root folder can be
    // found. GetFolders then throws and leaves the vector empty.
    ASSERT_EQ(profile.setServiceProperties(profile.services()[0].uid, {{PR_DEFAULT_STORE, false}}), ERROR_SUCCESS);
    try {
        data.GetFolders(folders, false);
        ADD_FAILURE() << "listed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "failed to get outlook folders (no root folder found)");
    }
    EXPECT_TRUE(folders.empty());
}

// The list equals, in order, the folders under the inbox's parent. Each entry carries that root's
// StoreID and an EntryID that resolves to a folder of the same name. The Archive store's folders
// are not listed because the list matches the root's subfolders exactly.
TEST_F(OutlookDataTest, FoldersAreTheDefaultStoresTopFoldersInItsOrder) {
    install();
    addStore(u"Archive");
    sim.addFolder(mailbox, u"Projects");
    std::vector<OutlookFolderRef> folders;
    COutlookData().GetFolders(folders, false);
    const _NameSpacePtr ns = mapiNamespace();
    const MAPIFolderPtr root(ns->GetDefaultFolder(olFolderInbox)->GetParent());
    std::vector<std::string> listed;
    for (const OutlookFolderRef& folder : folders) {
        listed.push_back(folder.Name.toUtf8());
        EXPECT_EQ(folder.StoreID, CString(static_cast<const char16_t*>(root->GetStoreID())));
        EXPECT_EQ(u8(ns->GetFolderFromID(folder.EntryID.GetString())->GetName()), folder.Name.toUtf8());
    }
    EXPECT_EQ(listed, names(root->GetFolders()));
    EXPECT_NE(std::find(listed.begin(), listed.end(), "Projects"), listed.end());
}

// Clean-up removes every store named exactly "Brimvel", duplicates included. "brimvel" stays
// because the match is case-sensitive. No store is removed while an operation runs or when the
// flag is false.
TEST_F(OutlookDataTest, CleanupRemovesExactlyBrimvelStoresUnlessAnOperationRuns) {
    install();
    addStore(u"Brimvel");
    addStore(u"Brimvel");
    addStore(u"brimvel");
    std::vector<OutlookFolderRef> folders;

    // A folder chooser opened while a backup runs leaves its store alone.
    queueOperation(new optest::TestOperation());
    // The queued TestOperation makes isOperationRunning true until clearOperationQueue empties the
    // queue.
    ASSERT_TRUE(isOperationRunning());
    COutlookData().GetFolders(folders, true);
    clearOperationQueue(true);
    EXPECT_EQ(topNames(), (std::vector<std::string>{"Mailbox", "Brimvel", "Brimvel", "brimvel"}));

    COutlookData().GetFolders(folders, false);
    EXPECT_EQ(topNames().size(), 4u) << "no clean-up asked for";
    COutlookData().GetFolders(folders, true);
    EXPECT_EQ(topNames(), (std::vector<std::string>{"Mailbox", "brimvel"}));

    // A failing call ends the walk quietly.
    addStore(u"Brimvel");
    // RemoveStore fails once. CleanupNamespace then returns without a COM error and removes
    // nothing more, leaving Mailbox, brimvel and the new Brimvel.
    sim.armFault("Outlook.NameSpace.RemoveStore", Rule::once(E_FAIL));
    COutlookData data;
    data.Connect();
    EXPECT_EQ(comErrorOf([&] { data.CleanupNamespace(mapiNamespace()); }), S_OK);
    EXPECT_EQ(topNames().size(), 3u);
}

// AddPstStore attaches the PST and returns its root, named after the store's display name,
// together with a "Store" subfolder. Attaching the same file again finds that subfolder with the
// same EntryID instead of making a second one.
TEST_F(OutlookDataTest, AddPstStoreFindsOrMakesTheStoreFolder) {
    install();
    const CString pst = sim.path("backup.pst");
    ASSERT_EQ(PstStore::createStore(pst, StoreFormat::Unicode, u"Personal Folders"), S_OK);
    COutlookData data;
    const _NameSpacePtr ns = mapiNamespace();
    MAPIFolderPtr root;
    MAPIFolderPtr store = data.AddPstStore(ns, pst, root);
    ASSERT_TRUE(store && root);
    EXPECT_EQ(u8(root->GetName()), "Personal Folders");
    EXPECT_EQ(u8(store->GetName()), "Store");
    const std::string storeId = u8(store->GetEntryID());
    RemoveOutlookStore(ns, root);
    EXPECT_EQ(topNames(), std::vector<std::string>{"Mailbox"});

    // Attached again: the folder is there already and is reused.
    MAPIFolderPtr again;
    store = data.AddPstStore(ns, pst, again);
    EXPECT_EQ(u8(store->GetEntryID()), storeId);
    EXPECT_EQ(names(again->GetFolders()), names(root->GetFolders()));
    RemoveOutlookStore(ns, again);
}

// When adding the "Store" folder fails, the error comes back out as E_FAIL and root stays null.
// The store is detached again, so the top folders and the profile's service count are as before.
TEST_F(OutlookDataTest, AddPstStoreDetachesTheStoreWhenTheStoreFolderFails) {
    install();
    const CString pst = sim.path("template.pst");
    ASSERT_EQ(PstStore::createStore(pst, StoreFormat::Unicode, u"Personal Folders"), S_OK);
    const _NameSpacePtr ns = mapiNamespace();
    const auto before = MailProfile::defaultProfile()->services().size();
    sim.armFault("Outlook.Folders.Add", Rule::once(E_FAIL));
    MAPIFolderPtr root;
    EXPECT_EQ(comErrorOf([&] { COutlookData().AddPstStore(ns, pst, root); }), E_FAIL);
    EXPECT_FALSE(root);
    EXPECT_EQ(topNames(), std::vector<std::string>{"Mailbox"});
    EXPECT_EQ(MailProfile::defaultProfile()->services().size(), before);
}

// The count includes the folder itself, its subfolders and its items: "Empty" gives 1, and "Full"
// gives itself + "Sub" + 3 items = 5.
TEST_F(OutlookDataTest, CountFolderItemsCountsFoldersAndItems) {
    install();
    sim.addFolder(mailbox, u"Empty");
    sim.addFolder(mailbox, u"Full/Sub");
    for (int i = 0; i < 3; ++i) sim.addItem(mailbox, u"Full", u"IPM.Note", {});
    const MAPIFolderPtr root(mapiNamespace()->GetDefaultFolder(olFolderInbox)->GetParent());
    EXPECT_EQ(CountFolderItems(child(root, "Empty")), 1u);
    EXPECT_EQ(CountFolderItems(child(root, "Full")), 5u);
}

// The date follows the short-date pattern in force (with none set, the month comes first), then a
// 12-hour time with an unpadded hour and padded minutes. For example, 0:30 gives 12:30 AM and
// 15:05 gives 3:05 PM.
TEST(OutlookFilterDate, TwelveHourClockWithTheUsersShortDate) {
    testsupport::ScopedEnv locale("LC_ALL", "C");
    struct Row {
        std::optional<std::u16string> pattern;
        WORD hour, minute;
        const char* text;
    };
    const Row rows[] = {
        {std::nullopt, 12, 0, "12/11/2007 12:00 PM"},  {std::nullopt, 0, 30, "12/11/2007 12:30 AM"},
        {std::nullopt, 15, 5, "12/11/2007 3:05 PM"},   {u"dd.MM.yyyy", 12, 0, "11.12.2007 12:00 PM"},
        {u"dd.MM.yyyy", 0, 30, "11.12.2007 12:30 AM"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        platform::setShortDatePattern(row.pattern);
        // The SYSTEMTIME fields are year, month, day of week, day, hour, minute, second and
        // milliseconds.
        SYSTEMTIME time{2007, 12, 0, 11, row.hour, row.minute, 0, 0};
        DATE date = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&time, &date));
        EXPECT_EQ(FormatFilterDate(date).toUtf8(), row.text);
    }
    // Resets the pattern so later tests format with the default.
    platform::setShortDatePattern(std::nullopt);
}

// Every box shown; the first quits Outlook before it answers Retry.
class QuittingBoxes : public platform::MessageBoxService {
public:
    // Each box is recorded, quits Outlook and answers MSG_RESULT_FIRST, which is the Retry of a
    // Retry/Cancel box, so the next probe finds the file free.
    explicit QuittingBoxes(testsupport::OutlookSim& sim) : sim_(sim) {}
    int show(const platform::MessageBoxRequest& request) override {
        shown.push_back(request);
        sim_.quitOutlook();
        return MSG_RESULT_FIRST;
    }
    std::vector<platform::MessageBoxRequest> shown;

private:
    testsupport::OutlookSim& sim_;
};

// Every test has Outlook installed with an Archive store whose file path is archive. Time is read
// from a ManualClock in milliseconds, counted from start.
class TryUnlockFileTest : public OutlookDataTest {
protected:
    void SetUp() override {
        OutlookDataTest::SetUp();
        install();
        archive = addStore(u"Archive");
    }
    uint64_t elapsed() { return clock.ticks() - start; }

    // The translated text that every BackupError from TryUnlockFile carries in these tests.
    const std::string failed = CLangDictionary::Translate(u"ErrFailedGetOutlookData").toUtf8();
    testsupport::ManualClock clock;
    uint64_t start = clock.ticks();
    CString archive;
    optest::RecordingSink sink;
};

// A file that can be opened returns true at once, with no Outlook start and no time spent.
TEST_F(TryUnlockFileTest, AFreeFileStartsNoOutlook) {
    COutlookData data;
    EXPECT_TRUE(data.TryUnlockFile(archive));
    EXPECT_EQ(sim.counters().outlookStarts, 0u);
    EXPECT_EQ(elapsed(), 0u);
}

TEST_F(TryUnlockFileTest, AStoreReleasedAfterItsDelayIsWaitedForWithoutAQuestion) {
    testsupport::ScriptedMessageBoxService boxes;
    optest::ScopedBoxService installed(boxes);
    sim.setDisconnectDelay(5);
    sim.startOutlook();
    // services()[1] is the Archive store added in SetUp. Outlook lets go of its file only 5 s
    // after removal.
    sim.removeStore(MailProfile::defaultProfile()->services()[1].uid);
    ASSERT_FALSE(CanOpenForReading(archive));
    optest::TestOperation operation;
    operation.sink = &sink;
    COutlookData data(&operation);
    EXPECT_TRUE(data.TryUnlockFile(archive));
    // Probes at 0, 2, 4 and 6 s: the third or the fourth finds it free.
    EXPECT_GE(elapsed(), 4000u);
    EXPECT_LE(elapsed(), 6000u);
    EXPECT_TRUE(boxes.shown().empty());
    sim.quitOutlook();
}

// One MsgCloseOutlookR warning with Retry and Cancel is shown. Its handler quits Outlook, and the
// retry succeeds within 18 s.
TEST_F(TryUnlockFileTest, TheUserClosesOutlookAndRetries) {
    QuittingBoxes boxes(sim);
    optest::ScopedBoxService installed(boxes);
    sim.startOutlook();
    optest::TestOperation operation;
    operation.sink = &sink;
    COutlookData data(&operation);
    EXPECT_TRUE(data.TryUnlockFile(archive));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].key, u"MsgCloseOutlookR");
    EXPECT_EQ(boxes.shown[0].style, MSG_BUTTONS_RETRYCANCEL | MSG_ICON_WARNING);
    EXPECT_LE(elapsed(), 16000u + 2000u);
    EXPECT_FALSE(IsOutlookRunning());
}

// A lock held by another process, like a missing file, is retried for more than 15 s and then
// fails with failed. Neither case shows a box or creates a COM object.
TEST_F(TryUnlockFileTest, AnotherProgramsLockOrAMissingFileFailsAfterFifteenSeconds) {
    testsupport::ScriptedMessageBoxService boxes;
    optest::ScopedBoxService installed(boxes);
    const std::string plain = archive.toUtf8();
    testsupport::ProcessSignal locked;
    testsupport::ProcessSignal done;
    // The child exits 1 when it cannot open or lock the file, and 2 when done is not posted within
    // 10 s, so 0 means it held the lock throughout.
    testsupport::BackgroundChild writer([&] {
        const int fd = ::open(plain.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) return 1;
        locked.post();
        return done.wait(10000) ? 0 : 2;
    });
    ASSERT_TRUE(locked.wait(5000));
    COutlookData data;
    EXPECT_EQ(backupErrorOf([&] { data.TryUnlockFile(archive); }), failed);
    EXPECT_GT(elapsed(), 15000u);
    done.post();
    EXPECT_EQ(writer.wait(), 0);

    // Restarts the measurement for the missing file.
    start = clock.ticks();
    EXPECT_EQ(backupErrorOf([&] { data.TryUnlockFile(sim.path("missing.pst")); }), failed);
    EXPECT_GT(elapsed(), 15000u);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(sim.counters().comObjects, 0u);
}

// Cancel (MSG_RESULT_SECOND) fails with failed after one MsgCloseOutlookR box. An operation with
// no sink fails without a box. With no operation, the installed box service is asked.
TEST_F(TryUnlockFileTest, CancelOrNoUserGivesUp) {
    sim.startOutlook();
    {
        // The operation's user says Cancel.
        testsupport::ScriptedMessageBoxService boxes;
        optest::ScopedBoxService installed(boxes);
        boxes.answer(MSG_RESULT_SECOND);
        optest::TestOperation operation;
        operation.sink = &sink;
        EXPECT_EQ(backupErrorOf([&] { COutlookData(&operation).TryUnlockFile(archive); }), failed);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].key, u"MsgCloseOutlookR");
    }
    {
        // A run without a user takes Cancel.
        testsupport::ScriptedMessageBoxService boxes;
        optest::ScopedBoxService installed(boxes);
        // Unlike the case above, no sink is set here, so nobody is asked.
        optest::TestOperation operation;
        EXPECT_EQ(backupErrorOf([&] { COutlookData(&operation).TryUnlockFile(archive); }), failed);
        EXPECT_TRUE(boxes.shown().empty());
    }
    {
        // Without an operation the message-box service asks.
        testsupport::ScriptedMessageBoxService boxes;
        optest::ScopedBoxService installed(boxes);
        boxes.answer(MSG_RESULT_SECOND);
        EXPECT_EQ(backupErrorOf([&] { COutlookData().TryUnlockFile(archive); }), failed);
        EXPECT_EQ(boxes.shown().size(), 1u);
    }
    sim.quitOutlook();
}

TEST_F(TryUnlockFileTest, AServerThatCannotStartIsRethrown) {
    sim.startOutlook();
    sim.quitOutlook();
    const CString missing = sim.path("missing.pst");
    sim.armFault("Outlook.Start", Rule::once(CO_E_SERVER_EXEC_FAILURE));
    COutlookData data;
    // A failure to start the Outlook server comes back out as that COM error at once, with no time
    // waited.
    EXPECT_EQ(comErrorOf([&] { data.TryUnlockFile(missing); }), CO_E_SERVER_EXEC_FAILURE);
    EXPECT_EQ(elapsed(), 0u);
}

}  // namespace
