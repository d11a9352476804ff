// The user login dialog: the first password at start-up, leaving it when
// that ends the program, log-on of a local user and of a user who only has a
// storage (made by the real backup on a drive of the fixture table), delete
// mode, the login password rows, and a user another instance holds.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>
#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "application/IdleMainDialogServices.h"
#include "application/MainWindowFixture.h"
#include "application/ModalRun.h"
#include "application/WizardDoubles.h"
#include "application/dialogs/UserLoginDialog.h"
#include "application/mainwindow/MainDialog.h"
#include "application/program/UserInstanceChecker.h"
#include "devices/DeviceFactory.h"
#include "devices/DeviceServices.h"
#include "filesystem/FileSystemItems.h"
#include "operations/BackupOperation.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "operations/StorageInfoOperation.h"
#include "operations/StorageServices.h"
#include "platform/errors/LastError.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/process/Authenticator.h"
#include "platform/process/Event.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "settings/ModesSupport.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsTools.h"
#include "shared/ApiErrorText.h"
#include "shared/UserAccounts.h"
#include "support/ChildProcess.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestAccounts.h"
#include "support/TestEnvironment.h"
#include "xml/LangDictionary.h"

namespace {

namespace keys = settings::keys;
namespace fs = std::filesystem;
using dialogs::CUserLoginDialog;

// The dialog's insides, for the tests.
class LoginProbe : public CUserLoginDialog {
public:
    using CUserLoginDialog::CUserLoginDialog;
    using CUserLoginDialog::GetAreaRect;
    using CUserLoginDialog::m_Confirm;
    using CUserLoginDialog::m_ConfirmLabel;
    using CUserLoginDialog::m_Hint;
    using CUserLoginDialog::m_Ok;
    using CUserLoginDialog::m_Password;
    using CUserLoginDialog::m_PasswordLabel;
    using CUserLoginDialog::m_strHint;
    using CUserLoginDialog::m_WindowsPassword;
    using CUserLoginDialog::m_WindowsPasswordLabel;
    using CUserLoginDialog::OnCaptionButton;

    // Fills the entries and presses OK.
    void submit(const char16_t* secret, const char16_t* confirmation = u"", const char16_t* windowsSecret = u"") {
        // Every entry is set on each call, with empty defaults, so nothing typed for an earlier
        // attempt carries into the next one.
        m_Password.m_Edit.SetWindowText(secret);
        m_Confirm.m_Edit.SetWindowText(confirmation);
        m_WindowsPassword.m_Edit.SetWindowText(windowsSecret);
        // OK goes straight to the dialog as WM_COMMAND, so its handler, with any box, profile
        // change or closing, has run by the time submit returns.
        SendMessage(WM_COMMAND, IDOK);
    }
};

using apptest::runModal;

CString textOf(const CWnd& window) {
    CString text;
    window.GetWindowText(text);
    return text;
}

bool shown(const CWnd& window) {
    // Read from the window's own WS_VISIBLE style bit rather than from any parent.
    return (window.GetStyle() & WS_VISIBLE) != 0;
}

CRect placeOf(CWnd& window) {
    CRect rect;
    window.GetWindowRect(&rect);
    return rect;
}

CString currentUser() {
    // The current user is the CurrentUser key of the common profile; the tests read it to see
    // which profile a log-on made current.
    return settings::get<CString>(keys::CurrentUser, settings::kCommonProfile);
}

// Settings over the fixture tables, the target drive E, the operation worker
// with the UI pumped by the program's dispatcher, boxes answered by script,
// and accounts and login passwords of the test's own.
class UserLogin : public SettingsFixture {
protected:
    // Gives XDG_RUNTIME_DIR a folder inside the test tree and clears the non-interactive variable
    // for the test's run.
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
        // The dispatcher is set before the operation thread starts, and TearDown stops the thread
        // before clearing the dispatcher.
        platform::setUiDispatcher(&dispatcher);
        startOperationThread();
        // winbob has the process's own user and group ids; other differs only by a user id one
        // higher, so its login password belongs to another account.
        accounts = std::make_shared<TestAccountSource>(std::vector<platform::Account>{
            {u"winbob", static_cast<uint32_t>(geteuid()), static_cast<uint32_t>(getegid()), home(), u"/bin/bash"},
            {u"other", static_cast<uint32_t>(geteuid()) + 1, static_cast<uint32_t>(getegid()), home(), u"/bin/bash"}});
        platform::setAccountSource(accounts);
        authenticator = std::make_shared<TestAuthenticator>();
        platform::setAuthenticator(authenticator);
        // Each test starts with alice as the storage user and, through addLocalUser, as the
        // current profile.
        SetStorageUserName(u"alice");
        addLocalUser(u"alice", u"alice-secret");
    }
    void TearDown() override {
        stopOperationThread();
        platform::setUiDispatcher(nullptr);
        // The cached storage information and the storage services are dropped as well, and the
        // storage user name goes back to the system user's.
        StorageInfoOperation::DropCached();
        setStorageServices(nullptr);
        platform::setAuthenticator(nullptr);
        platform::setAccountSource(nullptr);
        platform::setMessageBoxService(nullptr);
        SetStorageUserName(CSystem::GetCurrentUserName());
        SettingsFixture::TearDown();
    }

