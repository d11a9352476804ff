// The update download dialog against the local HTTPS server: a body without
// a length, the bar and texts following a known one, headers that do not
// count, every way to cancel, the failures, redirects, and installing; after each run
// no partial file is left, neither under the target's name nor in the
// private temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "application/HttpsTestServer.h"
#include "application/ModalRun.h"
#include "application/update/UpdateConnection.h"
#include "application/update/UpdateDownloadDlg.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "platform_gui/ui/Window.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestToolkitHost.h"

namespace {

namespace fs = std::filesystem;
using dialogs::CUpdateDownloadDlg;

// The dialog with its controls in reach, noting what each progress notice
// put on screen.
class DownloadDialog : public CUpdateDownloadDlg {
public:
    using CUpdateDownloadDlg::GetAreaRect;
    using CUpdateDownloadDlg::OnCaptionButton;

    std::vector<Progress> shown;

    Progress onScreen() const {
        Progress progress;
        progress.percent = m_progress.GetPos();
        m_speed.GetWindowText(progress.speed);
        m_timeUsed.GetWindowText(progress.timeUsed);
        m_timeLeft.GetWindowText(progress.timeLeft);
        return progress;
    }
    // The caption, the bar and the labelled values.
    std::vector<CWnd*> body() {
        return {&m_caption,       &m_progress, &m_labelSpeed,    &m_speed,
                &m_labelTimeUsed, &m_timeUsed, &m_labelTimeLeft, &m_timeLeft};
    }
    bool installEnabled() const { return m_btnInstall.IsWindowEnabled(); }
    bool cancelEnabled() const { return m_btnCancel.IsWindowEnabled(); }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        const BOOL handled = CUpdateDownloadDlg::OnWndMsg(message, wParam, lParam, result);
        if (message == WM_DOWNLOAD_PROGRESS) shown.push_back(onScreen());
        return handled;
    }
};

// Runs `action` once `done` holds, looking every 10 ms; the modal run's own
// guard bounds the wait. A run that may end before `done` holds gives an
// `owner` that ends with it, so the look does not go on into later tests.
void once(std::function<bool()> done, std::function<void()> action, QObject* owner = nullptr) {
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, [timer, done = std::move(done), action = std::move(action)] {
        if (!done()) return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start(10);
}

std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    return bytes;
}

using Response = apptest::HttpsTestServer::Response;

Response reply(std::string body) {
    Response response;
    response.body = std::move(body);
    return response;
}

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class UpdateDownloadDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new apptest::HttpsTestServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        platform::setUiDispatcher(&dispatcher);
        platform::setMessageBoxService(&boxes);
        if (!Internet::testOverridesHonoured())
            GTEST_SKIP() << "this program ignores BRIMVEL_UPDATE_CA_FILE, so the tests' server is not trusted: "
                            "its tree has -DBRIMVEL_UPDATE_OVERRIDES=OFF, or it runs outside its build folder";
    }
    void TearDown() override {
        platform::setMessageBoxService(nullptr);
        platform::setUiDispatcher(nullptr);
    }

    // A counter that stands still two seconds after the start: every time
    // after the first reading is 2 s.
    static void twoSecondsAfterStart(CUpdateDownloadDlg& dialog) {
        auto readings = std::make_shared<std::atomic<int>>(0);
        dialog.counter = [readings]() -> int64_t { return (*readings)++ == 0 ? 0 : 2000000000; };
    }

    INT_PTR run(DownloadDialog& dialog, const std::string& path, std::function<void()> inside) {
        dialog.SetParams(CString::fromUtf8(server->url(path)), target());
        return apptest::runModal(dialog, std::move(inside));
    }

    CString target() const { return tree.at("update.bin"); }
    fs::path targetPath() const { return tree / "update.bin"; }

    // What is left in the private temporary folder.
    std::vector<fs::path> temporaryFiles() const {
        std::vector<fs::path> files;
        const fs::path folder = tree / "cache" / "brimvel" / "tmp";
        if (fs::exists(folder))
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                if (entry.is_regular_file()) files.push_back(entry.path());
        return files;
    }

    void expectNothingLeft() const {
        EXPECT_FALSE(fs::exists(targetPath()));
        EXPECT_TRUE(temporaryFiles().empty());
    }

    static inline apptest::HttpsTestServer* server = nullptr;
    testsupport::TempTree tree;
    testsupport::ScopedEnv cache{"XDG_CACHE_HOME", (tree / "cache").string()};
    testsupport::ScopedEnv trusted{Internet::kUpdateCaFileVariable, server->caFile().string()};
    platform::gui::QtUiDispatcher dispatcher;
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScriptedMessageBoxService boxes;
    testsupport::TestToolkitHost host;
};

