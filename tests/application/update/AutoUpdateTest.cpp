// The update check against the local HTTPS server: the exact question, the
// replies that offer an update and those that do not, the failures, when a
// check is due, the thread's periods, the download after a yes (cancelled,
// or installed through the desktop's opener), and a prompt end while the
// server never answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "application/HttpsTestServer.h"
#include "application/IdleMainDialogServices.h"
#include "application/MainWindowFixture.h"
#include "application/ModalRun.h"
#include "application/update/AutoUpdate.h"
#include "application/update/UpdateConnection.h"
#include "application/update/UpdateDownloadDlg.h"
#include "application/update/UpdateVersionRequest.h"
#include "platform/time/CTime.h"
#include "settings/CheckPeriod.h"
#include "shared/EasyException.h"
#include "shared/TempFiles.h"
#include "support/TestEnvironment.h"
#include "support/TestToolkitHost.h"

namespace {

namespace fs = std::filesystem;
using application::CAutoUpdate;
using dialogs::CMainDialog;
using Response = apptest::HttpsTestServer::Response;

constexpr uint64_t version(uint64_t major, uint64_t minor, uint64_t build, uint64_t revision = 0) {
    return major << 48 | minor << 32 | build << 16 | revision;
}

constexpr uint64_t kOwnVersion = version(2, 1, 60);
constexpr char kVersionPath[] = "/update/brimvelproversion.asp";

Response reply(std::string body, int status = 200) {
    Response response;
    response.body = std::move(body);
    response.status = status;
    return response;
}

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void setPeriod(const CString& name) {
    settings::set<CString>(settings::keys::AutoUpdateCheckPeriod, name, settings::kCommonProfile);
}

CTime lastCheck() {
    return settings::get<CTime>(settings::keys::AutoUpdateLastCheck, settings::kCommonProfile);
}

// A check at once, as the window asks for one at its start.
void checkSoon() {
    setPeriod(u"StartUp");
    settings::set<CTime>(settings::keys::AutoUpdateLastCheck, CTime(1980, 1, 1, 0, 0, 0), settings::kCommonProfile);
}

// Presses `button` of the dialog with the control `controlId` every 10 ms
// while one is on screen, for as long as it lives: a press the dialog does
// not take yet is simply made again.
class KeepPressing {
public:
    KeepPressing(int controlId, int button) {
        QObject::connect(&timer_, &QTimer::timeout, [controlId, button] {
            if (const HWND dialog = apptest::shownDialogWith(controlId))
                ::SendMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(button), 0);
        });
        timer_.start(10);
    }

private:
    QTimer timer_;
};

TEST(UpdateCheck, UrlEncodingKeepsLettersDigitsAndThreeMarks) {
    const struct {
        const char16_t* text;
        const char16_t* encoded;
    } cases[] = {
        {u"2 1 60", u"2+1+60"}, {u"ä", u"%c3%a4"},        {u"-._", u"-._"},
        {u"/", u"%2f"},         {u"Brimvel", u"Brimvel"}, {u"a&b=c~", u"a%26b%3dc%7e"},
    };
    for (const auto& c : cases) EXPECT_EQ(CString(c.encoded), Internet::UrlEncode(c.text)) << CString(c.text);
}

TEST(UpdateCheck, ACheckIsDueOnlyStrictlyAfterItsPeriod) {
    const CTime now(2026, 12, 14, 12, 0, 0);
    const struct {
        const char16_t* period;
        int64_t secondsAgo;
        bool due;
    } cases[] = {
        {u"Daily", 23 * 3600, false},
        {u"Daily", 24 * 3600, false},
        {u"Daily", 24 * 3600 + 1, true},
        {u"StartUp", 0, false},
        {u"StartUp", 1, true},
        {u"weekly", 7 * 86400 + 1, true},
        {u"Never", 46LL * 365 * 86400, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.period).toUtf8() + " " + std::to_string(c.secondsAgo));
        const CTime last(now.GetTime() - c.secondsAgo);
        EXPECT_EQ(c.due, CAutoUpdate::IsCheckDue(settings::findCheckPeriod(c.period).seconds, last, now));
    }
}