    // A user with a profile holding the password, saved, backing up to E;
    // the user's profile is the current one afterwards.
    void addLocalUser(const CString& name, const CString& secret) {
        addUser(name);
        settings::set<CString>(keys::Password, secret, name);
        settings::set<std::string>(keys::EncryptedMessage, settings::tools::kPasswordCheckText, name);
        settings::set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_DRIVE, name);
        settings::set<CString>(keys::DriveName, u"E", name);
        // ASSERT in a void helper returns from the helper only; the calling test goes on unless it
        // checks for a fatal failure.
        ASSERT_TRUE(settings::saveUserProfile(name));
    }

    // A storage of `name` on E made by the real backup under that password;
    // the user keeps no local profile, and alice is current again.
    void addStorageUser(const CString& name, const CString& secret) {
        // The local profile comes first so the backup runs with this user's settings and E as
        // target; the storage user name is switched so the storage is made under this name.
        addLocalUser(name, secret);
        tree.write("src/report.txt", "quarterly");
        SetStorageUserName(name);
        // The password of the run, as the main window passes the profile's.
        BackupOperation run(CreateTargetDevice(), name, {tree.at("src/report.txt")}, false, false, u"", secret,
                            nullptr);
        // A no-op wait, so any retry inside the backup does not pause the test.
        run.waitBeforeRetry = [](DWORD) {};
        run.execute();
        // Storage information gathered during the backup is dropped so the log-on reads the
        // storage afresh.
        StorageInfoOperation::DropCached();
        // The profile is then removed and alice loaded again; HasUser being false confirms that
        // only the storage on E is left of this user.
        ASSERT_TRUE(settings::removeUserProfile(name));
        ASSERT_TRUE(settings::loadUserProfile(u"alice", false));
        SetStorageUserName(u"alice");
        ASSERT_FALSE(settings::tools::HasUser(name));
    }

    // Each shown box gives its dictionary key or, when it has none, its text, so a box carrying a
    // raw error message still appears in the list.
    std::vector<CString> boxKeys() const {
        std::vector<CString> shownKeys;
        for (const auto& request : boxes.shown())
            shownKeys.push_back(request.key.IsEmpty() ? request.text : request.key);
        return shownKeys;
    }

    // alice stays current, as storage user and profile.
    void expectAliceStays() {
        // Both the common profile's current user and the storage user name must still be alice.
        EXPECT_EQ(currentUser(), u"alice");
        EXPECT_EQ(GetStorageUserName(), u"alice");
    }

    // Message boxes are answered by script and recorded; tests set a reply with answer() before
    // the box comes up.
    testsupport::ScriptedMessageBoxService boxes;
    platform::gui::QtUiDispatcher dispatcher;
    std::shared_ptr<TestAccountSource> accounts;
    // Kept as a shared pointer so a test can give an account its login password through
    // setPassword.
    std::shared_ptr<TestAuthenticator> authenticator;
};

