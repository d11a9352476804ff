// The main window's users and target state: the log-on at start-up (run in
// child processes, since it may end the process), the per-user instance, the
// storage's users, and the target check with its device messages.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "application/IdleMainDialogServices.h"
#include "application/MainWindowFixture.h"
#include "application/ModalRun.h"
#include "application/dialogs/UserLoginDialog.h"
#include "application/mainwindow/MainDialog.h"
#include "application/mainwindow/SettingsPagesAccess.h"
#include "application/program/PrivateMessages.h"
#include "application/program/UserInstanceChecker.h"
#include "devices/DeviceFactory.h"
#include "devices/DeviceServices.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "operations/StorageInfoOperation.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/process/Event.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsTools.h"
#include "shared/ProcessFlags.h"
#include "shared/UserAccounts.h"
#include "support/ChildProcess.h"
#include "support/ManualTimerClock.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestSessionEnd.h"
#include "support/TestToolkitHost.h"

namespace {

namespace fs = std::filesystem;
namespace keys = settings::keys;
using apptest::runMainWindow;
using dialogs::CMainDialog;
using UserList = std::vector<std::pair<CString, bool>>;

// Answers the target check's questions as the test sets them and notes what
// the check asks of the engine.
class TargetServices : public apptest::IdleMainDialogServices {
public:
    // Each answer comes from the field of the same name below, so a test steers the check by
    // setting fields between calls.
    bool nonScanOperationPending() override { return pending; }
    int currentOperationType() override { return operationType; }
    bool driveCheckerAnswer() override { return checkerPresent; }
    bool isTargetDevicePresent() override { return drivePresent; }
    // The two engine requests only record themselves, in order, so a test can read "drop" before
    // "reload" as the order the check makes them.
    void dropCachedStorageInfo() override { calls.push_back("drop"); }
    void refreshStoragePage() override { calls.push_back("reload"); }

    bool pending = false;
    int operationType = OperationNone;
    bool checkerPresent = false;
    bool drivePresent = false;
    std::vector<std::string> calls;
};

// The engine's own queue, pumped while the window waits for it.
class QueueServices : public apptest::IdleMainDialogServices {
public:
    // Forwards to the engine's free waitOperationsDone; the :: prefix calls that function rather
    // than this override.
    void waitOperationsDone() override { ::waitOperationsDone(); }
};

class CountingSettingsPages : public dialogs::SettingsPagesAccess {
public:
    // Installs itself on construction and removes itself on destruction. Tests declare it before
    // the dialog, so the dialog is destroyed first and never reaches a removed object.
    CountingSettingsPages() { dialogs::installSettingsPagesAccess(this); }
    ~CountingSettingsPages() override { dialogs::installSettingsPagesAccess(nullptr); }
    void ReloadPages() override {}
    void SaveProcessOnlyNewFiles() override {}
    void ShowFirstPage() override {}
    void MarkUserListOutdated() override {}
    void MarkBackupSizeOutdated() override {}
    void SetLanguageListener(dialogs::ILangSettingsEvents*) override {}
    // Only encryption updates are counted; every other call does nothing.
    void UpdateEncryptionControls() override { ++encryptionUpdates; }
    void ShowStorageUsers(const std::vector<std::pair<CString, bool>>&) override {}

