// The FTP connection test against the local test server: each check's
// failure, the success, the commands it sends, and every way the dialog can
// end while its worker still runs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "application/dialogs/FtpTestDialog.h"
#include "devices/FtpTestServer.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

namespace fs = std::filesystem;
using dialogs::CFtpTestDialog;

// The dialog with its caption button in reach, noting the bar positions
// that reach it.
class FtpTestDialog : public CFtpTestDialog {
public:
    using CFtpTestDialog::OnCaptionButton;
    // Each WM_TEST_POSITION wParam is kept in arrival order; the bar test reads only the first
    // three, because later reports may follow.
    std::vector<WPARAM> positions;

protected:
    // The position is noted before the message is forwarded, so the real dialog still handles
    // every message, including the ones recorded here.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == WM_TEST_POSITION) positions.push_back(wParam);
        return CFtpTestDialog::OnWndMsg(message, wParam, lParam, result);
    }
};

// 5 March 2024, 14:07:09 local time.
std::tm fixedTime() {
    // Value-initialised, so every field not set below is zero. tm_year counts from 1900 and tm_mon
    // from zero; the directory names checked in the first test show both offsets added back.
    std::tm time{};
    time.tm_year = 124;
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = 14;
    time.tm_min = 7;
    time.tm_sec = 9;
    return time;
}

// True once `done` holds, checked every 10 ms for at most 20 s.
template <class Condition>
bool eventually(Condition done) {
    // A steady clock keeps the deadline unaffected by changes to the wall clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        // This returns false instead of failing, so each caller decides whether a timeout matters.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class FtpTestDialogTest : public ::testing::Test {
protected:
    // One server serves the whole suite, and its command log only grows; each test reads just its
    // own part of it through logStart.
    static void SetUpTestSuite() { server = new devtest::FtpTestServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // The dispatcher and box service are installed before any dialog exists, so every box a test
    // causes reaches the scripted service.
    void SetUp() override {
        platform::setUiDispatcher(&dispatcher);
        platform::setMessageBoxService(&boxes);
        logStart = server->commandLog().size();
    }
    void TearDown() override {
        // The global pointers are cleared here because the dispatcher and box service are members,
        // and they are destroyed after TearDown.
        platform::setMessageBoxService(nullptr);
        platform::setUiDispatcher(nullptr);
    }

    // The user's own folder below the login folder unless another is given.
    static FTPConnectionSettings settings(const char* user, std::string folder = {}) {
        // For example, user "nomkdir" gets "/nomkdir/". substr(1) drops the leading slash, because
        // std::filesystem's operator/ with an absolute right side would replace the server root
        // instead of joining onto it.
        if (folder.empty()) folder = "/" + std::string(user) + "/";
        fs::create_directories(server->root() / folder.substr(1));
        FTPConnectionSettings result;
        result.server = u"ftp://127.0.0.1";
        result.path = CString::fromUtf8(folder);
        result.user = CString::fromUtf8(user);
        // Only "anna" gets a password holding ':' and '@', characters that separate fields in a
        // URL's user part.
        result.password = std::string(user) == "anna" ? u"p:w@x" : u"pw";
        result.port = server->port();
        return result;
    }

    // RunTest that a fault cannot hang: after 30 seconds the dialog ends.
    static int run(CFtpTestDialog& dialog, FTPConnectionSettings given) {
        // The guard ends the dialog with -2, a code distinct from IDCANCEL, so a hang makes the
        // callers' EXPECT_EQ(IDCANCEL, ...) fail instead of blocking the run.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&dialog] { dialog.EndDialog(-2); });
        guard.start(30000);
        // The fixed clock makes the test directory name predictable, so the MKD and RMD commands
        // can be matched exactly.
        dialog.localTime = fixedTime;
        return dialog.RunTest(std::move(given));
    }

    // The commands the server received during this test.
    std::string commands() const { return server->commandLog().substr(logStart); }

    // The box texts are collected in the order shown, so a test can compare the whole sequence at
    // once.
    std::vector<CString> boxTexts() const {
        std::vector<CString> texts;
        for (const platform::MessageBoxRequest& request : boxes.shown()) texts.push_back(request.text);
        return texts;
    }

    static inline devtest::FtpTestServer* server = nullptr;
    platform::gui::QtUiDispatcher dispatcher;
    // The boxes go to the scripted service, which notes them.
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScriptedMessageBoxService boxes;
    testsupport::TestToolkitHost host;
    size_t logStart = 0;
};

// A successful run also returns IDCANCEL. With folder "/backup/", paths in commands are relative
// to the login folder, with no leading slash.
TEST_F(FtpTestDialogTest, AllChecksPassAndLeaveNothingBehind) {
    FtpTestDialog dialog;
    EXPECT_EQ(IDCANCEL, run(dialog, settings("anna", "/backup/")));
    ASSERT_EQ(1u, boxes.shown().size());
    EXPECT_EQ(u"FtpTestFinish", boxes.shown()[0].key);
    // OK with the success icon, over the (hidden) dialog.
    EXPECT_EQ(0x401u, boxes.shown()[0].style);
    EXPECT_NE(nullptr, boxes.shown()[0].owner);
    EXPECT_FALSE(dialog.IsWorkerRunning());
    // An empty folder shows that the uploaded file and both test directories were removed again.
    EXPECT_TRUE(fs::is_empty(server->root() / "backup"));
    const std::string log = commands();
    EXPECT_NE(std::string::npos, log.find("DELE backup/test_file.txt\n")) << log;
    EXPECT_NE(std::string::npos, log.find("MKD testdir_2024_03_05_14_07_09\n")) << log;
    EXPECT_NE(std::string::npos, log.find("MKD testdir_2024_03_05_14_07_09_subdir\n")) << log;
    EXPECT_NE(std::string::npos, log.find("RMD testdir_2024_03_05_14_07_09\n")) << log;
}

// With folder "/", the file is named bare, as "test_file.txt", with no folder prefix and no slash.
TEST_F(FtpTestDialogTest, TheLoginFolderItselfIsNamedByNoPath) {
    FtpTestDialog dialog;
    run(dialog, settings("anna", "/"));
    EXPECT_NE(std::string::npos, commands().find("DELE test_file.txt\n")) << commands();
    EXPECT_EQ((std::vector<CString>{CLangDictionary::Translate(u"FtpTestFinish")}), boxTexts());
    EXPECT_FALSE(fs::exists(server->root() / "test_file.txt"));
}

// The boxes are not reset between cases, so `seen` carries the running count and each case must
// add exactly one box.
TEST_F(FtpTestDialogTest, EachFailedCheckShowsItsText) {
    const struct {
        const char* user;
        const char16_t* key;
    } cases[] = {
        {"reader", u"CantUploadTestFile"},        {"other", u"CantDownloadTestFile"},
        {"nothing", u"CantDownloadTestFile"},     {"nodelete", u"CantDeleteFile"},
        {"nomkdir", u"FTPTestCantCreateSubdirs"}, {"nolist", u"FTPTestCantListSubdir"},
        {"normdir", u"FTPTestCantDeleteSubdirs"},
    };
    size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        FtpTestDialog dialog;
        EXPECT_EQ(IDCANCEL, run(dialog, settings(c.user)));
        const auto shown = boxes.shown();
        ASSERT_EQ(seen + 1, shown.size());
        EXPECT_EQ(CLangDictionary::Translate(c.key), shown.back().text);
        // The text itself, OK with the error icon, no owner.
        EXPECT_EQ(u"", shown.back().key);
        EXPECT_EQ(0x101u, shown.back().style);
        EXPECT_EQ(nullptr, shown.back().owner);
        seen = shown.size();
        EXPECT_FALSE(dialog.IsWorkerRunning());
    }
}