TEST_F(UserLogin, TheFirstPasswordNeedsSixCharactersTwiceAndCreatesTheProfile) {
    LoginProbe dialog;
    // exitOnCancel with a user who has no profile gives the first-password form: the hint is the
    // first-login caption and the confirm row is shown.
    dialog.exitOnCancel = true;
    dialog.userName = u"carol";
    EXPECT_EQ(runModal(dialog,
                       [&] {
                           EXPECT_EQ(dialog.m_strHint,
                                     CUserLoginDialog::HintHtml(CLangDictionary::Translate(u"FirstLoginCaption")));
                           EXPECT_TRUE(shown(dialog.m_ConfirmLabel));
                           // The body's frame runs on beside the text, not cut off under it.
                           CRect hint;
                           dialog.m_Hint.GetWindowRect(&hint);
                           dialog.ScreenToClient(&hint);
                           // Area 1 shrunk by a pixel on each side must hold the whole hint: the
                           // intersection equals the hint rectangle only if the hint lies fully
                           // inside.
                           CRect inside = dialog.GetAreaRect(1);
                           inside.DeflateRect(1, 1);
                           EXPECT_EQ(hint & inside, hint)
                               << "hint " << hint.left << "," << hint.top << " " << hint.right << "," << hint.bottom;
                           // Five characters are refused with the EmptyPassword box and a mismatch
                           // with PasswordInvalidConfirmation; neither creates the profile, and
                           // only the third try, six matching characters, ends with IDOK.
                           dialog.submit(u"12345", u"12345");
                           dialog.submit(u"123456", u"123457");
                           EXPECT_FALSE(settings::tools::HasUser(u"carol"));
                           dialog.submit(u"123456", u"123456");
                       }),
              IDOK);
    EXPECT_EQ(boxKeys(), (std::vector<CString>{u"EmptyPassword", u"PasswordInvalidConfirmation"}));
    EXPECT_EQ(dialog.password, u"123456");
    EXPECT_EQ(dialog.userName, u"carol");
    // The accepted first password makes carol the storage user and the current profile and is
    // stored in her profile.
    EXPECT_EQ(GetStorageUserName(), u"carol");
    EXPECT_EQ(currentUser(), u"carol");
    EXPECT_TRUE(settings::tools::HasUser(u"carol"));
    EXPECT_EQ(settings::get<CString>(keys::Password, u"carol"), u"123456");
    EXPECT_TRUE(settings::tools::ValidPassword());
}

// The start-up dialog left one way, in a process of its own: the way comes
// in BRIMVEL_LOGIN_LEAVE_WAY, the folders from the test that starts it. It
// ends with 7 unless the dialog ended the process.
TEST(UserLoginChild, DISABLED_LeaveTheStartUpDialog) {
    // The way is 0 for the Cancel command, 1 for a caption button click at a point inside its
    // rectangle, and anything else for WM_CLOSE.
    const char* way = getenv("BRIMVEL_LOGIN_LEAVE_WAY");
    ASSERT_NE(way, nullptr);
    platform::gui::installDictionaryFonts();
    bool created = false;
    // Settings are initialised from the folders the parent's environment hands down, not from a
    // fixture.
    ASSERT_TRUE(settings::initialize(created));
    LoginProbe dialog;
    dialog.exitOnCancel = true;
    dialog.userName = u"dave";
    runModal(dialog, [&] {
        // A valid matching password is typed, so ending without a profile shows that leaving does
        // not save what was typed.
        dialog.m_Password.m_Edit.SetWindowText(u"123456");
        dialog.m_Confirm.m_Edit.SetWindowText(u"123456");
        switch (atoi(way)) {
            case 0: dialog.SendMessage(WM_COMMAND, IDCANCEL); break;
            case 1: dialog.OnCaptionButton(dialogs::CaptionButton{CRect(0, 0, 10, 10)}, 5, 5); break;
            default: dialog.SendMessage(WM_CLOSE); break;
        }
    });
    // _exit skips destructors and exit handlers; reaching it gives 7, while the parent expects 0,
    // so the dialog itself must have ended the process.
    _exit(7);
}