    int encryptionUpdates = 0;
};

// Settings over the fixture tables (drive E is a folder of the tree), a user
// "tester" whose profile is current, the UI on Qt's dispatcher and boxes
// answered by script; named events live in the tree.
class MainDialogUsers : public SettingsFixture {
protected:
    void setUpEnvironment() override {
        // The runtime folder must exist before it is named, since named events live in it.
        fs::create_directories(tree / "runtime");
        env.push_back(std::make_unique<testsupport::ScopedEnv>("XDG_RUNTIME_DIR", (tree / "runtime").string()));
        env.push_back(std::make_unique<testsupport::ScopedEnv>("XDG_STATE_HOME", (tree / "state").string()));
        env.push_back(std::make_unique<testsupport::ScopedEnv>("BRIMVEL_NONINTERACTIVE", nullptr));
    }
    void SetUp() override {
        SettingsFixture::SetUp();
        // The dispatcher and the box service are installed before devices and the user are set up.
        platform::setUiDispatcher(&dispatcher);
        platform::setMessageBoxService(&boxes);
        installDeviceServices();
        addUser(u"tester");
        // Makes the next target check count as the first, as in a fresh start.
        CMainDialog::ForgetFirstTargetCheckForNextRun();
    }
    void TearDown() override {
        // Besides undoing SetUp in reverse order, this drops the cached storage info, invisible
        // mode and the app-closing flag a test may have left set.
        StorageInfoOperation::DropCached();
        setInvisibleMode(false);
        dialogs::g_appClosing.clearForNextRun();
        platform::setMessageBoxService(nullptr);
        platform::setUiDispatcher(nullptr);
        SettingsFixture::TearDown();
    }

    static void setUserValue(const char16_t* key, const CString& value) {
        // Writes into the current user's profile, which is where the target check reads these
        // values.
        settings::set<CString>(key, value, settings::kCurrentUserProfile);
    }
    static void setTargetType(settings::backup_target_type type) {
        settings::set<settings::backup_target_type>(keys::BackupTargetType, type, settings::kCurrentUserProfile);
    }

    platform::gui::QtUiDispatcher dispatcher;
    testsupport::ScriptedMessageBoxService boxes;
    testsupport::TestToolkitHost host;
    testsupport::ManualTimerClock clock;
    testsupport::TestSessionEndSource sessionEnd;
};

// The target check.

TEST_F(MainDialogUsers, ADriveTargetAlwaysCountsAsChanged) {
    setTargetType(settings::TARGET_DRIVE);
    setUserValue(keys::DriveName, u"E");
    TargetServices services;
    services.drivePresent = true;
    CountingSettingsPages pages;
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        services.calls.clear();
        // Cleared by hand so the check's own setting of the mark can be seen.
        dialog.m_storageChanged = false;
        // Two checks in a row with nothing changed still drop and reload twice, because a drive
        // target counts as changed on every check.
        dialog.CheckTargetState();
        dialog.CheckTargetState();
        EXPECT_EQ((std::vector<std::string>{"drop", "reload", "drop", "reload"}), services.calls);
        EXPECT_TRUE(dialog.m_storageChanged);
        EXPECT_TRUE(dialog.m_targetPresent);
        // Drive letter E becomes the path E:\.
        EXPECT_EQ(u"E:\\", dialog.m_targetPath);
    });
    // Checked after the run: every check updated the encryption controls at least once.
    EXPECT_GE(pages.encryptionUpdates, 2);
}

TEST_F(MainDialogUsers, AShareTargetCountsOnlyANewPathOrPresence) {
    setTargetType(settings::TARGET_NETWORK_SHARE);
    setUserValue(keys::UncBackupPath, u"\\\\nas\\Share");
    TargetServices services;
    services.checkerPresent = true;
    CountingSettingsPages pages;
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        // The first check sees the share: a new path.
        dialog.CheckTargetState();
        EXPECT_EQ(u"\\\\nas\\Share", dialog.m_targetPath);
        EXPECT_TRUE(dialog.m_targetPresent);
        services.calls.clear();
        dialog.m_storageChanged = false;
        // A second check with the same path and presence asks nothing of the engine and leaves the
        // mark untouched, yet still updates the encryption controls once.
        const int updates = pages.encryptionUpdates;
        dialog.CheckTargetState();
        EXPECT_TRUE(services.calls.empty());
        EXPECT_FALSE(dialog.m_storageChanged);
        EXPECT_EQ(updates + 1, pages.encryptionUpdates);

        setUserValue(keys::UncBackupPath, u"\\\\nas\\Other");
        // WM_REFRESH_STATE runs the check too and answers 0. The new path counts as a change.
        EXPECT_EQ(0, dialog.SendMessage(dialogs::WM_REFRESH_STATE));
        EXPECT_EQ((std::vector<std::string>{"drop", "reload"}), services.calls);
        EXPECT_TRUE(dialog.m_storageChanged);
        EXPECT_EQ(u"\\\\nas\\Other", dialog.m_targetPath);

        services.calls.clear();
        // The share is now missing, so a change of presence alone counts as a change.
        services.checkerPresent = false;
        dialog.CheckTargetState();
        EXPECT_EQ((std::vector<std::string>{"drop", "reload"}), services.calls);
        EXPECT_FALSE(dialog.m_targetPresent);
    });
}