class UpdateCheckConcurrency : public apptest::QuietWindowFixture {
protected:
    static void SetUpTestSuite() { server = new apptest::HttpsTestServer; }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QuietWindowFixture::SetUp());
        if (!Internet::testOverridesHonoured())
            GTEST_SKIP() << "this program ignores BRIMVEL_UPDATE_SERVER and BRIMVEL_UPDATE_CA_FILE: its tree "
                            "has -DBRIMVEL_UPDATE_OVERRIDES=OFF, or it runs outside its build folder";
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    std::string serverName() const { return "127.0.0.1:" + std::to_string(server->port()); }

    CAutoUpdate::Environment environment(uint64_t own = kOwnVersion) {
        return {serverName(), own, [this](const CString& path) {
                    opened.push_back(path);
                    return true;
                }};
    }

    std::vector<apptest::HttpsTestServer::Request> versionRequests() const {
        std::vector<apptest::HttpsTestServer::Request> found;
        for (const auto& request : server->requests())
            if (request.path == kVersionPath) found.push_back(request);
        return found;
    }

    // The offer of "2 1 61" at `file` on the test server.
    void offer(const std::string& file) { server->serve(kVersionPath, reply("2 1 61 " + server->url(file) + "\n")); }

    // Runs the window with `script` inside its loop.
    void withWindow(const std::function<void(CMainDialog&)>& script) {
        CMainDialog dialog(nullptr, &services);
        apptest::runHostedMainWindow(dialog, host, [&] { script(dialog); });
    }

    // A check with `window` as the one asked; returns once it has ended.
    void checkWith(CMainDialog& window) {
        CAutoUpdate update(environment());
        update.SetWindow(&window);
        update.SetMayProceed(true);
        EXPECT_TRUE(apptest::pumpUntil([&] { return update.HasEnded(); }));
    }

    fs::path downloadFile(const std::string& name) const { return tree / "cache" / "brimvel" / "tmp" / name; }

    void expectRefused(const std::vector<std::string>& addresses);

    static inline apptest::HttpsTestServer* server = nullptr;
    testsupport::TempTree tree;
    // Set before the settings start their thread, which reads the
    // environment too.
    testsupport::ScopedEnv cache{"XDG_CACHE_HOME", (tree / "cache").string()};
    testsupport::ScopedEnv trusted{Internet::kUpdateCaFileVariable, server->caFile().string()};
    testsupport::ScopedEnv updateServer{"BRIMVEL_UPDATE_SERVER", serverName()};
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::TestToolkitHost host;
    apptest::IdleMainDialogServices services;
    std::vector<CString> opened;
};

// For 2.1.60.0 the question is one POST of the three fields in name order.
TEST_F(UpdateCheckConcurrency, TheQuestionIsOneFormPostOfTheFieldsInNameOrder) {
    server->serve(kVersionPath, reply("2 1 60 https://127.0.0.1/brimvel.deb"));
    setPeriod(u"Never");
    CAutoUpdate update(environment());
    update.SetMayProceed(true);
    const size_t before = versionRequests().size();
    EXPECT_FALSE(update.NeedUpdate());
    const auto requests = versionRequests();
    ASSERT_EQ(before + 1, requests.size());
    const auto& request = requests.back();
    EXPECT_EQ("POST", request.method);
    EXPECT_EQ("branch=plain&software=Brimvel&version=2+1+60", request.body);
    EXPECT_EQ("application/x-www-form-urlencoded", request.headers.at("content-type"));
    EXPECT_EQ("Brimvel Version Update connection", request.headers.at("user-agent"));
    EXPECT_EQ("no-cache", request.headers.at("cache-control"));
    EXPECT_EQ(0u, request.headers.count("expect"));
}

