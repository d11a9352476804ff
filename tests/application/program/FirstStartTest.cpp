// The program's first start on a fresh account, in this process: the real
// start-up, services and main window on the offscreen platform, the first
// password, a backup of the documents onto the removable drive of the drive
// table, the restore page listing it, a restore after the originals were
// deleted, and the exit event ending the run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "application/ModalRun.h"
#include "application/dialogs/UserLoginDialog.h"
#include "application/mainwindow/MainDialog.h"
#include "application/pickers/ChooseVersionDialog.h"
#include "application/program/BrimvelApp.h"
#include "application/program/Program.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "operations/StorageInfoOperation.h"
#include "platform/mail/pst/OutlookHost.h"
#include "platform/process/Event.h"
#include "platform_gui/ui/Window.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using dialogs::CMainDialog;
using namespace std::chrono_literals;

constexpr char kPassword[] = "s3cret";
const std::string kNonLatinName = "Привет мир.txt";

// Pumps the UI thread until `done`, at most 60 s.
bool pumpUntil(const std::function<bool()>& done) {
    // Each pass runs pending events for at most 10 ms, so the 60 s deadline is checked often.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The condition is checked once more, so a condition met on the last pass still counts and the
    // result never just reflects the deadline.
    return done();
}

// Runs `start` and pumps until a run of `type` has reached the window.
void finish(CMainDialog& dialog, int type, const std::function<void()>& start) {
    // Resetting the last type first keeps a type left by an earlier run from ending the wait at
    // once.
    dialog.m_lastOperationType = -1;
    start();
    // EXPECT rather than ASSERT, so a timed-out wait is recorded and the caller's steps still go
    // on; the message names the awaited type.
    EXPECT_TRUE(pumpUntil([&] { return dialog.m_lastOperationType == type; })) << "type " << type;
}

// Full names of every row, in list order.
std::vector<CString> rows(const PrettyUI::CBackupItemsList& list) {
    std::vector<CString> all;
    for (int row = 0; row < list.GetItemCount(); ++row) all.push_back(list.GetItemFullName(row));
    return all;
}

// Whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// File names directly inside the folder, not recursive; a set, so the listing order does not
// matter.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// lstat does not follow a symbolic link; the result keeps the permission, setuid, setgid and
// sticky bits, and is 0 when lstat fails, so a missing path fails a mode check instead of
// aborting.
unsigned modeOf(const fs::path& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// With BRIMVEL_SCREENSHOT_DIR set (scripts/screenshots), the window is saved
// there as <name>.png.
void screenshot(HWND window, const char* name) {
    const char* folder = std::getenv("BRIMVEL_SCREENSHOT_DIR");
    if (!folder) return;
    QWidget* widget = platform::gui::windowWidget(window);
    // ASSERT in a void function only returns from it, so a missing widget fails the test without a
    // picture.
    ASSERT_NE(nullptr, widget);
    fs::create_directories(folder);
    // grab renders the widget as it stands now, offscreen platform included.
    EXPECT_TRUE(widget->grab().toImage().save(QString::fromUtf8(folder) + "/" + name + ".png"));
}

// What the process writes to its standard error while it lives goes to a
// file: the boxes answered without a user are told there.
class StderrToFile {
public:
    // The flush sends already buffered text to the old standard error; saved_ keeps a duplicate of
    // the old descriptor 2; after dup2 descriptor 2 refers to the 0600 file, truncated at each
    // start, and the extra descriptor is closed since 2 now holds it.
    explicit StderrToFile(const fs::path& file) {
        std::fflush(stderr);
        saved_ = dup(2);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    // Restores standard error if release was not called.
    ~StderrToFile() { release(); }
    // Calling release again does nothing, because saved_ is set back to -1.
    void release() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }

private:
    // -1 means nothing is redirected and nothing needs restoring.
    int saved_ = -1;
};

// Every folder the program may use is pointed by environment variables into one temporary tree, so
// each run sees a fresh account and its writes can be checked afterwards.
class FirstStartConcurrency : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"home/Documents", "usb", "system", "tmp", "program"})
            fs::create_directories(root_ / folder);
        // The runtime folder gets mode 0700, which an XDG runtime folder is expected to have.
        fs::create_directories(root_ / "runtime");
        fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        // C is the home folder, D a removable drive: the default target.
        std::ofstream(root_ / "drives") << "C\t" << home().string() << "\tfixed\tSYSTEM\t\t100000000\t50000000\n"
                                        << "D\t" << (root_ / "usb").string()
                                        << "\tremovable\tSTICK\tstick-1\t100000000\t50000000\n";
        // The script answers the backup and restore finished boxes with OK; the test later expects
        // exactly these two answers on standard error.
        std::ofstream(root_ / "script") << "MsgBackupFinished=OK\nMsgRestoreFinished=OK\n";
        // The program folder holds only these two copies, and the last check expects nothing else
        // there after the run.
        fs::copy_file(BRIMVEL_SOURCE_DICTIONARY, root_ / "program/brimvel.xml");
        fs::copy_file(BRIMVEL_EXTENSION, root_ / "program/libbrimext.so");
        // A file two folders deep, a zero-length file and a non-Latin name cover nesting, empty
        // content and name encoding in backup and restore.
        root_.write("home/Documents/nested/deeper/note.txt", "a note in a nested folder\n");
        root_.write("home/Documents/empty.txt");
        root_.write("home/Documents/" + kNonLatinName, "Здравствуй, мир\n");
    }
    // The static and shared state the run leaves behind is reset here, so the next run in this
    // process starts the same way.
    void TearDown() override {
        stopOperationThread();
        StorageInfoOperation::DropCached();
        platform::pst::OutlookHost::instance().shutdown();
        dialogs::g_appClosing.clearForNextRun();
        CMainDialog::ForgetFirstTickForNextRun();
        CMainDialog::ForgetFirstTargetCheckForNextRun();
    }

    fs::path home() const { return root_ / "home"; }
    fs::path documents() const { return home() / "Documents"; }

    // Runs the program as its main() does, after Qt's start.
    int runTheProgram() {
        application::AppEnvironment environment;
        environment.programFolder = CString::fromUtf8((root_ / "program").string());
        environment.makeMainWindow = dialogs::makeMainDialog;
        // Standard error goes to the file only while the program runs; boxesAnswered later reads
        // it.
        StderrToFile errors(root_ / "stderr");
        const int status = application::runApplication(std::move(environment), nullptr, false);
        // Released before reading, so the file is complete and anything written afterwards goes to
        // the real standard error again.
        errors.release();
        // The captured text is echoed, so it still appears in the test log.
        std::fputs(bytes(root_ / "stderr").c_str(), stderr);
        return status;
    }

    // The first-password dialog, once shown: the password twice and OK.
    void answerTheFirstPassword() {
        // Every 10 ms the timer looks for a shown dialog that has the password entry.
        QObject::connect(&loginPoll_, &QTimer::timeout, [this] {
            const HWND login = apptest::shownDialogWith(dialogs::CUserLoginDialog::IDC_PASSWORD);
            if (!login) return;
            // Stopped first, so the dialog is answered once.
            loginPoll_.stop();
            // A visible confirm entry marks the first-password form; the flag is checked after the
            // run.
            firstPasswordAsked_ = ::IsWindowVisible(::GetDlgItem(login, dialogs::CUserLoginDialog::IDC_CONFIRM)) != FALSE;
            for (const UINT entry : {dialogs::CUserLoginDialog::IDC_PASSWORD, dialogs::CUserLoginDialog::IDC_CONFIRM}) {
                const HWND box = ::GetDlgItem(login, static_cast<int>(entry));
                // The skinned entry holds its edit as its child.
                const HWND edit = ::GetWindow(box, GW_CHILD);
                ::SetWindowTextW(edit ? edit : box, CString::fromUtf8(kPassword));
            }
            screenshot(login, "first-start-password");
            ::SendMessageW(login, WM_COMMAND, IDOK, 0);
        });
        loginPoll_.start(10);
    }

    // Once the main window is up: `inside` in its loop, then the exit event.
    void onceTheWindowIsUp(std::function<void(CMainDialog&)> inside) {
        // The poll waits until the main dialog exists, is initialized and is visible.
        QObject::connect(&windowPoll_, &QTimer::timeout, [this, inside = std::move(inside)] {
            CMainDialog* dialog = dialogs::GetMainDialog();
            if (!dialog || !dialog->IsInitialized() || !dialog->IsWindowVisible()) return;
            // Stopped before inside runs, because inside pumps events and the timer would
            // otherwise fire again and re-enter.
            windowPoll_.stop();
            inside(*dialog);
            // If the event cannot be opened, ASSERT returns from the lambda without setting it,
            // and only the guard ends the run.
            HANDLE exit = OpenEventW(EVENT_MODIFY_STATE, FALSE, application::kExitEventName);
            ASSERT_NE(nullptr, exit);
            SetEvent(exit);
            CloseHandle(exit);
        });
        windowPoll_.start(10);
        // A fault must not hang the test: the window is ended after 3 minutes.
        guard_.setSingleShot(true);
        // The guard records a failure and ends the main dialog with IDCANCEL, so runApplication
        // returns.
        QObject::connect(&guard_, &QTimer::timeout, [] {
            ADD_FAILURE() << "the program did not end";
            if (CMainDialog* dialog = dialogs::GetMainDialog()) dialog->EndDialog(IDCANCEL);
        });
        // 180000 ms is 3 minutes; the three waits of up to 60 s in the test can by themselves use
        // all of it.
        guard_.start(180'000);
    }

    // The version chooser, should it come, is answered by a posted OK.
    void chooseTheOfferedVersion() {
        // Posted rather than sent, so the OK is handled by the chooser's own loop after this timer
        // returns; the poll keeps running for any later chooser.
        QObject::connect(&chooserPoll_, &QTimer::timeout, [] {
            if (const HWND chooser = apptest::shownDialogWith(dialogs::ChooseVersionDialog::IDC_VERSIONS))
                ::PostMessageW(chooser, WM_COMMAND, IDOK, 0);
        });
        chooserPoll_.start(10);
    }

    // The boxes answered without a user, as told on standard error.
    std::vector<std::string> boxesAnswered() const {
        // Only lines with the marker text count, in the order they were written.
        std::vector<std::string> boxes;
        std::ifstream in(root_ / "stderr");
        for (std::string line; std::getline(in, line);)
            if (line.find("message box answered") != std::string::npos) boxes.push_back(line);
        return boxes;
    }

    // root_ is declared first, so it exists before the ScopedEnv members below build paths from
    // it, and it is destroyed after they restore the environment.
    testsupport::TempTree root_;
    testsupport::ScopedEnv home_{"HOME", (root_ / "home").string()};
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (root_ / "home/.config").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (root_ / "home/.local/share").string()};
    testsupport::ScopedEnv cache_{"XDG_CACHE_HOME", (root_ / "home/.cache").string()};
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", (root_ / "home/.local/state").string()};
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (root_ / "runtime").string()};
    testsupport::ScopedEnv system_{"BRIMVEL_SYSTEM_CONFIG_DIR", (root_ / "system").string()};
    testsupport::ScopedEnv drives_{"BRIMVEL_DRIVES", (root_ / "drives").string()};
    testsupport::ScopedEnv script_{"BRIMVEL_MSGBOX_SCRIPT", (root_ / "script").string()};
    testsupport::ScopedEnv tmp_{"TMPDIR", (root_ / "tmp").string()};
    // Set for the whole run, like the box script above.
    testsupport::ScopedEnv nonInteractive_{"BRIMVEL_NONINTERACTIVE", "1"};
    QTimer loginPoll_;
    QTimer windowPoll_;
    QTimer chooserPoll_;
    QTimer guard_;
    // Written by the login poll, read after runTheProgram returns.
    bool firstPasswordAsked_ = false;
};

}  // namespace