TEST_F(MainDialogUsers, TheCheckWaitsForRunsButNotForAUserList) {
    setTargetType(settings::TARGET_DRIVE);
    TargetServices services;
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        // A pending backup or restore holds the check off, and so does the storage page loading:
        // no engine calls and presence stays false. A user list does not hold it off, even while
        // the page loads.
        const struct {
            const char* what;
            bool pending;
            int type;
            bool loading;
            bool runs;
        } cases[] = {
            {"a backup runs", true, OperationBackup, false, false},
            {"a restore waits", true, OperationRestore, false, false},
            {"the restore page loads", false, OperationNone, true, false},
            {"a user list runs", true, OperationUserList, false, true},
            {"a user list runs while the page loads", false, OperationUserList, true, true},
            {"nothing runs", false, OperationNone, false, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            services.calls.clear();
            services.pending = c.pending;
            services.operationType = c.type;
            dialog.m_loadingStorage = c.loading;
            services.drivePresent = true;
            // Presence is reset to false in each case, so a check that ran shows up as true.
            dialog.m_targetPresent = false;
            dialog.CheckTargetState();
            EXPECT_EQ(c.runs, !services.calls.empty());
            EXPECT_EQ(c.runs, dialog.m_targetPresent);
        }
        dialog.m_loadingStorage = false;
    });
}

TEST_F(MainDialogUsers, OnlyALaterArrivalOfTheDriveRaisesTheWindow) {
    setTargetType(settings::TARGET_DRIVE);
    TargetServices services;
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        // The drive comes and goes with the window hidden.
        const auto arrival = [&] {
            dialog.ShowWindow(SW_HIDE);
            services.drivePresent = false;
            dialog.CheckTargetState();
            services.drivePresent = true;
            dialog.CheckTargetState();
            return dialog.IsWindowVisible() != FALSE;
        };
        // The next check counts as the first.
        CMainDialog::ForgetFirstTargetCheckForNextRun();
        dialog.ShowWindow(SW_HIDE);
        dialog.m_targetPresent = false;
        services.drivePresent = true;
        // A drive already present at the first check does not show the window.
        dialog.CheckTargetState();
        EXPECT_FALSE(dialog.IsWindowVisible()) << "the first check";
        // Detect Drive switched off, or invisible mode, keeps an arrival from raising the window.
        // Only with both allowing it does the window show.
        settings::set<bool>(keys::DetectDrive, false, settings::kCurrentUserProfile);
        EXPECT_FALSE(arrival()) << "without \"Detect Drive\"";
        settings::set<bool>(keys::DetectDrive, true, settings::kCurrentUserProfile);
        setInvisibleMode(true);
        EXPECT_FALSE(arrival()) << "invisible";
        setInvisibleMode(false);
        EXPECT_TRUE(arrival());
    });
}

TEST_F(MainDialogUsers, TheTickChecksTheTargetOnlyWhenItIsNotADrive) {
    for (const auto type : {settings::TARGET_DRIVE, settings::TARGET_NETWORK_SHARE, settings::TARGET_FTP}) {
        SCOPED_TRACE(static_cast<int>(type));
        setTargetType(type);
        TargetServices services;
        // Each target type gets a fresh dialog.
        CMainDialog dialog(nullptr, &services);
        runMainWindow(dialog, [&] {
            services.checkerPresent = true;
            dialog.m_targetPresent = false;
            // One 500 ms tick. Presence then becomes true for a share or FTP target, whose checker
            // says present, and stays false for a drive.
            clock.advance(500);
            EXPECT_EQ(type != settings::TARGET_DRIVE, dialog.m_targetPresent);
        });
    }
}

