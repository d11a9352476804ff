// The settings dialog's user accounts page in a test parent: the user list
// of a storage on fixture drive E, log-on and deletion with scripted login
// answers, the local accounts to add, the sizes text, and the size scan's
// manners towards other operations.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "application/SettingsPageHost.h"
#include "application/settings/SettingsChooseUser.h"
#include "devices/DeviceFactory.h"
#include "devices/DeviceServices.h"
#include "filesystem/FileSystemItems.h"
#include "operations/BackupOperation.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "operations/StorageInfoOperation.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/process/Accounts.h"
#include "platform/process/Authenticator.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/ui/ListControls.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsTools.h"
#include "shared/UserAccounts.h"
#include "support/FaultInjectingDevice.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestAccounts.h"
#include "support/TestEnvironment.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

namespace fs = std::filesystem;
namespace keys = settings::keys;
using apptest::TestSettingsParent;
using dialogs::CSettingsChooseUser;
using UserList = CSettingsChooseUser::UserList;

using namespace std::chrono_literals;

// Holds the queue until released (at most 30 s), standing for a run of the
// given type that goes on; notes whether it ran to its end or was aborted.
class GateOperation : public AbstractOperation {
public:
    // The outcome pointer is written from the queue's thread, so the atomic it points at must stay
    // alive until waitOperationsDone returns.
    GateOperation(std::shared_future<void> open, int type, std::atomic<int>* outcome)
        : AbstractOperation({}, u"", 0), open_(std::move(open)), type_(type), outcome_(outcome) {}
    void execute() override {
        // Waits for the gate for at most 30 s, so a test that never opens the gate cannot hold the
        // queue forever.
        open_.wait_for(30s);
        // The outcome is 1 when the operation ran to its end and 2 when it was aborted; 0 means it
        // has not finished.
        outcome_->store(isAborted() ? 2 : 1);
    }
    // The reported type lets the queue, and the page, see a backup or a scan in progress while the
    // gate is closed.
    int getOperationType() override { return type_; }

private:
    std::shared_future<void> open_;
    int type_;
    std::atomic<int>* outcome_;
};

CString currentUser() {
    // The current user is read from the common profile, while the password comes from whichever
    // profile is current, so after a switch it is the new user's.
    return settings::get<CString>(keys::CurrentUser, settings::kCommonProfile);
}

CString currentPassword() {
    return settings::get<CString>(keys::Password, settings::kCurrentUserProfile);
}

// The page with the user's answers scripted and the main window's reload
// counted.
class ChooseUserProbe : public CSettingsChooseUser {
public:
    using CSettingsChooseUser::m_AddUser;
    using CSettingsChooseUser::m_backupSize;
    using CSettingsChooseUser::m_mediaSize;
    using CSettingsChooseUser::m_SecurityWarning;
    using CSettingsChooseUser::m_Sizes;
    using CSettingsChooseUser::m_userList;
    using CSettingsChooseUser::m_Users;
    using CSettingsChooseUser::OnAddUser;

    // `ok` is the answer to the login dialog (OK or Cancel); `password` is what was typed into it.
    struct Answer {
        bool ok;
        CString password;
    };

    // A click in the middle of the row's cell of `column`, as the list
    // reports it.
    void click(int row, int column) {
        // The cell's rectangle and `ptAction` are both in the list's client coordinates; the click
        // is sent synchronously, so its effects are visible as soon as it returns.
        CRect cell;
        ASSERT_TRUE(m_Users.GetSubItemRect(row, column, LVIR_BOUNDS, cell));
        NMITEMACTIVATE click;
        click.hdr.hwndFrom = m_Users.m_hWnd;
        click.hdr.idFrom = IDC_USERS;
        click.hdr.code = NM_CLICK;
        click.iItem = row;
        click.ptAction = POINT{cell.CenterPoint().x, cell.CenterPoint().y};
        SendMessage(WM_NOTIFY, IDC_USERS, reinterpret_cast<LPARAM>(&click));
    }
    // Each row reads "<column 0> <column 1>", followed by " *" when the row's item data is
    // non-zero, for example "01 alice *".
    std::vector<std::string> rows() {
        std::vector<std::string> shown;
        for (int row = 0; row < m_Users.GetItemCount(); ++row)
            shown.push_back((m_Users.GetItemText(row, 0) + u" " + m_Users.GetItemText(row, 1)).toUtf8() +
                            (m_Users.GetItemData(row) ? " *" : ""));
        return shown;
    }
    // Matches on column 1, the name; returns -1 when the name is absent, and clicking row -1 fails
    // the ASSERT inside `click`.
    int rowOf(const CString& name) {
        for (int row = 0; row < m_Users.GetItemCount(); ++row)
            if (m_Users.GetItemText(row, 1) == name) return row;
        return -1;
    }