TEST_F(FirstStartConcurrency, FirstPasswordThenTheDocumentsBackedUpListedAndRestored) {
    // The originals are read before the run so the restored files can be compared byte for byte.
    const std::string note = bytes(documents() / "nested/deeper/note.txt");
    const std::string nonLatin = bytes(documents() / kNonLatinName);
    std::vector<CString> backupRows;
    std::vector<CString> restoreRows;
    // Set inside the window callback and checked after the run, because an ASSERT inside the
    // callback only leaves the lambda.
    bool wizardShownAfterTheRun = false;
    bool storageWritten = false;

    // These timers fire inside the program's own event loop once runApplication starts it.
    answerTheFirstPassword();
    onceTheWindowIsUp([&](CMainDialog& dialog) {
        PrettyUI::CBackupItemsList& backupList = dialog.m_tabs.m_BackupTab.m_BackupList;
        backupRows = rows(backupList);
        // On a miss, ASSERT leaves the lambda without setting the exit event, so the guard ends
        // the run.
        const int documentsRow = backupList.FindItem(u"%USERPROFILE%", true);
        ASSERT_GE(documentsRow, 0);
        backupList.SetItemCheck(documentsRow, true);
        // A click on the start button starts the backup; the wait lasts until a backup run reaches
        // the window.
        finish(dialog, OperationBackup, [&] {
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMainDialog::IDC_START, BN_CLICKED), 0);
        });
        // The backup is expected in a storage folder on the removable drive D of the drive table.
        storageWritten = fs::is_directory(root_ / "usb/Brimvel.Storage");
        wizardShownAfterTheRun = dialog.m_btnWizard.IsWindowVisible() != FALSE;
        screenshot(dialog.GetSafeHwnd(), "first-start-backed-up");

        // Selecting the second tab loads the stored items, and the wait lasts until that listing
        // reaches the window.
        finish(dialog, OperationStoredItemsList, [&] { dialog.m_tabs.SelectTab(1); });
        PrettyUI::CBackupItemsList& restoreList = dialog.m_tabs.m_RestoreTab.m_RestoreList;
        restoreRows = rows(restoreList);
        ASSERT_EQ(1, restoreList.GetItemCount());
        screenshot(dialog.GetSafeHwnd(), "first-start-restore-page");

        // All three originals are deleted, so only the restore can bring them back.
        fs::remove_all(documents() / "nested");
        fs::remove(documents() / "empty.txt");
        fs::remove(documents() / kNonLatinName);
        restoreList.SetItemCheck(0, true);
        // Set up now, because the restore may ask which version to use.
        chooseTheOfferedVersion();
        finish(dialog, OperationRestore, [&] {
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMainDialog::IDC_START, BN_CLICKED), 0);
        });
    });
    // runApplication returns only after the exit event or the guard ends the main window; 0 is
    // expected.
    EXPECT_EQ(0, runTheProgram());

    EXPECT_TRUE(firstPasswordAsked_);
    EXPECT_NE(backupRows.end(), std::find(backupRows.begin(), backupRows.end(), CString(u"%USERPROFILE%")));
    EXPECT_NE(backupRows.end(), std::find(backupRows.begin(), backupRows.end(), CString(u"///FTC/")));
    EXPECT_TRUE(storageWritten);
    EXPECT_TRUE(wizardShownAfterTheRun);
    // The restore page lists exactly the one backed-up item.
    EXPECT_EQ(std::vector<CString>{u"%USERPROFILE%"}, restoreRows);
    // Contents equal byte for byte, the empty file comes back with size 0, and the non-Latin name
    // is found again.
    EXPECT_EQ(note, bytes(documents() / "nested/deeper/note.txt"));
    EXPECT_TRUE(fs::is_regular_file(documents() / "empty.txt"));
    EXPECT_EQ(0u, fs::file_size(documents() / "empty.txt"));
    EXPECT_EQ(nonLatin, bytes(documents() / kNonLatinName));

    const std::vector<std::string> boxes = boxesAnswered();
    // Exactly two boxes, the backup box first, then the restore box.
    ASSERT_EQ(2u, boxes.size());
    EXPECT_NE(std::string::npos, boxes[0].find("The backup has finished.")) << boxes[0];
    EXPECT_NE(std::string::npos, boxes[1].find("The restore has finished.")) << boxes[1];

    // The profiles are the user's alone.
    const fs::path profiles = home() / ".config/brimvel/profiles";
    // Profiles folder mode 0700, each entry 0600, and at least two entries.
    EXPECT_EQ(0700u, modeOf(profiles));
    int profileFiles = 0;
    for (const auto& entry : fs::directory_iterator(profiles)) {
        EXPECT_EQ(0600u, modeOf(entry.path())) << entry.path();
        ++profileFiles;
    }
    EXPECT_GE(profileFiles, 2);

    // Nothing was written beside the home, the drive and the runtime folder.
    EXPECT_EQ((std::set<std::string>{"drives", "home", "program", "runtime", "script", "stderr", "system", "tmp", "usb"}),
              namesIn(root_.root()));
    // The system and temporary folders stay empty.
    EXPECT_TRUE(fs::is_empty(root_ / "system"));
    EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
    EXPECT_EQ((std::set<std::string>{"brimvel.xml", "libbrimext.so"}), namesIn(root_ / "program"));
}