// Each way is run in a new process: a fork of this one would lack the
// threads Qt's painting waits for.
TEST_F(UserLogin, LeavingTheStartUpDialogEndsTheProcessWithNothingWritten) {
    // The three ways match the child's switch; each child re-runs this test binary filtered to the
    // disabled child test, which reads the way from the variable it inherits.
    for (const char* way : {"0", "1", "2"}) {
        SCOPED_TRACE(way);
        testsupport::ScopedEnv chosen("BRIMVEL_LOGIN_LEAVE_WAY", way);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=UserLoginChild.DISABLED_LeaveTheStartUpDialog",
                     "--gtest_also_run_disabled_tests"});
        // Twenty seconds for the child to show the dialog and end.
        ASSERT_TRUE(child.waitForFinished(20000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        // A crash gives a non-normal exit status, and the child's output is printed when its code
        // is not 0.
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
        // dave must not exist in the settings the parent sees after the child has ended.
        EXPECT_FALSE(settings::tools::HasUser(u"dave"));
    }
}

TEST_F(UserLogin, AWrongPasswordKeepsThePreviousUserAndEmptiesTheEntry) {
    addLocalUser(u"bob", u"bob-secret");
    // Loading alice after creating bob leaves alice current while the dialog asks for bob.
    ASSERT_TRUE(settings::loadUserProfile(u"alice", false));
    LoginProbe dialog;
    dialog.userName = u"bob";
    EXPECT_EQ(runModal(dialog,
                       [&] {
                           // For an existing user the hint is the dialog's title and no
                           // confirmation is asked.
                           EXPECT_EQ(dialog.m_strHint, CUserLoginDialog::HintHtml(dialog.titleText));
                           EXPECT_FALSE(shown(dialog.m_ConfirmLabel));
                           // The WrongPassword box is answered OK, which keeps the dialog open
                           // with the entry emptied, alice current, bob's stored password
                           // unchanged and no instance held for bob.
                           boxes.answer(IDOK);
                           dialog.submit(u"bob-wrong");
                           EXPECT_EQ(textOf(dialog.m_Password.m_Edit), u"");
                           expectAliceStays();
                           EXPECT_EQ(settings::get<CString>(keys::Password, u"bob"), u"bob-secret");
                           EXPECT_FALSE(UserInstanceChecker::isInstanceUser(u"bob"));
                           // The right password ends with IDOK, makes bob current and storage
                           // user, and registers the process as bob's instance.
                           dialog.submit(u"bob-secret");
                       }),
              IDOK);
    EXPECT_EQ(boxKeys(), std::vector<CString>{u"WrongPassword"});
    EXPECT_EQ(currentUser(), u"bob");
    EXPECT_EQ(GetStorageUserName(), u"bob");
    EXPECT_TRUE(UserInstanceChecker::isInstanceUser(u"bob"));
}

TEST_F(UserLogin, CancelOnAWrongPasswordLeavesTheDialog) {
    addLocalUser(u"bob", u"bob-secret");
    ASSERT_TRUE(settings::loadUserProfile(u"alice", false));
    LoginProbe dialog;
    dialog.userName = u"bob";
    // Answering Cancel to the WrongPassword box ends the dialog itself with IDCANCEL, leaving
    // alice current.
    boxes.answer(IDCANCEL);
    EXPECT_EQ(runModal(dialog, [&] { dialog.submit(u"bob-wrong"); }), IDCANCEL);
    expectAliceStays();
}

TEST_F(UserLogin, AStorageOnlyUserIsCheckedAgainstTheStorage) {
    // hank exists only as a storage on E, so the entered password can be checked against nothing
    // but that storage.
    addStorageUser(u"hank", u"hank-secret");
    LoginProbe dialog;
    dialog.userName = u"hank";
    EXPECT_EQ(runModal(dialog,
                       [&] {
                           boxes.answer(IDOK);
                           // A wrong password gives WrongPassword and creates no profile; the
                           // right one creates hank's profile and makes it current with a valid
                           // password.
                           dialog.submit(u"hank-wrong");
                           expectAliceStays();
                           EXPECT_FALSE(settings::tools::HasUser(u"hank"));
                           dialog.submit(u"hank-secret");
                       }),
              IDOK);
    EXPECT_EQ(boxKeys(), std::vector<CString>{u"WrongPassword"});
    EXPECT_TRUE(settings::tools::HasUser(u"hank"));
    EXPECT_EQ(currentUser(), u"hank");
    EXPECT_EQ(GetStorageUserName(), u"hank");
    EXPECT_TRUE(settings::tools::ValidPassword());
}