// Device messages.

DEV_BROADCAST_VOLUME volume(DWORD mask) {
    // A volume message of full size with the given unit mask; every other field is zero.
    DEV_BROADCAST_VOLUME message{};
    message.dbcv_size = sizeof(message);
    message.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    message.dbcv_unitmask = mask;
    return message;
}

constexpr DWORD drive(char letter) {
    // The bit of a drive letter in the unit mask, for 'A' to 'Z' only. A is bit 0, so drive('E')
    // is 1 << 4 = 16.
    return DWORD{1} << (letter - 'A');
}

TEST_F(MainDialogUsers, ADeviceMessageConcernsTheTargetByTheLowestLetterOfAVolume) {
    setTargetType(settings::TARGET_DRIVE);
    setUserValue(keys::DriveName, u"E");
    TargetServices services;
    CMainDialog dialog(nullptr, &services);
    DEV_BROADCAST_VOLUME tooShort = volume(drive('E'));
    // A size covering only the header makes the message too short for a volume.
    tooShort.dbcv_size = sizeof(DEV_BROADCAST_HDR);
    DEV_BROADCAST_VOLUME otherDevice = volume(drive('E'));
    // Any device type other than a volume.
    otherDevice.dbcv_devicetype = 5;
    // The lowest set letter decides. E|F concerns E, the target, while D|E concerns D, which is
    // not. The case named past Z sets only bits above Z's bit 25.
    const struct {
        const char* what;
        DEV_BROADCAST_VOLUME message;
        bool target;
    } cases[] = {
        {"the target's letter", volume(drive('E')), true},
        {"another letter", volume(drive('F')), false},
        {"the target below another", volume(drive('E') | drive('F')), true},
        {"another below the target", volume(drive('D') | drive('E')), false},
        {"no letter in the mask", volume(0), false},
        {"only bits past Z", volume(0xFC000000u), false},
        {"not a volume", otherDevice, false},
        {"a volume message too short", tooShort, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(&c.message);
        EXPECT_EQ(c.target, dialog.IsTargetDriveEvent(header));
        services.calls.clear();
        dialog.m_storageChanged = false;
        // A message about the target marks the storage changed and drops the cached info, without
        // a reload. Any other message does neither.
        dialog.OnTargetDeviceChange(header);
        EXPECT_EQ(c.target, dialog.m_storageChanged);
        EXPECT_EQ(c.target ? std::vector<std::string>{"drop"} : std::vector<std::string>{}, services.calls);
    }
    // A null message is never a target event.
    EXPECT_FALSE(dialog.IsTargetDriveEvent(nullptr));
    // The letter is compared as it stands: "e" is not drive E.
    setUserValue(keys::DriveName, u"e");
    const DEV_BROADCAST_VOLUME target = volume(drive('E'));
    EXPECT_FALSE(dialog.IsTargetDriveEvent(reinterpret_cast<const DEV_BROADCAST_HDR*>(&target)));
    // With an FTP target no volume message concerns it, even when the host name begins with that
    // letter.
    setTargetType(settings::TARGET_FTP);
    setUserValue(keys::FtpBackupPath, u"ftp://E.example.org/");
    EXPECT_FALSE(dialog.IsTargetDriveEvent(reinterpret_cast<const DEV_BROADCAST_HDR*>(&target)));
}

// Users.

TEST_F(MainDialogUsers, LocalUsersAndTheAccountAreAddedOnceEach) {
    // Two local users whose names differ only in case, each with a saved profile.
    for (const char16_t* name : {u"Ann", u"ann"}) {
        addUser(name);
        ASSERT_TRUE(settings::saveUserProfile(name));
    }
    ASSERT_TRUE(settings::saveUserProfile(u"tester"));
    const CString account = CSystem::GetCurrentUserName();
    // The list as the storage gave it: lower-case ann with a backup, Ann without.
    UserList users{{u"ann", true}, {u"Ann", false}};
    CMainDialog::MergeLocalUsers(users);
    // A listed pair stays single; a name listed with a backup is added as
    // the local user it also is.
    std::vector<std::pair<std::string, bool>> got;
    for (const auto& [name, hasBackup] : users) got.emplace_back(name.toUtf8(), hasBackup);
    std::vector<std::pair<std::string, bool>> expected{
        {"ann", true}, {"Ann", false}, {"ann", false}, {"tester", false}};
    // The current account is expected too, unless it is one of the names already present.
    if (account != u"Ann" && account != u"ann" && account != u"tester") expected.emplace_back(account.toUtf8(), false);
    // Compared as multisets, because only the first entry's place is pinned down here.
    std::multiset<std::pair<std::string, bool>> gotSet(got.begin(), got.end());
    std::multiset<std::pair<std::string, bool>> expectedSet(expected.begin(), expected.end());
    EXPECT_EQ(expectedSet, gotSet);
    // Entries already in the list keep their place at the front.
    EXPECT_EQ((std::pair<std::string, bool>{"ann", true}), got.front());
    CMainDialog::MergeLocalUsers(users);
    EXPECT_EQ(expected.size(), users.size()) << "a second merge adds nothing";
}

TEST_F(MainDialogUsers, TheUserListOfATwoUserStorageBecomesTheWindowsUsers) {
    setTargetType(settings::TARGET_DRIVE);
    setUserValue(keys::DriveName, u"E");
    ASSERT_TRUE(settings::saveUserProfile(u"tester"));
    {
        // Scoped so the device is closed and released before the window runs. It gets two user
        // storages.
        const std::shared_ptr<Device> target = CreateTargetDevice();
        ASSERT_TRUE(target->open(nullptr));
        target->createUserStorage(u"amy");
        target->createUserStorage(u"bert");
        target->close(nullptr, true, false);
    }
    // The operation thread runs the list operation; it is stopped after the window's run.
    startOperationThread();
    QueueServices services;
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        // A stale list is set first so its replacement can be seen.
        dialog.m_users = {{u"stale", true}};
        EXPECT_TRUE(dialog.UpdateUserList());
        EXPECT_FALSE(isOperationRunning());
        // The list arrives with the operation's posted end.
        for (int i = 0; i < 200 && dialog.m_users.size() == 1; ++i) platform::uiDispatcher()->pumpFor(50);
        std::set<std::pair<std::string, bool>> users;
        for (const auto& [name, hasBackup] : dialog.m_users) users.emplace(name.toUtf8(), hasBackup);
        EXPECT_TRUE(users.count({"amy", true}));
        EXPECT_TRUE(users.count({"bert", true}));
        // The local user with a saved profile joins the storage's users, without a backup.
        EXPECT_TRUE(users.count({"tester", false}));
        EXPECT_FALSE(users.count({"stale", true}));
    });
    stopOperationThread();
}