// Only a newer version with an "https://" address is an update; a failed
// or unreadable reply is none.
TEST_F(UpdateCheckConcurrency, TheReplyDecidesWhetherAnUpdateIsOffered) {
    const std::string address = "https://127.0.0.1/files/brimvel-2.1.61.deb";
    Response cut = reply("2 1 61 " + address);
    cut.cutAfter = 5;
    const struct {
        const char* name;
        Response response;
        uint64_t own;
        bool update;
    } cases[] = {
        {"newer build", reply("2 1 61 " + address + "\n"), kOwnVersion, true},
        {"newer major, blank lines", reply("\n3  0\t0\r\n" + address), kOwnVersion, true},
        {"same version", reply("2 1 60 " + address), kOwnVersion, false},
        {"numbers without address", reply("2 1 61"), kOwnVersion, false},
        {"own revision above the offer", reply("2 1 60 " + address), version(2, 1, 60, 5), false},
        {"plain http address", reply("2 1 61 http://127.0.0.1/brimvel.deb"), kOwnVersion, false},
        {"number beyond 16 bits", reply("2 65537 0 " + address), kOwnVersion, false},
        {"status 500", reply("2 1 61 " + address, 500), kOwnVersion, false},
        {"body cut short", cut, kOwnVersion, false},
        {"too short to read", reply("2 1"), kOwnVersion, false},
        {"not a version", reply("<html>maintenance</html>"), kOwnVersion, false},
        {"empty", reply(""), kOwnVersion, false},
    };
    setPeriod(u"Never");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->serve(kVersionPath, c.response);
        CAutoUpdate update(environment(c.own));
        update.SetMayProceed(true);
        const size_t before = versionRequests().size();
        EXPECT_EQ(c.update, update.NeedUpdate());
        EXPECT_EQ(before + 1, versionRequests().size());
        if (c.update) {
            EXPECT_EQ(CString::fromUtf8(address), update.UpdateAddress());
        }
    }
}

// A refused reply is the translated "MsgCantEstablishConnection"; what
// libcurl reports is its own text, untranslated and at most 260 characters.
TEST_F(UpdateCheckConcurrency, EachFailureIsAnEasyException) {
    const Internet::InetRequest::Fields fields{{"software", "Brimvel"}};
    const auto failure = [&](const std::string& serverName) -> std::optional<CEasyException> {
        Internet::CUpdateVersionRequest request(serverName, fields);
        try {
            request.Send();
        } catch (const CEasyException& e) {
            EXPECT_FALSE(request.Succeeded());
            return e;
        }
        return std::nullopt;
    };
    server->serve(kVersionPath, reply("2 1 61 https://127.0.0.1/a.deb", 500));
    std::optional<CEasyException> refused = failure(serverName());
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(u"MsgCantEstablishConnection", refused->message());
    EXPECT_TRUE(refused->translates());

    server->serve(kVersionPath, reply("garbage"));
    std::optional<CEasyException> unreadable = failure(serverName());
    ASSERT_TRUE(unreadable.has_value());
    EXPECT_EQ(u"MsgCantEstablishConnection", unreadable->message());

    // Nothing listens there: the connection is refused.
    std::optional<CEasyException> transport = failure("127.0.0.1:9");
    ASSERT_TRUE(transport.has_value());
    EXPECT_FALSE(transport->translates());
    EXPECT_FALSE(transport->message().IsEmpty());
    EXPECT_LE(transport->message().GetLength(), 260);
}

// "Never" and a name that is no period end the thread without asking.
TEST_F(UpdateCheckConcurrency, NeverAndAnUnknownPeriodEndTheThreadWithoutARequest) {
    server->serve(kVersionPath, reply("2 1 61 https://127.0.0.1/a.deb"));
    for (const char16_t* period : {u"Never", u"Hourly", u""}) {
        SCOPED_TRACE(CString(period).toUtf8());
        checkSoon();
        setPeriod(period);
        const size_t before = versionRequests().size();
        CAutoUpdate update(environment());
        update.SetMayProceed(true);
        EXPECT_TRUE(apptest::pumpUntil([&] { return update.HasEnded(); }));
        EXPECT_EQ(before, versionRequests().size());
        EXPECT_EQ(CTime(1980, 1, 1, 0, 0, 0).GetTime(), lastCheck().GetTime());
    }
}