TEST_F(UserLogin, ATargetWithoutTheUsersStorageAcceptsAndCreatesTheProfile) {
    LoginProbe dialog;
    dialog.userName = u"erin";
    // erin has neither a profile nor a storage on E, so any password is taken without a box and
    // stored in her new profile.
    EXPECT_EQ(runModal(dialog, [&] { dialog.submit(u"anything"); }), IDOK);
    EXPECT_TRUE(boxKeys().empty());
    EXPECT_TRUE(settings::tools::HasUser(u"erin"));
    EXPECT_EQ(settings::get<CString>(keys::Password, u"erin"), u"anything");
}

TEST_F(UserLogin, AnUnreadableStorageRefusesWithItsError) {
    addStorageUser(u"bob", u"bob-secret");
    // Every index file of the storage on the drive's folder.
    int damaged = 0;
    // Every file whose parent folder is named index under the drive's folder is overwritten; at
    // least one must exist, so the storage was really damaged.
    for (const auto& entry : fs::recursive_directory_iterator(tree / "mnt/usb")) {
        if (entry.path().parent_path().filename() != "index") continue;
        std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << "not an index";
        ++damaged;
    }
    ASSERT_GT(damaged, 0);
    // The tree's cache folder goes too, so nothing read earlier from the intact storage is left
    // there.
    fs::remove_all(tree / "cache");
    LoginProbe dialog;
    dialog.userName = u"bob";
    EXPECT_EQ(runModal(dialog,
                       [&] {
                           // Even the right password is refused; the dialog stays open and is left
                           // with Cancel.
                           dialog.submit(u"bob-secret");
                           expectAliceStays();
                           dialog.SendMessage(WM_COMMAND, IDCANCEL);
                       }),
              IDCANCEL);
    const auto shownBoxes = boxes.shown();
    ASSERT_EQ(shownBoxes.size(), 1u);
    // Exactly one box, with no key but with a text: the storage's error is shown as it comes, not
    // as a dictionary entry.
    EXPECT_TRUE(shownBoxes[0].key.IsEmpty());
    EXPECT_FALSE(shownBoxes[0].text.IsEmpty());
    EXPECT_FALSE(settings::tools::HasUser(u"bob"));
}

TEST_F(UserLogin, DeleteModeCaptionsOkAndRegistersNoInstance) {
    addLocalUser(u"frank", u"frank-secret");
    ASSERT_TRUE(settings::loadUserProfile(u"alice", false));
    LoginProbe dialog;
    dialog.userName = u"frank";
    // The user is fixed, delete mode is on, and the title and OK caption are set to the deletion
    // texts before the dialog is shown.
    dialog.userSelectable = false;
    dialog.deleteMode = true;
    dialog.titleText = CLangDictionary::Translate(u"MsgDeleteUserConfirmation");
    dialog.okCaption = CLangDictionary::Translate(u"MsgDeleteButtonCaption");
    EXPECT_EQ(runModal(dialog,
                       [&] {
                           EXPECT_EQ(textOf(dialog.m_Ok), CLangDictionary::Translate(u"MsgDeleteButtonCaption"));
                           EXPECT_EQ(dialog.m_strHint, CUserLoginDialog::HintHtml(dialog.titleText));
                           // The right password closes with IDOK and copies the password out, but
                           // in delete mode no instance is registered for frank.
                           dialog.submit(u"frank-secret");
                       }),
              IDOK);
    EXPECT_EQ(dialog.password, u"frank-secret");
    EXPECT_FALSE(UserInstanceChecker::isInstanceUser(u"frank"));
}