TEST_F(MainDialogUsers, AUserListThatCannotBeBuiltAnswersFalse) {
    // No FTP device can be made: building it throws the program's exception.
    setTargetType(settings::TARGET_FTP);
    // An empty maker replaces the FTP one, and the old one is kept so it can be put back.
    const DeviceMaker ftp = registerDeviceMaker(DeviceKind::Ftp, {});
    apptest::IdleMainDialogServices services;
    CMainDialog dialog(nullptr, &services);
    // The dialog is never run; UpdateUserList is called on the bare object.
    EXPECT_FALSE(dialog.UpdateUserList());
    EXPECT_FALSE(isOperationRunning());
    registerDeviceMaker(DeviceKind::Ftp, ftp);
}

// The log-on at start-up, each case in a process of its own: a child runs
// the window of one case, reporting on stderr, and ends as the log-on
// leaves it or, once the window is up, with status 7.

constexpr int kWentOn = 7;
// The user the child logs on as.
constexpr char kUser[] = "ann";

// Writes each box to stderr ("box <key> <argument>") and answers OK.
class ReportingBoxes : public platform::MessageBoxService {
public:
    // Every box answers OK, so a child never blocks on one. The printed line lets the parent check
    // which box came with which argument.
    int show(const platform::MessageBoxRequest& request) override {
        std::fprintf(stderr, "box %s %s\n", request.key.toUtf8().c_str(), request.argument.toUtf8().c_str());
        return IDOK;
    }
};