// The window's start turns any period into a check at once, except "Never":
// who chose that is asked nothing, and it stays.
TEST_F(UpdateCheckConcurrency, AStartLeavesNeverAloneAndChecksAtOnceForAnyOtherPeriod) {
    server->serve(kVersionPath, reply("2 1 61"));
    const struct {
        const char16_t* stored;
        const char16_t* after;
        bool asks;
    } cases[] = {
        {u"Never", u"Never", false},
        {u"NEVER", u"NEVER", false},
        {u"Monthly", u"StartUp", true},
        {u"Hourly", u"StartUp", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.stored).toUtf8());
        setPeriod(c.stored);
        const size_t before = versionRequests().size();
        CAutoUpdate::CheckNow(nullptr);
        if (c.asks) {
            EXPECT_TRUE(apptest::pumpUntil([&] { return versionRequests().size() > before; }));
        }
        CAutoUpdate::Shutdown();
        EXPECT_EQ(before + (c.asks ? 1 : 0), versionRequests().size());
        EXPECT_EQ(CString(c.after),
                  settings::get<CString>(settings::keys::AutoUpdateCheckPeriod, settings::kCommonProfile));
    }
}

// A failed check shows nothing, yet counts as done; the start-up check then
// ends the thread.
TEST_F(UpdateCheckConcurrency, AFailedCheckShowsNothingAndIsStillRecorded) {
    Response cut = reply("2 1 61 https://127.0.0.1/a.deb");
    cut.cutAfter = 4;
    const struct {
        const char* name;
        Response response;
    } cases[] = {{"status 500", reply("2 1 61 https://127.0.0.1/a.deb", 500)},
                 {"body cut short", cut},
                 {"not a version", reply("update server v2")}};
    withWindow([&](CMainDialog& window) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            server->serve(kVersionPath, c.response);
            checkSoon();
            const size_t before = versionRequests().size();
            const time_t start = CTime::GetCurrentTime().GetTime();
            checkWith(window);
            EXPECT_EQ(before + 1, versionRequests().size());
            EXPECT_GE(lastCheck().GetTime(), start);
            EXPECT_TRUE(boxes.shown().empty());
        }
    });
}

// Yes, then Cancel in the download dialog: nothing is opened, and the file
// an earlier download left is gone before the new one starts.
TEST_F(UpdateCheckConcurrency, YesThenCancelOpensNothingAndTheOldDownloadIsGoneFirst) {
    Response stalled = reply(std::string(1 << 20, 'x'));
    stalled.stallAfter = 0;
    server->serve("/files/brimvel.deb", stalled);
    offer("/files/brimvel.deb");
    (void)getTempFolder();
    const fs::path old = downloadFile("BrimvelUpdate.deb");
    std::ofstream(old, std::ios::binary) << "old update";
    ASSERT_TRUE(fs::exists(old));
    checkSoon();
    boxes.answer(MSG_RESULT_FIRST);
    KeepPressing cancel(dialogs::CUpdateDownloadDlg::IDC_INSTALL, IDCANCEL);
    withWindow([&](CMainDialog& window) { checkWith(window); });
    ASSERT_EQ(1u, boxes.shown().size());
    EXPECT_EQ(u"MsgNewUpdate", boxes.shown()[0].key);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::is_empty(downloadFile("")));
}