// The first check meets the refused certificate: the headline says that
// the server's certificate could not be verified, not that the folder or
// the rights are wrong, and libcurl's reason follows. Nothing of the login
// was sent.
TEST_F(FtpTestDialogTest, AnUntrustedCertificateIsNamedBeforeAnyLogin) {
    // This is a second server with its own port. settings() still creates the folder under the
    // suite server's root, and only the port is redirected.
    devtest::FtpTestServer untrusted(devtest::FtpTestServer::Tls::SelfSigned);
    FTPConnectionSettings given = settings("anna");
    given.port = untrusted.port();
    FtpTestDialog dialog;
    EXPECT_EQ(IDCANCEL, run(dialog, given));
    EXPECT_EQ((std::vector<CString>{CLangDictionary::Translate(u"MsgFtpCertificateNotVerified") +
                                    u" ( SSL certificate problem: self-signed certificate )"}),
              boxTexts());
    // The log holds only AUTH TLS, so USER and PASS were never sent.
    EXPECT_EQ("AUTH TLS\n", untrusted.commandLog());
}

TEST_F(FtpTestDialogTest, CancelBeforeTheFirstCheckConnectsToNothing) {
    FtpTestDialog dialog;
    // The hook posts the cancel and then waits up to 20 s until the dialog reports that it has
    // seen the request.
    dialog.onWorkerStart = [&dialog] {
        ::PostMessageW(dialog.GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
        eventually([&] { return dialog.IsCancelRequested(); });
    };
    EXPECT_EQ(IDCANCEL, run(dialog, settings("anna")));
    EXPECT_TRUE(boxes.shown().empty());
    // An empty log means the suite server received no command at all.
    EXPECT_EQ("", commands());
}

// Reports from the bar's thread reach the bar as a share of 100, in order.
TEST_F(FtpTestDialogTest, BarShowsTheShareOfTheTotalAndZeroForNoTotal) {
    FtpTestDialog dialog;
    dialog.onWorkerStart = [&dialog] {
        // The reports go through the events interface the dialog implements, as the worker's
        // would.
        IBackupHandlerEvents& events = dialog;
        // Tracing the shares: 30 of 60 gives 50, 2 of 3 truncates to 66, and 5 of 0 gives 0
        // instead of dividing by zero.
        events.onProgress(CString(), 30, 60);
        events.onProgress(CString(), 2, 3);
        events.onProgress(CString(), 5, 0);
        ::PostMessageW(dialog.GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
        eventually([&] { return dialog.IsCancelRequested(); });
    };
    run(dialog, settings("anna"));
    ASSERT_LE(3u, dialog.positions.size());
    EXPECT_EQ((std::vector<WPARAM>{50, 66, 0}),
              std::vector<WPARAM>(dialog.positions.begin(), dialog.positions.begin() + 3));
}

TEST_F(FtpTestDialogTest, StandardExceptionEndsWithTheFallbackText) {
    FtpTestDialog dialog;
    FTPConnectionSettings given = settings("anna");
    // The guard is built here instead of calling run(), because run() would overwrite the throwing
    // clock with fixedTime.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&dialog] { dialog.EndDialog(-2); });
    guard.start(30000);
    // The clock throws a std::exception, which must end the dialog with the fallback text and not
    // with a check's message.
    dialog.localTime = []() -> std::tm { throw std::runtime_error("no clock"); };
    EXPECT_EQ(IDCANCEL, dialog.RunTest(given));
    EXPECT_EQ((std::vector<CString>{u"An unknown error occured"}), boxTexts());
}

// While the server holds the upload, every ending stops the transfer and
// waits for the worker before the dialog goes; nothing is shown.
TEST_F(FtpTestDialogTest, EveryEndingDuringAStalledTransferWaitsForTheWorker) {
    const struct {
        const char* name;
        std::function<void(FtpTestDialog&, testsupport::TestToolkitHost&)> end;
    } endings[] = {
        {"cancel button",
         [](FtpTestDialog& d, auto&) {
             // PostMessage queues the command for the dialog's own thread, because `ender` is a
             // different thread.
             d.PostMessage(WM_COMMAND, MAKEWPARAM(CFtpTestDialog::IDC_CANCEL_BUTTON, BN_CLICKED), 0);
         }},
        {"escape", [](FtpTestDialog& d, auto&) { d.PostMessage(WM_COMMAND, IDCANCEL, 0); }},
        {"enter", [](FtpTestDialog& d, auto&) { d.PostMessage(WM_COMMAND, IDOK, 0); }},
        {"close", [](FtpTestDialog& d, auto&) { d.PostMessage(WM_CLOSE, 0, 0); }},
        {"caption close box",
         [](FtpTestDialog& d, auto&) {
             // OnCaptionButton is a direct call, not a message, so the lambda is queued onto the
             // application's thread through the application object.
             QMetaObject::invokeMethod(QCoreApplication::instance(),
                                       [&d] { d.OnCaptionButton(dialogs::CaptionButton{}, 0, 0); });
         }},
        {"exit event",
         [](FtpTestDialog& d, testsupport::TestToolkitHost& host) {
             QMetaObject::invokeMethod(QCoreApplication::instance(), [&d, &host] {
                 // The flag is set before the poll timer's tick is sent, so that tick sees the
                 // exit.
                 host.exitSignalled = true;
                 d.SendMessage(WM_TIMER, dialogs::CSkinDialog::TIMER_EXIT_POLL, 0);
             });
         }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        // The flag is reset for each ending, so an exit from one ending cannot end the next dialog
        // early.
        host.exitSignalled = false;
        // The STOR search starts at this offset, so an upload from an earlier ending is not
        // mistaken for this one.
        const size_t before = server->commandLog().size();
        FtpTestDialog dialog;
        // `ender` acts only once STOR appears, while the transfer is underway. If STOR never
        // appears it does nothing, and the guard's -2 fails the expectation.
        std::thread ender([&] {
            if (eventually([&] { return server->commandLog().find("STOR", before) != std::string::npos; }))
                ending.end(dialog, host);
        });
        EXPECT_EQ(IDCANCEL, run(dialog, settings("stall0")));
        // The join comes before `dialog` leaves scope, because `ender` holds a reference to it.
        ender.join();
        EXPECT_FALSE(dialog.IsWorkerRunning());
        EXPECT_TRUE(dialog.IsCancelRequested());
    }
    // Checked once after all six endings, since the boxes accumulate across them.
    EXPECT_TRUE(boxes.shown().empty());
}

}  // namespace