// Logs on as the program does; the rest stays idle.
class LogOnServices : public apptest::IdleMainDialogServices {
public:
    // Calls the dialog's real log-on, which may end the process.
    void logOn(CMainDialog& window) override { window.LogonAndActivate(); }
};

// The login dialog, once shown: reported, then Cancel or a first password
// and OK, as BRIMVEL_LOGON_ANSWER says.
void answerTheLoginDialog(const std::string& answer) {
    // The timer is never deleted; the child ends with _exit, so the timer lasts as long as the
    // process.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        // Polls every 10 ms until a dialog with the password field is shown.
        const HWND login = apptest::shownDialogWith(dialogs::CUserLoginDialog::IDC_PASSWORD);
        if (!login) return;
        // Stopped at once so the dialog is answered only once.
        timer->stop();
        std::fprintf(stderr, "login dialog\n");
        if (answer == "ok") {
            // Password and confirmation get the same text, so the two entries match.
            for (const UINT entry : {dialogs::CUserLoginDialog::IDC_PASSWORD, dialogs::CUserLoginDialog::IDC_CONFIRM}) {
                const HWND box = ::GetDlgItem(login, static_cast<int>(entry));
                // The skinned entry holds its edit as its child.
                HWND edit = ::GetWindow(box, GW_CHILD);
                ::SetWindowTextW(edit ? edit : box, u"first-secret");
            }
            ::SendMessageW(login, WM_COMMAND, IDOK, 0);
        } else {
            ::SendMessageW(login, WM_COMMAND, IDCANCEL, 0);
        }
    });
    timer->start(10);
}

// Disabled so that a normal run skips it. The parent runs it by filter in a child process.
TEST(MainDialogLogonChild, DISABLED_Start) {
    const char* answer = std::getenv("BRIMVEL_LOGON_ANSWER");
    const char* release = std::getenv("BRIMVEL_LOGON_RELEASE");
    platform::gui::QtUiDispatcher dispatcher;
    platform::setUiDispatcher(&dispatcher);
    // The variable is removed so the child does not run as non-interactive.
    unsetenv("BRIMVEL_NONINTERACTIVE");
    ReportingBoxes boxes;
    platform::setMessageBoxService(&boxes);
    testsupport::TestToolkitHost host;
    testsupport::ManualTimerClock clock;
    installDeviceServices();
    bool created = false;
    // The child reads the settings files the parent saved before stopping its own settings.
    ASSERT_TRUE(settings::initialize(created));
    SetStorageUserName(CString::fromUtf8(kUser));
    answerTheLoginDialog(answer ? answer : "cancel");
    LogOnServices services;
    CMainDialog dialog(nullptr, &services);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Polls until the dialog has initialized, meaning the log-on let the start go on.
        if (!dialog.IsInitialized()) return;
        // The winner of two holds the user until the test lets it go.
        if (release && !fs::exists(release)) return;
        const CString user = CString::fromUtf8(kUser);
        // Reports whether this process holds the user's instance, plus the common flag and the
        // stored password, for the parent to match.
        std::fprintf(stderr, "went on; claimed %d; should set password %d; password %s\n",
                     UserInstanceChecker::isInstanceUser(user) ? 1 : 0,
                     settings::get<bool>(keys::ShouldSetPassword, settings::kCommonProfile) ? 1 : 0,
                     settings::get<CString>(keys::Password, settings::kCurrentUserProfile).toUtf8().c_str());
        // Settings are saved and stopped by hand because _exit skips destructors and the rest of
        // the test run. Status 7 tells the parent the start went on.
        settings::saveUserProfile(settings::kCurrentUserProfile);
        settings::shutdown();
        std::fflush(nullptr);
        _exit(kWentOn);
    });
    poll.start(10);
    dialog.DoModal();
    // Reached only if DoModal returns before the poll exits; status 3 sets that case apart.
    _exit(3);
}