// Install hands exactly the downloaded file to the desktop's opener: private
// to the user and not executable.
TEST_F(UpdateCheckConcurrency, InstallHandsThePrivateDownloadToTheOpener) {
    std::string body(100000, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 13 % 251);
    server->serve("/files/brimvel-2.1.61.deb?channel=plain", reply(body));
    offer("/files/brimvel-2.1.61.deb?channel=plain");
    checkSoon();
    boxes.answer(MSG_RESULT_FIRST);
    KeepPressing install(dialogs::CUpdateDownloadDlg::IDC_INSTALL, dialogs::CUpdateDownloadDlg::IDC_INSTALL);
    withWindow([&](CMainDialog& window) { checkWith(window); });
    const fs::path file = downloadFile("BrimvelUpdate.deb");
    ASSERT_EQ(1u, boxes.shown().size());
    EXPECT_EQ(u"MsgNewUpdate", boxes.shown()[0].key);
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(CString::fromUtf8(file.string()), opened[0]);
    EXPECT_EQ(body, contentOf(file));
    struct stat status {};
    ASSERT_EQ(0, ::stat(file.c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 07777);
}

// Each offer in turn, answered with yes and Install: none is fetched, nothing
// reaches the opener, and the user is told why.
void UpdateCheckConcurrency::expectRefused(const std::vector<std::string>& addresses) {
    std::string body(4096, 'p');
    for (const char* file : {"/files/brimvel.deb", "/files/brimvel.jar", "/files/brimvel.exe", "/files/brimvel.deb.jar",
                             "/files/brimvel.jar?name=.deb", "/files/brimvel.AppImage"})
        server->serve(file, reply(body));
    KeepPressing install(dialogs::CUpdateDownloadDlg::IDC_INSTALL, dialogs::CUpdateDownloadDlg::IDC_INSTALL);
    withWindow([&](CMainDialog& window) {
        for (const std::string& address : addresses) {
            SCOPED_TRACE(address);
            server->serve(kVersionPath, reply("2 1 61 " + address + "\n"));
            checkSoon();
            const size_t shown = boxes.shown().size();
            const size_t requests = server->requests().size();
            boxes.answer(MSG_RESULT_FIRST);
            checkWith(window);
            const auto requestsNow = server->requests();
            EXPECT_EQ(requests + 1, requestsNow.size()) << "only the question, no download";
            EXPECT_EQ(kVersionPath, requestsNow.back().path);
            EXPECT_TRUE(opened.empty());
            opened.clear();
            EXPECT_TRUE(!fs::exists(downloadFile("")) || fs::is_empty(downloadFile("")));
            std::vector<CString> keys;
            for (size_t i = shown; i < boxes.shown().size(); ++i) keys.push_back(boxes.shown()[i].key);
            EXPECT_EQ((std::vector<CString>{u"MsgNewUpdate", u"ErrorUpdateNotAccepted"}), keys);
        }
    });
}

// A package on another server, even one on this machine that would serve
// it, is never fetched: only the host and port the question went to count.
TEST_F(UpdateCheckConcurrency, AnOfferOnAnotherServerIsRefusedWithoutADownload) {
    const std::string port = std::to_string(server->port());
    expectRefused({
        "https://localhost:" + port + "/files/brimvel.deb",
        "https://127.0.0.1:" + port + "@localhost:" + port + "/files/brimvel.deb",
        "https://127.0.0.1/files/brimvel.deb",
    });
}

// On the update server itself, only a Debian package is fetched: a file of
// another type, whatever the opener would do with it, is refused.
TEST_F(UpdateCheckConcurrency, AnOfferOfAFileTypeNotDistributedIsRefusedAndNeverOpened) {
    expectRefused({server->url("/files/brimvel.jar"), server->url("/files/brimvel.exe"),
                   server->url("/files/brimvel.deb.jar"), server->url("/files/brimvel.jar?name=.deb"),
                   server->url("/files/brimvel.AppImage")});
}

// The window's own calls, forwarded to the process's checker.
class ForwardingServices : public apptest::IdleMainDialogServices {
public:
    void checkForUpdates(CMainDialog& window) override {
        calls.push_back(window.GetSafeHwnd() ? "check with the window" : "check without a window");
        CAutoUpdate::CheckNow(&window);
    }
    void pauseUpdateChecks() override {
        calls.push_back("pause");
        CAutoUpdate::Pause();
    }
    std::vector<std::string> calls;
};

// The window starts the check; the server takes the question and never
// answers. Going invisible and closing pause the checks; the program's end
// then stops the thread within a second.
TEST_F(UpdateCheckConcurrency, AServerThatNeverAnswersDoesNotHoldTheProgramsEnd) {
    Response silent = reply("2 1 61 https://127.0.0.1/a.deb");
    silent.stallAfter = 0;
    server->serve(kVersionPath, silent);
    const size_t before = versionRequests().size();
    ForwardingServices forwarding;
    CMainDialog dialog(nullptr, &forwarding);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&dialog] { dialog.EndDialog(-2); });
    guard.start(20000);
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(apptest::pumpUntil([&] { return versionRequests().size() > before; }));
        dialog.OnCloseProgram();
        EXPECT_TRUE(apptest::pumpUntil([] { return isInvisibleMode(); }));
        dialog.PostMessage(WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ((std::vector<std::string>{"check with the window", "pause", "pause"}), forwarding.calls);
    const auto start = std::chrono::steady_clock::now();
    CAutoUpdate::Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(boxes.shown().empty());
}

}  // namespace