// The way the user accounts page asks: the dialog is found through the
// password entry, which has the focus once it is up.
TEST_F(UserLogin, ShowingTheDialogForADeletionCopiesThePasswordOut) {
    addLocalUser(u"judy", u"judy-secret");
    ASSERT_TRUE(settings::loadUserProfile(u"alice", false));
    CString okText;
    // Queued, so the lambda runs only once ShowUserLoginDialog has entered its modal loop;
    // processEvents then lets the dialog finish coming up.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&okText] {
            QCoreApplication::processEvents();
            const HWND entry = ::GetFocus();
            // The focused entry sits inside the password control, whose parent is the dialog, so
            // two GetParent steps reach it.
            const HWND dialog = entry ? ::GetParent(::GetParent(entry)) : nullptr;
            if (!dialog) {
                // Without a focused entry the failure is recorded and every top-level window
                // closed, so the blocking call below still returns.
                ADD_FAILURE() << "no entry has the focus";
                for (QWidget* window : QApplication::topLevelWidgets()) window->close();
                return;
            }
            char16_t text[64] = {};
            ::GetWindowTextW(::GetDlgItem(dialog, IDOK), text, 64);
            okText = text;
            ::SetWindowTextW(entry, u"judy-secret");
            ::SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        },
        Qt::QueuedConnection);
    CString password;
    CString loginPassword = u"untouched";
    // loginPassword starts non-empty so the test sees it written: it must come back empty.
    EXPECT_TRUE(dialogs::ShowUserLoginDialog(u"judy", &password, true, true, &loginPassword));
    EXPECT_EQ(okText, CLangDictionary::Translate(u"MsgDeleteButtonCaption"));
    EXPECT_EQ(password, u"judy-secret");
    EXPECT_EQ(loginPassword, u"");
    EXPECT_FALSE(UserInstanceChecker::isInstanceUser(u"judy"));
}

TEST_F(UserLogin, TheLoginPasswordRowFollowsTheModeAndTheAccount) {
    // Per case: whether the login-password row is shown, and how far the password entry and the
    // confirm label sit from their places in a dialog without the mode.
    struct Case {
        const char* name;
        bool mode;
        CString user;
        bool rowShown;
        int passwordShift;
        int confirmShift;
    } cases[] = {
        {"mode off", false, u"alice", false, 0, 0},
        {"the process's own account", true, CSystem::GetCurrentUserName(), false, -8, -16},
        {"another account", true, u"winbob", true, -8, -16},
        {"no user preset", true, u"", true, -8, -16},
    };
    CRect plainPassword;
    CRect plainConfirm;
    {
        // The plain dialog, mode off for alice, gives the positions every case is measured
        // against.
        LoginProbe plain;
        plain.exitOnCancel = true;
        plain.userName = u"alice";
        runModal(plain, [&] {
            plainPassword = placeOf(plain.m_Password);
            plainConfirm = placeOf(plain.m_ConfirmLabel);
            plain.EndDialog(IDCANCEL);
        });
    }
    // With the mode on, the entry moves up 8 and the confirm label 16 in every case, even for the
    // process's own account where the row stays hidden; with the mode off nothing moves.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginProbe dialog;
        dialog.exitOnCancel = true;
        dialog.userName = c.user;
        dialog.windowsPasswordMode = c.mode;
        runModal(dialog, [&] {
            EXPECT_EQ(shown(dialog.m_WindowsPasswordLabel), c.rowShown);
            EXPECT_EQ(shown(dialog.m_WindowsPassword), c.rowShown);
            EXPECT_EQ(placeOf(dialog.m_Password).top - plainPassword.top, c.passwordShift);
            EXPECT_EQ(placeOf(dialog.m_ConfirmLabel).top - plainConfirm.top, c.confirmShift);
            dialog.EndDialog(IDCANCEL);
        });
    }
}