    // One answer is consumed per login question, front first; when none are left, the question is
    // answered with Cancel.
    std::deque<Answer> answers;
    // One entry per question, "<user> log on" or "<user> delete", so tests can count how often the
    // page asked.
    std::vector<std::string> asked;
    // Thrown from the next check's device, when set.
    bool throwOnAsk = false;
    UserList offered;
    // Left empty, this makes the add-user question report a cancel.
    CString chosenUser;
    int reloads = 0;

protected:
    // The password is written out even when the answer is a cancel.
    bool AskLogin(const CString& user, bool deleteMode, bool, CString* password, CString*) override {
        asked.push_back(user.toUtf8() + (deleteMode ? " delete" : " log on"));
        if (answers.empty()) return false;
        const Answer answer = answers.front();
        answers.pop_front();
        *password = answer.password;
        // After the password is given, FTP is made the current profile's target, so the check that
        // follows builds its device from the FTP maker, which the test has emptied.
        if (throwOnAsk) {
            // The check's device cannot be made: building it throws.
            settings::set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_FTP,
                                                        settings::kCurrentUserProfile);
        }
        return answer.ok;
    }
    bool AskNewUser(const UserList& users, CString* chosen) override {
        offered = users;
        *chosen = chosenUser;
        return !chosenUser.IsEmpty();
    }
    // Counts the questions and answers with `locationChosen`, which starts as false, meaning no
    // location was picked.
    bool AskStorageLocation() override {
        ++locationAsks;
        return locationChosen;
    }
    void ReloadMainWindow() override { ++reloads; }

public:
    bool locationChosen = false;
    int locationAsks = 0;
};

// Settings over the fixture tables, drive E as the target of alice, who is
// current with password "alice-secret"; local accounts alice, bob and carol;
// the engine's queue running.
class SettingsChooseUserTest : public SettingsFixture {
protected:
    // The runtime directory points into the test tree, so the runtime files the program makes stay
    // inside it.
    void setUpEnvironment() override {
        fs::create_directories(tree / "runtime");
        env.push_back(std::make_unique<testsupport::ScopedEnv>("XDG_RUNTIME_DIR", (tree / "runtime").string()));
        env.push_back(std::make_unique<testsupport::ScopedEnv>("BRIMVEL_NONINTERACTIVE", nullptr));
    }
    void SetUp() override {
        SettingsFixture::SetUp();
        platform::gui::installDictionaryFonts();
        platform::setMessageBoxService(&boxes);
        registerFileSystemItems();
        installDeviceServices();
        // The dispatcher is installed before the operation thread starts and removed only after
        // that thread stops, so posted results always have a receiver.
        platform::setUiDispatcher(&dispatcher);
        startOperationThread();
        // Adding 1000 to the effective uid gives an id that never equals the process's own; for
        // example, euid 1000 gives 2000.
        const auto uid = static_cast<uint32_t>(1000 + geteuid());
        std::vector<platform::Account> fixtureAccounts;
        for (const char16_t* name : {u"alice", u"bob", u"carol"})
            fixtureAccounts.push_back({name, uid, static_cast<uint32_t>(getegid()), home(), u"/bin/bash"});
        // The account source is swapped before initUserAccounts, so the account list is built from
        // alice, bob and carol.
        platform::setAccountSource(std::make_shared<TestAccountSource>(fixtureAccounts));
        initUserAccounts();
        // Knows no password: every switch of account is refused.
        platform::setAuthenticator(std::make_shared<TestAuthenticator>());
        // alice is made the storage user first and then the current profile, with the password the
        // tests expect back.
        SetStorageUserName(u"alice");
        addLocalUser(u"alice", u"alice-secret");
    }
    void TearDown() override {
        page.reset();
        parent.reset();
        // The operation thread stops before the dispatcher is removed, so no finishing operation
        // posts to a missing dispatcher.
        stopOperationThread();
        platform::setUiDispatcher(nullptr);
        StorageInfoOperation::DropCached();
        platform::setAuthenticator(nullptr);
        platform::setAccountSource(nullptr);
        initUserAccounts();
        platform::setMessageBoxService(nullptr);
        // The storage user goes back to the process's own user name, undoing the switches the
        // tests made.
        SetStorageUserName(CSystem::GetCurrentUserName());
        CLangDictionary::SetFontRealiser(nullptr);
        SettingsFixture::TearDown();
    }