struct ChildEnd {
    // Stays -1 when the child was killed or did not exit normally.
    int status = -1;
    std::string err;
};

class MainDialogLogon : public SettingsFixture {
protected:
    void setUpEnvironment() override {
        fs::create_directories(tree / "runtime");
        env.push_back(std::make_unique<testsupport::ScopedEnv>("XDG_RUNTIME_DIR", (tree / "runtime").string()));
        env.push_back(std::make_unique<testsupport::ScopedEnv>("XDG_STATE_HOME", (tree / "state").string()));
    }

    // The user's profile saved, with the common profile's "Should Set
    // Password"; the settings stop so that the children read the files.
    void existingProfile(bool shouldSetPassword) {
        const CString user = CString::fromUtf8(kUser);
        // Adds and saves the user only once, so the helper can run on each loop pass.
        if (!settings::tools::HasUser(user)) {
            addUser(user);
            ASSERT_TRUE(settings::saveUserProfile(user));
        }
        settings::set<bool>(keys::ShouldSetPassword, shouldSetPassword, settings::kCommonProfile);
    }

    static void startChild(QProcess& child) {
        // Runs this same test binary with only the child test selected, disabled tests allowed.
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=MainDialogLogonChild.DISABLED_Start", "--gtest_also_run_disabled_tests"});
    }
    static ChildEnd endOf(QProcess& child) {
        ChildEnd end;
        // Waits up to 30 s. A child still running is then killed and reported with status -1 and
        // no output.
        if (child.state() != QProcess::NotRunning && !child.waitForFinished(30000)) {
            child.kill();
            child.waitForFinished(5000);
            return end;
        }
        end.err = child.readAllStandardError().toStdString();
        if (child.exitStatus() == QProcess::NormalExit) end.status = child.exitCode();
        return end;
    }
    // One child of the settings as they stand.
    ChildEnd runChild(const char* answer) {
        // Settings stop first so the child reads the saved files, and they start again once the
        // child has ended.
        settings::shutdown();
        // The answer for the login dialog, set only while this child runs.
        testsupport::ScopedEnv chosen("BRIMVEL_LOGON_ANSWER", answer);
        QProcess child;
        startChild(child);
        const ChildEnd end = endOf(child);
        bool created = false;
        EXPECT_TRUE(settings::initialize(created));
        return end;
    }

    static bool has(const ChildEnd& end, const std::string& text) { return end.err.find(text) != std::string::npos; }
};

TEST_F(MainDialogLogon, AFirstStartAsksForAPasswordAndEndsWithZeroOnCancel) {
    const ChildEnd end = runChild("cancel");
    // Cancel at a first start ends the child with status 0.
    EXPECT_EQ(0, end.status) << end.err;
    EXPECT_TRUE(has(end, "login dialog")) << end.err;
    // Nothing is saved: the flag stays set and the user has no profile.
    EXPECT_TRUE(settings::get<bool>(keys::ShouldSetPassword, settings::kCommonProfile));
    EXPECT_FALSE(settings::tools::HasUser(CString::fromUtf8(kUser)));
}

TEST_F(MainDialogLogon, AFirstPasswordIsKeptAndTheStartGoesOn) {
    const ChildEnd end = runChild("ok");
    EXPECT_EQ(kWentOn, end.status) << end.err;
    EXPECT_TRUE(has(end, "login dialog")) << end.err;
    // The child holds the instance, no longer needs to set a password, and stored the one typed
    // in.
    EXPECT_TRUE(has(end, "went on; claimed 1; should set password 0; password first-secret")) << end.err;
    EXPECT_FALSE(settings::get<bool>(keys::ShouldSetPassword, settings::kCommonProfile));
    EXPECT_TRUE(settings::tools::HasUser(CString::fromUtf8(kUser)));
}