TEST_F(UserLogin, ARefusedLoginPasswordKeepsTheDialogOpenWithNothingRegistered) {
    addLocalUser(u"winbob", u"bob-secret");
    ASSERT_TRUE(settings::loadUserProfile(u"alice", false));
    // The test authenticator now knows login-secret as winbob's login password.
    authenticator->setPassword(u"winbob", u"login-secret");
    CString password;
    CString loginPassword;
    LoginProbe dialog;
    dialog.userName = u"winbob";
    dialog.userSelectable = false;
    dialog.windowsPasswordMode = true;
    EXPECT_EQ(runModal(dialog,
                       [&] {
                           boxes.answer(IDOK);
                           // A wrong login password gives WrongWindowsPassword and empties the
                           // login entry, an empty one gives MsgEmptyWindowsPasswordIssue; both
                           // leave alice current with no instance taken, and only the right one
                           // ends with IDOK.
                           dialog.submit(u"bob-secret", u"", u"login-wrong");
                           expectAliceStays();
                           EXPECT_FALSE(UserInstanceChecker::isInstanceUser(u"winbob"));
                           EXPECT_EQ(textOf(dialog.m_WindowsPassword.m_Edit), u"");
                           boxes.answer(IDOK);
                           dialog.submit(u"bob-secret", u"", u"");
                           expectAliceStays();
                           dialog.submit(u"bob-secret", u"", u"login-secret");
                       }),
              IDOK);
    EXPECT_EQ(boxKeys(), (std::vector<CString>{u"WrongWindowsPassword", u"MsgEmptyWindowsPasswordIssue"}));
    EXPECT_EQ(dialog.windowsPassword, u"login-secret");
    EXPECT_EQ(GetStorageUserName(), u"winbob");
    EXPECT_TRUE(UserInstanceChecker::isInstanceUser(u"winbob"));
}

TEST_F(UserLogin, AnotherAccountsLoginPasswordCannotBeCheckedWithoutRoot) {
    // Skipped under root, where the check for another account could succeed.
    if (geteuid() == 0) GTEST_SKIP() << "root may check every account's password";
    addLocalUser(u"other", u"other-secret");
    ASSERT_TRUE(settings::loadUserProfile(u"alice", false));
    LoginProbe dialog;
    dialog.userName = u"other";
    dialog.windowsPasswordMode = true;
    EXPECT_EQ(runModal(dialog,
                       [&] {
                           // other's user id is not the process's, so the check fails and the one
                           // box shows the text for ERROR_PRIVILEGE_NOT_HELD; the dialog stays
                           // open and is cancelled.
                           dialog.submit(u"other-secret", u"", u"login-secret");
                           expectAliceStays();
                           dialog.SendMessage(WM_COMMAND, IDCANCEL);
                       }),
              IDCANCEL);
    const auto shownBoxes = boxes.shown();
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].text, getApiErrorText(ERROR_PRIVILEGE_NOT_HELD));
    EXPECT_FALSE(UserInstanceChecker::isInstanceUser(u"other"));
}