    // A user with a saved profile holding the password, backing up to E;
    // that profile is current afterwards.
    void addLocalUser(const CString& name, const CString& secret) {
        // Each user gets the check text, drive E as target and the password, and the profile is
        // saved; that profile is current afterwards.
        addUser(name);
        settings::set<CString>(keys::Password, secret, name);
        settings::set<std::string>(keys::EncryptedMessage, settings::tools::kPasswordCheckText, name);
        settings::set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_DRIVE, name);
        settings::set<CString>(keys::DriveName, u"E", name);
        ASSERT_TRUE(settings::saveUserProfile(name));
    }

    // A storage of `name` on E made by a real backup under `secret`; alice
    // is current again afterwards. Without `keepProfile` the user has no
    // local profile.
    void addStorageUser(const CString& name, const CString& secret, bool keepProfile) {
        // One real backup of a single file writes the user's storage on E under the given
        // password.
        addLocalUser(name, secret);
        tree.write("src/report.txt", "quarterly");
        SetStorageUserName(name);
        // The password of the run, as the main window passes the profile's.
        BackupOperation run(CreateTargetDevice(), name, {tree.at("src/report.txt")}, false, false, u"", secret,
                            nullptr);
        // Retries skip their waiting so that a retry does not slow the test.
        run.waitBeforeRetry = [](DWORD) {};
        run.execute();
        // The cached storage information is dropped so that the next read sees the storage just
        // written.
        StorageInfoOperation::DropCached();
        if (!keepProfile) {
            ASSERT_TRUE(settings::removeUserProfile(name));
        }
        ASSERT_TRUE(settings::loadUserProfile(u"alice", false));
        SetStorageUserName(u"alice");
    }

    // A fresh target device is built on each call; a device that cannot be opened counts as having
    // no storage.
    bool hasStorage(const CString& name) {
        const std::shared_ptr<Device> target = CreateTargetDevice();
        return target->open(nullptr) && target->hasUserStorage(name);
    }

    // Unlike the backup page's helper, this one does not show the page; showing it is what starts
    // the size scan, so tests show it themselves.
    ChooseUserProbe& open() {
        page.reset();
        parent = std::make_unique<TestSettingsParent>(CSize(540, 300));
        page = std::make_unique<ChooseUserProbe>();
        EXPECT_TRUE(page->Create(CSettingsChooseUser::IDD, parent.get()));
        parent->Hold(*page);
        return *page;
    }

    // Serves the posted tasks until `done`, at most `rounds` times 25 ms.
    void pumpUntil(const std::function<bool()>& done, int rounds = 800) {
        // With the default of 800 rounds, this waits at most 20 s; `rounds = 4` with a condition
        // that is never met just lets about 100 ms of posted tasks run.
        for (int i = 0; i < rounds && !done(); ++i) dispatcher.pumpFor(25);
    }

    std::vector<CString> boxKeys() const {
        std::vector<CString> keysShown;
        // A box shown from raw text with no dictionary key is listed by its text.
        for (const auto& request : boxes.shown()) keysShown.push_back(request.key.IsEmpty() ? request.text : request.key);
        return keysShown;
    }

    testsupport::TestToolkitHost host;
    testsupport::ScriptedMessageBoxService boxes;
    platform::gui::QtUiDispatcher dispatcher;
    std::unique_ptr<TestSettingsParent> parent;
    std::unique_ptr<ChooseUserProbe> page;
};