TEST(UpdateDownloadProgress, FollowsTheRulesForEachPositionAndTime) {
    using Progress = CUpdateDownloadDlg::Progress;
    const struct {
        int64_t position;
        int64_t maximum;
        double elapsed;
        Progress expected;
    } cases[] = {
        {614, 1024, 2.0, {59, u"0.3 kB/s", u"00:00:02", u"00:00:01"}},
        {3, 1000, 1.5, {0, u"0.0 kB/s", u"00:00:01", u"00:08:18"}},
        {999, 1000, 10.0, {99, u"0.1 kB/s", u"00:00:10", u"00:00:00"}},
        {10240, 10240, 2.0, {100, u"5.0 kB/s", u"00:00:02", u"00:00:00"}},
        // Nothing arrived yet, or no time passed: no speed and no time left.
        {0, 1000, 3.0, {0, u"", u"00:00:03", u""}},
        {100, 1000, 0.0, {10, u"", u"00:00:00", u""}},
        // Spans of hours, and beyond a day.
        {1024, 2048, 12345.9, {50, u"0.0 kB/s", u"03:25:45", u"03:25:45"}},
        {1, 2, 90000.0, {50, u"0.0 kB/s", u"25:00:00", u"25:00:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + " of " + std::to_string(c.maximum));
        const std::optional<Progress> progress = CUpdateDownloadDlg::ComputeProgress(c.position, c.maximum, c.elapsed);
        ASSERT_TRUE(progress.has_value());
        EXPECT_EQ(c.expected.percent, progress->percent);
        EXPECT_EQ(c.expected.speed, progress->speed);
        EXPECT_EQ(c.expected.timeUsed, progress->timeUsed);
        EXPECT_EQ(c.expected.timeLeft, progress->timeLeft);
    }
    EXPECT_FALSE(CUpdateDownloadDlg::ComputeProgress(5000, 0, 4.0).has_value());
}

// Without a length nothing moves and no text shows, yet the file completes;
// Cancel then ends the dialog and leaves the file.
TEST_F(UpdateDownloadDlgTest, ABodyWithoutALengthCompletesWithoutProgress) {
    const std::string body = pattern(100000);
    Response response = reply(body);
    response.withLength = false;
    server->serve("/nolength.bin", response);
    DownloadDialog dialog;
    EXPECT_EQ(IDCANCEL, run(dialog, "/nolength.bin", [&] {
                  EXPECT_FALSE(dialog.installEnabled());
                  once([&] { return dialog.installEnabled(); },
                       [&] {
                           EXPECT_TRUE(dialog.cancelEnabled());
                           EXPECT_EQ(CUpdateDownloadDlg::Progress{}, dialog.onScreen());
                           apptest::press(dialog, IDCANCEL);
                       });
              }));
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(body, contentOf(targetPath()));
    EXPECT_TRUE(temporaryFiles().empty());
}

// The bar and the texts follow the body's bytes; Install hands over the
// complete file under its final name, private to the user. The dialog shows
// the latest values when it gets to them: the server holds the body's second
// half until the dialog has shown a value of the first, however long a busy
// machine keeps the UI thread from it.
TEST_F(UpdateDownloadDlgTest, TheBarAndTextsFollowAKnownSizeAndInstallEndsWithOk) {
    const std::string body = pattern(256 * 1024);
    Response response = reply(body);
    response.holdAfter = body.size() / 2;
    response.pauseMs = 60;
    server->serve("/known.bin", response);
    DownloadDialog dialog;
    twoSecondsAfterStart(dialog);
    EXPECT_EQ(IDOK, run(dialog, "/known.bin", [&] {
                  once([&] { return !dialog.shown.empty() && dialog.shown.back().percent > 0; },
                       [&] {
                           server->release();
                           once([&] { return dialog.installEnabled(); },
                                [&] { apptest::press(dialog, CUpdateDownloadDlg::IDC_INSTALL); });
                       });
              }));
    ASSERT_FALSE(dialog.shown.empty());
    int last = 0;
    bool between = false;
    for (const auto& progress : dialog.shown) {
        EXPECT_LE(last, progress.percent);
        last = progress.percent;
        between = between || (progress.percent > 0 && progress.percent < 100);
        EXPECT_EQ(u"00:00:02", progress.timeUsed);
    }
    EXPECT_TRUE(between);
    EXPECT_EQ((CUpdateDownloadDlg::Progress{100, u"128.0 kB/s", u"00:00:02", u"00:00:00"}), dialog.shown.back());
    EXPECT_EQ(body, contentOf(targetPath()));
    struct stat status {};
    ASSERT_EQ(0, ::stat(targetPath().c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 07777);
    EXPECT_TRUE(temporaryFiles().empty());
    EXPECT_TRUE(boxes.shown().empty());
}

// 200 KB of header lines come before a 10 KiB body: the speed counts the
// body alone (10 KiB in 2 s).
TEST_F(UpdateDownloadDlgTest, BytesBeforeTheDataDoNotCountTowardsTheSpeed) {
    Response response = reply(pattern(10240));
    response.headerPadding = 200000;
    server->serve("/padded.bin", response);
    DownloadDialog dialog;
    twoSecondsAfterStart(dialog);
    EXPECT_EQ(IDOK, run(dialog, "/padded.bin", [&] {
                  once([&] { return dialog.installEnabled(); },
                       [&] { apptest::press(dialog, CUpdateDownloadDlg::IDC_INSTALL); });
              }));
    ASSERT_FALSE(dialog.shown.empty());
    EXPECT_EQ((CUpdateDownloadDlg::Progress{100, u"5.0 kB/s", u"00:00:02", u"00:00:00"}), dialog.shown.back());
}

// The first press only asks the transfer to stop and disables Cancel; a
// second one before the transfer reacted ends the dialog. A disabled caption
// button does nothing, an enabled one acts as Cancel.
TEST_F(UpdateDownloadDlgTest, TwoCancelPressesBeforeTheTransferReactsEndTheDialog) {
    Response response = reply(pattern(1 << 20));
    response.stallAfter = 0;
    server->serve("/stalled0.bin", response);
    DownloadDialog dialog;
    bool firstAsked = false;
    bool cancelDisabled = false;
    EXPECT_EQ(IDCANCEL, run(dialog, "/stalled0.bin", [&] {
                  CRect nowhere;
                  dialog.OnCaptionButton(dialogs::CaptionButton{nowhere, TRUE, IDCANCEL}, 0, 0);
                  EXPECT_FALSE(dialog.IsCancelRequested());
                  dialog.OnCaptionButton(dialogs::CaptionButton{nowhere, FALSE, IDCANCEL}, 0, 0);
                  firstAsked = dialog.IsCancelRequested();
                  cancelDisabled = !dialog.cancelEnabled();
                  apptest::press(dialog, IDCANCEL);
              }));
    EXPECT_TRUE(firstAsked);
    EXPECT_TRUE(cancelDisabled);
    EXPECT_FALSE(dialog.IsWorkerRunning());
    EXPECT_TRUE(boxes.shown().empty());
    expectNothingLeft();
}

// The caption, the bar and the rows stand inside the inner panel, clear of
// its frame and of the shades inside its top and bottom edges.
TEST_F(UpdateDownloadDlgTest, TheBodyLiesInsideTheInnerPanelClearOfItsEdges) {
    Response response = reply(pattern(1 << 20));
    response.stallAfter = 0;
    server->serve("/stalled-layout.bin", response);
    DownloadDialog dialog;
    run(dialog, "/stalled-layout.bin", [&] {
        CRect clear = dialog.GetAreaRect(1);
        clear.DeflateRect(2, 6);
        for (CWnd* control : dialog.body()) {
            CRect place;
            control->GetWindowRect(&place);
            dialog.ScreenToClient(&place);
            CRect within;
            within.IntersectRect(place, clear);
            EXPECT_TRUE(place.EqualRect(within))
                << "control " << control->GetDlgCtrlID() << " (" << place.left << "," << place.top << "-" << place.right
                << "," << place.bottom << ") in " << clear.left << "," << clear.top << "-" << clear.right << ","
                << clear.bottom;
        }
        apptest::press(dialog, IDCANCEL);
        apptest::press(dialog, IDCANCEL);
    });
    EXPECT_FALSE(dialog.IsWorkerRunning());
    expectNothingLeft();
}

// Once some of the body arrived the server stops sending; one Cancel ends
// the transfer, and with it the dialog, silently. With
// BRIMVEL_SCREENSHOT_DIR set (scripts/screenshots) the stalled dialog is
// saved as update-download.png.
TEST_F(UpdateDownloadDlgTest, ACancelDuringTheTransferEndsTheDialogSilentlyAndLeavesNoFile) {
    Response response = reply(pattern(1 << 20));
    response.stallAfter = 96 * 1024;
    server->serve("/stalled.bin", response);
    DownloadDialog dialog;
    EXPECT_EQ(
        IDCANCEL, run(dialog, "/stalled.bin", [&] {
            once([&] { return !dialog.shown.empty() && dialog.shown.back().percent == 9; },
                 [&] {
                     if (const char* folder = std::getenv("BRIMVEL_SCREENSHOT_DIR")) {
                         QWidget* widget = platform::gui::windowWidget(dialog.GetSafeHwnd());
                         ASSERT_NE(nullptr, widget);
                         fs::create_directories(folder);
                         EXPECT_TRUE(widget->grab().toImage().save(QString::fromUtf8(folder) + "/update-download.png"));
                     }
                     apptest::press(dialog, IDCANCEL);
                 });
        }));
    EXPECT_TRUE(dialog.IsCancelRequested());
    EXPECT_FALSE(dialog.IsWorkerRunning());
    EXPECT_TRUE(boxes.shown().empty());
    expectNothingLeft();
}

// Each failure shows the one error text over the dialog and ends it with
// IDCANCEL; nothing is left of the file.
TEST_F(UpdateDownloadDlgTest, AFailedDownloadShowsTheErrorAndLeavesNoFile) {
    Response broken = reply("server trouble");
    broken.status = 500;
    server->serve("/broken.bin", broken);
    server->serve("/good.bin", reply(pattern(5000)));
    // A CA of its own, which did not sign the server's certificate.
    const fs::path otherCa = tree / "other-ca.pem";
    ASSERT_EQ(0, QProcess::execute(QStringLiteral("openssl"),
                                   {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                    "-nodes", "-keyout", QString::fromStdString((tree / "other-key.pem").string()),
                                    "-out", QString::fromStdString(otherCa.string()), "-days", "2", "-subj",
                                    "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}));
    const std::string serverCa = server->caFile().string();
    const struct {
        const char* name;
        std::string address;
        std::string ca;
        std::string targetName;
    } cases[] = {
        {"status 500", server->url("/broken.bin"), serverCa, "update.bin"},
        {"unknown path", server->url("/missing.bin"), serverCa, "update.bin"},
        {"untrusted certificate", server->url("/good.bin"), (tree / "none.pem").string(), "update.bin"},
        {"certificate of another CA", server->url("/good.bin"), otherCa.string(), "update.bin"},
        {"plain http", "http://127.0.0.1:" + std::to_string(server->port()) + "/good.bin", serverCa, "update.bin"},
        {"target folder missing", server->url("/good.bin"), serverCa, "missing/update.bin"},
    };
    size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedEnv trust(Internet::kUpdateCaFileVariable, c.ca);
        DownloadDialog dialog;
        dialog.SetParams(CString::fromUtf8(c.address), tree.at(c.targetName));
        EXPECT_EQ(IDCANCEL, apptest::runModal(dialog, [] {}));
        const auto shown = boxes.shown();
        ASSERT_EQ(seen + 1, shown.size());
        EXPECT_EQ(u"ErrorDuringDownloadingUpdate", shown.back().key);
        EXPECT_EQ(0x101u, shown.back().style);
        seen = shown.size();
        EXPECT_FALSE(dialog.IsSucceeded());
        EXPECT_FALSE(fs::exists(tree / c.targetName));
        EXPECT_TRUE(temporaryFiles().empty());
    }
}

// A redirect to a package on the same server is followed. One that leaves
// the server (another name for its host, another port, plain http) or names
// a file of another type is refused as not accepted, before anything is
// asked of its target; one that never ends fails. Nothing of a refused one
// is saved.
TEST_F(UpdateDownloadDlgTest, ARedirectIsFollowedOnlyToAPackageOnTheSameServer) {
    apptest::HttpsTestServer other;
    const fs::path bothCas = tree / "both.pem";
    std::ofstream(bothCas, std::ios::binary) << contentOf(server->caFile()) << contentOf(other.caFile());
    testsupport::ScopedEnv trust(Internet::kUpdateCaFileVariable, bothCas.string());
    const std::string package = pattern(5000);
    const std::string foreign(4096, 'f');
    server->serve("/files/brimvel-2.1.61.deb", reply(package));
    for (const char* path : {"/foreign.deb", "/foreign.jar"}) {
        server->serve(path, reply(foreign));
        other.serve(path, reply(foreign));
    }
    Response loop;
    loop.status = 302;
    loop.location = "/loop.deb";
    server->serve("/loop.deb", loop);
    const std::string port = std::to_string(server->port());
    const struct {
        const char* name;
        std::string location;
        const char16_t* error;
    } cases[] = {
        {"same server", server->url("/files/brimvel-2.1.61.deb"), nullptr},
        {"same server, relative", "/files/brimvel-2.1.61.deb", nullptr},
        {"another host", "https://localhost:" + port + "/foreign.deb", u"ErrorUpdateNotAccepted"},
        {"another port", other.url("/foreign.deb"), u"ErrorUpdateNotAccepted"},
        {"plain http", "http://127.0.0.1:" + port + "/foreign.deb", u"ErrorUpdateNotAccepted"},
        {"another file type", server->url("/foreign.jar"), u"ErrorUpdateNotAccepted"},
        {"endless", "/loop.deb", u"ErrorDuringDownloadingUpdate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Response moved;
        moved.status = 302;
        moved.body = "moved";
        moved.location = c.location;
        server->serve("/moved.deb", moved);
        const size_t shown = boxes.shown().size();
        QObject lookOwner;
        DownloadDialog dialog;
        const INT_PTR result = run(dialog, "/moved.deb", [&] {
            once([&] { return dialog.installEnabled(); },
                 [&] { apptest::press(dialog, CUpdateDownloadDlg::IDC_INSTALL); }, &lookOwner);
        });
        if (!c.error) {
            EXPECT_EQ(IDOK, result);
            EXPECT_EQ(package, contentOf(targetPath()));
            EXPECT_EQ(shown, boxes.shown().size());
            fs::remove(targetPath());
        } else {
            EXPECT_EQ(IDCANCEL, result);
            EXPECT_EQ(shown + 1, boxes.shown().size());
            if (boxes.shown().size() > shown) {
                EXPECT_EQ(c.error, boxes.shown().back().key);
                EXPECT_EQ(0x101u, boxes.shown().back().style);
            }
            expectNothingLeft();
            fs::remove(targetPath());
        }
    }
    for (const auto& request : server->requests()) EXPECT_NE("/foreign", request.path.substr(0, 8));
    EXPECT_TRUE(other.requests().empty());
}

// The program's exit while the transfer stalls ends the dialog once the
// transfer has stopped.
TEST_F(UpdateDownloadDlgTest, TheProgramsExitStopsTheTransferFirst) {
    Response response = reply(pattern(1 << 20));
    response.stallAfter = 0;
    server->serve("/stalled0.bin", response);
    DownloadDialog dialog;
    EXPECT_EQ(IDCANCEL, run(dialog, "/stalled0.bin", [&] {
                  host.exitSignalled = true;
                  dialog.SendMessage(WM_TIMER, dialogs::CSkinDialog::TIMER_EXIT_POLL, 0);
              }));
    host.exitSignalled = false;
    EXPECT_FALSE(dialog.IsWorkerRunning());
    EXPECT_TRUE(boxes.shown().empty());
    expectNothingLeft();
}

}  // namespace