TEST_F(UserLogin, AUserAnotherProcessHoldsIsRefused) {
    addLocalUser(u"gina", u"gina-secret");
    ASSERT_TRUE(settings::loadUserProfile(u"alice", false));
    const CString name = UserInstanceChecker::makeEventName(u"gina");
    testsupport::ProcessSignal ready;
    testsupport::ProcessSignal done;
    // The child creates the instance event for gina's name, auto-reset and signalled, reports
    // ready, then holds it until done is posted or ten seconds pass; it exits 1 if the event could
    // not be made.
    testsupport::BackgroundChild holder([&] {
        HANDLE event = CreateEventW(nullptr, FALSE, TRUE, name);
        ready.post();
        done.wait(10'000);
        return event ? 0 : 1;
    });
    ASSERT_TRUE(ready.wait(10'000));
    LoginProbe dialog;
    dialog.userName = u"gina";
    EXPECT_EQ(runModal(dialog,
                       [&] {
                           // With the event held by another process, the right password is refused
                           // with MsgInstanceAlreadyExistForUser naming gina, and alice stays.
                           dialog.submit(u"gina-secret");
                           expectAliceStays();
                           dialog.SendMessage(WM_COMMAND, IDCANCEL);
                       }),
              IDCANCEL);
    // Posted only after the dialog has closed, so the event is held for the whole log-on.
    done.post();
    EXPECT_EQ(holder.wait(), 0);
    const auto shownBoxes = boxes.shown();
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].key, u"MsgInstanceAlreadyExistForUser");
    EXPECT_EQ(shownBoxes[0].argument, u"gina");
}

// The engine's queue under a main window.
class QueueServices : public apptest::IdleMainDialogServices {
public:
    // Each call goes to the engine's own queue functions, so the main window below drives the
    // operation thread the fixture started.
    bool nonScanOperationPending() override { return ::nonScanOperationPending(); }
    bool isOperationRunning() override { return ::isOperationRunning(); }
    void abortCurrentOperation(bool wait) override { ::abortCurrentOperation(wait); }
    void waitOperationsDone() override { ::waitOperationsDone(); }
    CString popOperationError() override { return ::popOperationError(); }
    void dropCachedStorageInfo() override { StorageInfoOperation::DropCached(); }
};

// A password changed in the wizard is the one the next backup and the
// log-on take, whether the storage is re-encrypted under it (Yes) or only
// its password record is written anew (No); an earlier one logs on no more.
TEST_F(UserLogin, AfterWizardPasswordChangesOnlyTheNewestPasswordLogsOnAndBacksUp) {
    addLocalUser(u"bob", u"bob-secret");
    SetStorageUserName(u"bob");
    // Encryption on and verification off for bob, with one file on the backup list, so each wizard
    // run ends in an encrypted backup.
    settings::set<bool>(keys::UseEncryption, true, u"bob");
    settings::set<bool>(keys::VerifyAlways, false, u"bob");
    tree.write("src/report.txt", "quarterly");
    settings::tools::SaveBackupList({{tree.at("src/report.txt"), true, 0}});
    QueueServices services;
    const struct {
        const char16_t* password;
        int reencrypt;
    } changes[] = {{u"bob-second", MSG_RESULT_FIRST}, {u"bob-third", MSG_RESULT_SECOND}};
    {
        dialogs::CMainDialog dialog(nullptr, &services);
        apptest::runMainWindow(
            dialog,
            [&] {
                apptest::backUp(dialog, {tree.at("src/report.txt")});
                for (const auto& change : changes) {
                    SCOPED_TRACE(CString(change.password).toUtf8());
                    // The scripted wizard changes only the password; the re-encrypt prompt gets
                    // the first result (Yes) for the second password and the second (No) for the
                    // third.
                    apptest::ScriptedWizardRunner wizard(1);
                    wizard.edit = [&](Wizard::WizardData& data) { data.password = change.password; };
                    const size_t shownBefore = boxes.shown().size();
                    boxes.answer(change.reencrypt);
                    dialog.m_runTrigger = 1;
                    // RunWizard is called through finish with OperationBackup, so the checks below
                    // come after the backup it leads to.
                    apptest::finish(dialog, OperationBackup, [&] { dialog.RunWizard(); });
                    // Asked once; the runs end without an error box.
                    const std::vector<platform::MessageBoxRequest> shown = boxes.shown();
                    // The first box after the wizard must be the re-encrypt prompt; later ones
                    // must neither ask again nor be an error box with only OK, judged on the low
                    // bits of their style.
                    ASSERT_GT(shown.size(), shownBefore);
                    EXPECT_EQ(shown[shownBefore].key, u"MsgReencryptDataPrompt");
                    for (size_t i = shownBefore + 1; i < shown.size(); ++i) {
                        EXPECT_NE(shown[i].key, u"MsgReencryptDataPrompt");
                        EXPECT_NE(shown[i].style & 0xFFFu, MSG_BUTTONS_OK | MSG_ICON_ERROR) << shown[i].text.toUtf8();
                    }
                }
            },
            std::chrono::seconds(60));
    }
    // bob's profile is saved with the last password before alice becomes current again.
    ASSERT_TRUE(settings::saveUserProfile(u"bob"));
    ASSERT_TRUE(settings::loadUserProfile(u"alice", false));
    SetStorageUserName(u"alice");
    LoginProbe dialog;
    dialog.userName = u"bob";
    EXPECT_EQ(runModal(dialog,
                       [&] {
                           // Both earlier passwords are refused with WrongPassword and alice
                           // stays; only the third logs on.
                           for (const char16_t* old : {u"bob-secret", u"bob-second"}) {
                               boxes.answer(IDOK);
                               dialog.submit(old);
                               expectAliceStays();
                           }
                           dialog.submit(u"bob-third");
                       }),
              IDOK);
    EXPECT_EQ(currentUser(), u"bob");
    const std::vector<CString> keys = boxKeys();
    // Only the last two keys are compared, since the wizard runs may have shown other boxes before
    // them.
    EXPECT_EQ(std::vector<CString>(keys.end() - 2, keys.end()),
              (std::vector<CString>{u"WrongPassword", u"WrongPassword"}));
}

}  // namespace