// The shared folder is the only row: it is shown under its translated name, numbered 01 and
// marked. Clicks on its log-on and delete cells must neither ask nor show anything nor change the
// list.
TEST_F(SettingsChooseUserTest, TheSharedFolderAloneIsOneCurrentRowThatClicksLeaveAlone) {
    ChooseUserProbe& shown = open();
    shown.FillUserList({{u"Default User", true}});
    const std::string shared = CLangDictionary::Translate(u"DefaultStorageUser").toUtf8();
    EXPECT_EQ(shown.rows(), std::vector<std::string>{"01 " + shared + " *"});
    for (int column : {CSettingsChooseUser::kLogOnColumn, CSettingsChooseUser::kDeleteColumn}) shown.click(0, column);
    EXPECT_TRUE(shown.asked.empty());
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(shown.rows().size(), 1u);
}

TEST_F(SettingsChooseUserTest, TheStoragesUsersAreListedWithTheStorageUserMarked) {
    // bob's storage is written without keeping his profile; alice's storage is written second, and
    // each call leaves alice current.
    addStorageUser(u"bob", u"bob-secret", false);
    addStorageUser(u"alice", u"alice-secret", true);
    ChooseUserProbe& shown = open();
    shown.RefreshUserList();
    const auto rows = shown.rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "01 alice *"), rows.end()) << ::testing::PrintToString(rows);
    EXPECT_TRUE(std::find(rows.begin(), rows.end(), "02 bob") != rows.end()) << ::testing::PrintToString(rows);
    // The page's own user list must hold exactly the users it shows.
    EXPECT_EQ(shown.m_userList.size(), rows.size());
}

TEST_F(SettingsChooseUserTest, ALogOnAfterARefusedPasswordSwitchesAndCopiesTheTarget) {
    addStorageUser(u"bob", u"bob-secret", true);
    // bob's drive is stored in lower case, so finding "E" afterwards proves that alice's target
    // was copied over during the log-on.
    settings::set<CString>(keys::DriveName, u"e", u"bob");
    ChooseUserProbe& shown = open();
    shown.FillUserList({{u"alice", true}, {u"bob", true}});
    // The first password is refused and the page asks again; the second one succeeds.
    shown.answers = {{true, u"wrong"}, {true, u"bob-secret"}};
    shown.click(shown.rowOf(u"bob"), CSettingsChooseUser::kLogOnColumn);
    EXPECT_EQ(shown.asked, (std::vector<std::string>{"bob log on", "bob log on"}));
    EXPECT_EQ(shown.rows(), (std::vector<std::string>{"01 alice", "02 bob *"}));
    EXPECT_EQ(currentUser(), u"bob");
    EXPECT_EQ(GetStorageUserName(), u"bob");
    EXPECT_EQ(currentPassword(), u"bob-secret");
    EXPECT_EQ(settings::get<CString>(keys::DriveName, u"bob"), u"E");
    // alice's saved password must survive the switch to bob.
    EXPECT_EQ(settings::get<CString>(keys::Password, u"alice"), u"alice-secret");
    EXPECT_EQ(shown.reloads, 1);
    // bob is a local account the program may act for, but its login
    // password was refused: the log-on goes on after the warning.
    EXPECT_EQ(boxKeys(), std::vector<CString>{u"MsgUserSecurityWarning"});
    EXPECT_EQ(activeUserName(), logonUserName());
}