TEST_F(MainDialogLogon, AnExistingProfileNeedsNoDialogUnlessTheCommonProfileAsks) {
    for (const bool ask : {false, true}) {
        SCOPED_TRACE(ask);
        // The second pass sets the flag on the profile the first pass saved.
        existingProfile(ask);
        const ChildEnd end = runChild("cancel");
        EXPECT_EQ(ask, has(end, "login dialog")) << end.err;
        EXPECT_EQ(ask ? 0 : kWentOn, end.status) << end.err;
        if (!ask) {
            EXPECT_TRUE(has(end, "went on; claimed 1")) << end.err;
        }
    }
}

TEST_F(MainDialogLogon, ASecondInstanceOfTheUserTellsSoAndEndsWithOne) {
    // No profile: the dialog would come, but the user is taken before.
    const CString name = UserInstanceChecker::makeEventName(CString::fromUtf8(kUser));
    testsupport::ProcessSignal ready;
    testsupport::ProcessSignal done;
    settings::shutdown();
    // A separate process creates the user's named event first and holds it until told to stop,
    // standing for a running instance.
    testsupport::BackgroundChild holder([&] {
        HANDLE event = CreateEventW(nullptr, FALSE, TRUE, name);
        ready.post();
        done.wait(30'000);
        return event ? 0 : 1;
    });
    bool created = false;
    ASSERT_TRUE(settings::initialize(created));
    // The child starts only once the holder has the event.
    ASSERT_TRUE(ready.wait(10'000));
    const ChildEnd end = runChild("ok");
    // Released only after the child has ended, so the holder kept the event throughout.
    done.post();
    EXPECT_EQ(0, holder.wait());
    EXPECT_EQ(1, end.status) << end.err;
    EXPECT_TRUE(has(end, std::string("box MsgInstanceAlreadyExistForUser ") + kUser)) << end.err;
    EXPECT_FALSE(has(end, "login dialog")) << end.err;
    EXPECT_FALSE(settings::tools::HasUser(CString::fromUtf8(kUser)));
}

TEST_F(MainDialogLogon, OfTwoInstancesStartedTogetherOneGoesOn) {
    existingProfile(false);
    settings::shutdown();
    const fs::path release = tree / "release";
    // Each child waits for this file before reporting, so the winner still holds the user while
    // the loser checks.
    testsupport::ScopedEnv releaseEnv("BRIMVEL_LOGON_RELEASE", release.string());
    QProcess first;
    QProcess second;
    startChild(first);
    startChild(second);
    // The one that lost ends by itself; the other waits to be let go.
    QProcess* loser = nullptr;
    // True once the child has ended, waiting at most 5 ms.
    const auto ended = [](QProcess& child) {
        return child.state() == QProcess::NotRunning || child.waitForFinished(5);
    };
    // Polls up to 3000 times, about 15 s with full 5 ms waits.
    for (int i = 0; i < 3000 && !loser; ++i) {
        if (ended(first))
            loser = &first;
        else if (ended(second))
            loser = &second;
    }
    // The file is written even when no child ended, so the winner is never left waiting when the
    // assert fails.
    std::ofstream(release.string()).put('\n');
    ASSERT_NE(nullptr, loser) << "neither instance ended";
    QProcess& winner = loser == &first ? second : first;
    const ChildEnd lost = endOf(*loser);
    const ChildEnd won = endOf(winner);
    EXPECT_EQ(1, lost.status) << lost.err;
    EXPECT_TRUE(has(lost, std::string("box MsgInstanceAlreadyExistForUser ") + kUser)) << lost.err;
    EXPECT_EQ(kWentOn, won.status) << won.err;
    EXPECT_TRUE(has(won, "went on; claimed 1")) << won.err;
    bool created = false;
    // Settings start again, having been stopped for the children.
    EXPECT_TRUE(settings::initialize(created));
}

}  // namespace