TEST_F(SettingsChooseUserTest, AFailedLogOnPutsPasswordAndStorageUserBack) {
    addStorageUser(u"bob", u"bob-secret", false);
    struct Case {
        const char* name;
        std::deque<ChooseUserProbe::Answer> answers;
        bool throwing;
    } cases[] = {
        {"cancel at once", {}, false},
        {"refused, then cancel", {{true, u"wrong"}, {false, u""}}, false},
        {"the check throws", {{true, u"bob-secret"}}, true},
    };
    // In every case, whether cancelled at once, refused and then cancelled, or failing in the
    // check, the current user, storage user and password must stay alice's and the main window
    // must not reload.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target is reset to drive each round because the throwing case leaves FTP in alice's
        // profile.
        settings::set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_DRIVE, u"alice");
        ChooseUserProbe& shown = open();
        shown.FillUserList({{u"alice", true}, {u"bob", true}});
        shown.answers = c.answers;
        shown.throwOnAsk = c.throwing;
        // No FTP device can be made: building one throws.
        const DeviceMaker ftp = registerDeviceMaker(DeviceKind::Ftp, {});
        shown.click(1, CSettingsChooseUser::kLogOnColumn);
        EXPECT_EQ(shown.rows(), (std::vector<std::string>{"01 alice *", "02 bob"}));
        EXPECT_EQ(currentUser(), u"alice");
        EXPECT_EQ(GetStorageUserName(), u"alice");
        EXPECT_EQ(currentPassword(), u"alice-secret");
        EXPECT_EQ(shown.reloads, 0);
        registerDeviceMaker(DeviceKind::Ftp, ftp);
    }
}

TEST_F(SettingsChooseUserTest, DeletingALocalOnlyUserAsksOnceAndRemovesTheProfile) {
    addLocalUser(u"carol", u"carol-secret");
    // addLocalUser left carol current, so alice is loaded back before the page opens.
    ASSERT_TRUE(settings::loadUserProfile(u"alice", false));
    ChooseUserProbe& shown = open();
    shown.FillUserList({{u"alice", true}, {u"carol", false}});
    shown.answers = {{true, u"carol-secret"}};
    // carol has no storage, so one delete question removes her profile and her row while alice
    // stays current.
    shown.click(1, CSettingsChooseUser::kDeleteColumn);
    EXPECT_EQ(shown.asked, std::vector<std::string>{"carol delete"});
    EXPECT_FALSE(settings::tools::HasUser(u"carol"));
    EXPECT_EQ(shown.rows(), std::vector<std::string>{"01 alice *"});
    EXPECT_EQ(currentUser(), u"alice");
    EXPECT_EQ(currentPassword(), u"alice-secret");
}

TEST_F(SettingsChooseUserTest, DeletingAUserWithAStorageRemovesBoth) {
    addStorageUser(u"bob", u"bob-secret", true);
    ASSERT_TRUE(hasStorage(u"bob"));
    ChooseUserProbe& shown = open();
    shown.FillUserList({{u"alice", true}, {u"bob", true}});
    shown.answers = {{true, u"bob-secret"}};
    shown.click(1, CSettingsChooseUser::kDeleteColumn);
    EXPECT_EQ(shown.asked, std::vector<std::string>{"bob delete"});
    // gtest evaluates the streamed message only when the check fails, so front() is reached only
    // when the list is not empty.
    EXPECT_TRUE(boxKeys().empty()) << boxKeys().front();
    EXPECT_FALSE(hasStorage(u"bob"));
    EXPECT_FALSE(settings::tools::HasUser(u"bob"));
    EXPECT_EQ(shown.rows(), std::vector<std::string>{"01 alice *"});
    EXPECT_EQ(GetStorageUserName(), u"alice");
}

TEST_F(SettingsChooseUserTest, ADiscTargetRefusesToDeleteAndChangesNothing) {
    addLocalUser(u"carol", u"carol-secret");
    ASSERT_TRUE(settings::loadUserProfile(u"alice", false));
    tree.write("mnt/dvd/.keep");
    // The drive table is rewritten with alice's target on the cdrom D, so the deletion is refused
    // with a message before any question is asked.
    tree.write("drives", "E\t" + (tree / "mnt/usb").string() + "\tremovable\tSTICK\t1234-ABCD\t100\t50\nD\t" +
                             (tree / "mnt/dvd").string() + "\tcdrom\t\t\t100\t50\n");
    settings::set<CString>(keys::DriveName, u"D", u"alice");
    ChooseUserProbe& shown = open();
    shown.FillUserList({{u"alice", true}, {u"carol", false}});
    shown.answers = {{true, u"carol-secret"}};
    shown.click(1, CSettingsChooseUser::kDeleteColumn);
    EXPECT_EQ(boxKeys(), std::vector<CString>{u"MsgCannotRemoveStorageFromCD"});
    EXPECT_TRUE(shown.asked.empty());
    EXPECT_TRUE(settings::tools::HasUser(u"carol"));
    EXPECT_EQ(shown.rows().size(), 2u);
}

TEST_F(SettingsChooseUserTest, ADeletionTheDeviceRefusesKeepsListProfileAndStorage) {
    struct Refusal {
        const char* name;
        std::function<void(testsupport::FaultInjectingDevice&)> plan;
    };
    // Each refusal is made on the delete path by wrapping the real disk device: the drop is
    // refused, opens fail, or the medium is absent.
    const std::vector<Refusal> refusals = {
        {"drop refused", [](auto& device) { device.dropFault = true; }},
        {"open fails", [](auto& device) { device.failedOpens = 100; }},
        {"no medium", [](auto& device) { device.absentOpens = 100; }},
    };
    addStorageUser(u"bob", u"bob-secret", true);
    const DeviceMaker disk = registerDeviceMaker(DeviceKind::Disk, {});
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // `disk` is captured by value and `refusal` by reference; the vector keeps each refusal
        // alive until the loop ends.
        registerDeviceMaker(DeviceKind::Disk, [disk, &refusal](const DeviceSettings& target) {
            auto faulty = std::make_shared<testsupport::FaultInjectingDevice>(disk(target));
            refusal.plan(*faulty);
            return faulty;
        });
        ChooseUserProbe& shown = open();
        shown.FillUserList({{u"alice", true}, {u"bob", true}});
        shown.answers = {{true, u"bob-secret"}};
        shown.click(1, CSettingsChooseUser::kDeleteColumn);
        // The real maker is back before the checks, so hasStorage looks at the unwrapped device.
        registerDeviceMaker(DeviceKind::Disk, disk);
        EXPECT_EQ(shown.asked, std::vector<std::string>{"bob delete"});
        EXPECT_TRUE(hasStorage(u"bob"));
        EXPECT_TRUE(settings::tools::HasUser(u"bob"));
        EXPECT_EQ(shown.rows(), (std::vector<std::string>{"01 alice *", "02 bob"}));
        EXPECT_EQ(GetStorageUserName(), u"alice");
    }
}

TEST_F(SettingsChooseUserTest, ShowingThePageDuringABackupLeavesItAndMeasuresLater) {
    addStorageUser(u"alice", u"alice-secret", true);
    std::promise<void> gate;
    std::atomic<int> outcome{0};
    // A backup is held running in the queue while the page is shown.
    queueOperation(new GateOperation(gate.get_future().share(), OperationBackup, &outcome));
    ChooseUserProbe& shown = open();
    shown.ShowWindow(SW_SHOW);
    EXPECT_EQ(getCurrentOperationType(), OperationBackup);
    gate.set_value();
    waitOperationsDone();
    // Showing the page must not abort the running backup.
    EXPECT_EQ(outcome.load(), 1);
    pumpUntil([] { return false; }, 4);
    // A negative size means not yet measured: the size scan did not start while the backup was
    // running, nor after it ended.
    EXPECT_LT(shown.m_backupSize, 0);
    shown.ShowWindow(SW_HIDE);
    shown.ShowWindow(SW_SHOW);
    // Hiding and showing the page again starts the size scan, which then reports a positive size.
    pumpUntil([&] { return shown.m_backupSize >= 0; });
    EXPECT_GT(shown.m_backupSize, 0);
}

TEST_F(SettingsChooseUserTest, HidingThePageAbortsItsSizeScan) {
    addStorageUser(u"alice", u"alice-secret", true);
    std::promise<void> gate;
    std::atomic<int> outcome{0};
    // A selection scan lets the size scan queue up behind it.
    queueOperation(new GateOperation(gate.get_future().share(), OperationScan, &outcome));
    ChooseUserProbe& shown = open();
    shown.ShowWindow(SW_SHOW);
    // The page is hidden while its size scan is still waiting behind the gate, so the scan is
    // aborted and the sizes stay unknown.
    shown.ShowWindow(SW_HIDE);
    gate.set_value();
    waitOperationsDone();
    pumpUntil([] { return false; }, 4);
    EXPECT_LT(shown.m_backupSize, 0);
    EXPECT_FALSE(shown.m_sizesKnown);
}

TEST_F(SettingsChooseUserTest, AChosenStorageLocationIsReadAgain) {
    addStorageUser(u"bob", u"bob-secret", false);
    addStorageUser(u"alice", u"alice-secret", true);
    ChooseUserProbe& shown = open();
    const auto browse = [&] {
        shown.SendMessage(WM_COMMAND, MAKEWPARAM(CSettingsChooseUser::IDC_BROWSE, BN_CLICKED));
    };
    // With no location picked, the page asks once and the list stays empty.
    browse();
    EXPECT_EQ(shown.locationAsks, 1);
    EXPECT_TRUE(shown.rows().empty());
    shown.locationChosen = true;
    // With a location picked, the users are read again, both storages are listed, and the sizes
    // are measured.
    browse();
    const auto rows = shown.rows();
    EXPECT_EQ(rows.size(), 2u) << ::testing::PrintToString(rows);
    EXPECT_GE(shown.rowOf(u"bob"), 0);
    pumpUntil([&] { return shown.m_backupSize >= 0; });
    EXPECT_GT(shown.m_backupSize, 0);
}

TEST_F(SettingsChooseUserTest, AddingOffersOnlyUnlistedAccounts) {
    ChooseUserProbe& shown = open();
    // All three accounts are already listed, so nothing is offered and carol is not added a second
    // time.
    shown.FillUserList({{u"alice", true}, {u"bob", false}, {u"carol", false}});
    shown.chosenUser = u"carol";
    shown.OnAddUser();
    EXPECT_TRUE(shown.offered.empty());
    EXPECT_EQ(shown.rows().size(), 3u);

    shown.FillUserList({{u"alice", true}});
    shown.chosenUser = u"carol";
    shown.OnAddUser();
    // Only alice is listed, so bob and carol are offered. carol is added unmarked, and the current
    // user and storage user stay alice.
    EXPECT_EQ(shown.offered, (UserList{{u"bob", false}, {u"carol", false}}));
    EXPECT_EQ(shown.rows(), (std::vector<std::string>{"01 alice *", "02 carol"}));
    EXPECT_EQ(currentUser(), u"alice");
    EXPECT_EQ(GetStorageUserName(), u"alice");
}

// The sizes read as the program's other sizes do, in the largest decimal
// unit; they are known once neither is missing.
TEST_F(SettingsChooseUserTest, SizesReadInTheProgramsSizeFormatAndUnknownOnesNotAvailable) {
    // Sizes are shown with one decimal: 3 × 1048576 + 524288 = 3670016 bytes reads 3.7 MB, 1500
    // reads 1.5 KB, and 270552658821 reads 270.6 GB. A value of -1 reads N/A, and the sizes are
    // known only when neither value is -1.
    ChooseUserProbe& shown = open();
    const struct {
        int64_t backup, medium;
        const char16_t* mediumText;
        const char16_t* backupText;
        bool known;
    } cases[] = {
        {3 * 1048576 + 524288, -1, u"N/A", u"3.7 MB", false},
        {1500, 270552658821, u"270.6 GB", u"1.5 KB", true},
        {-1, 0, u"0 B", u"N/A", false},
    };
    for (const auto& c : cases) {
        shown.OnSizesMeasured(c.backup, c.medium);
        CString expected;
        expected.Format(CLangDictionary::Translate(u"MsgMediaAndBackupSize"), c.mediumText, c.backupText);
        CString text;
        shown.m_Sizes.GetWindowText(text);
        EXPECT_EQ(text, expected);
        EXPECT_EQ(shown.m_sizesKnown, c.known);
    }
}

TEST_F(SettingsChooseUserTest, ASecondPageLeavesTheFirstAlive) {
    ChooseUserProbe& first = open();
    auto second = std::make_unique<ChooseUserProbe>();
    EXPECT_TRUE(second->Create(CSettingsChooseUser::IDD, parent.get()));
    // With two pages open on the same parent, the page reports itself open.
    EXPECT_TRUE(CSettingsChooseUser::IsOpen());
    second.reset();
    // After the second page is destroyed, IsOpen reports false while the first page still works.
    EXPECT_FALSE(CSettingsChooseUser::IsOpen());
    first.FillUserList({{u"alice", true}});
    EXPECT_EQ(first.rows().size(), 1u);
}

}  // namespace
