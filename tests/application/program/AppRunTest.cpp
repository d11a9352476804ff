// Start-up and shut-down of each kind of run, in this process, with a test
// main window that closes at once.
#include <gtest/gtest.h>

#include <filesystem>

#include "application/program/BrimvelApp.h"
#include "settings/Settings.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"

using application::CBrimvelApp;

namespace {

namespace fs = std::filesystem;

// Collects what one run did. startSteps and exitSteps get the step numbers the app reports, split
// by phase. windowRuns counts the calls to the main window's DoModal. exitCode starts at -1, so a
// run whose ExitInstance was never reached stands out.
struct RunResult {
    BOOL started = FALSE;
    int exitCode = -1;
    std::vector<int> startSteps;
    std::vector<int> exitSteps;
    int windowRuns = 0;
    // Read while the main window runs.
    bool outlookDebugMode = false;
};

// Stands in as the main window. DoModal returns 1 at once, after it counts the run and reads the
// common profile's debug setting while the app still has the settings open. GetSafeHwnd gives no
// window.
class ClosingWindow : public application::MainWindow {
public:
    explicit ClosingWindow(RunResult& result) : result_(result) {}
    INT_PTR DoModal() override {
        ++result_.windowRuns;
        result_.outlookDebugMode = settings::get<bool>(u"Outlook Debug Mode", u"BrimvelCommonProfile");
        return 1;
    }
    HWND GetSafeHwnd() const override { return nullptr; }

private:
    RunResult& result_;
};

// Which extension run() puts into the program folder: the built one, none, or the one from
// BRIMVEL_OTHER_EXTENSION.
enum class Extension { Same, Missing, Other };

class AppRun : public ::testing::Test {
protected:
    // The message box service is installed before each test and cleared after it, so that no later
    // code reaches boxes_ once the fixture is gone.
    void SetUp() override { platform::setMessageBoxService(&boxes_); }
    void TearDown() override { platform::setMessageBoxService(nullptr); }

    // Prepares the program folder afresh on every call, so the loop in
    // EachKindOfRunReachesItsSteps can run one case after another.
    RunResult run(const std::vector<CString>& arguments, Extension extension = Extension::Same) {
        fs::copy_file(BRIMVEL_SOURCE_DICTIONARY, program_ / "brimvel.xml", fs::copy_options::overwrite_existing);
        // The old extension is removed first because copy_file without overwrite_existing fails
        // when the target already exists.
        fs::remove(program_ / "libbrimext.so");
        if (extension == Extension::Same) fs::copy_file(BRIMVEL_EXTENSION, program_ / "libbrimext.so");
        if (extension == Extension::Other) fs::copy_file(BRIMVEL_OTHER_EXTENSION, program_ / "libbrimext.so");

        RunResult result;
        application::AppEnvironment environment;
        environment.programFolder = program_.at();
        environment.arguments = arguments;
        environment.makeMainWindow = [&result] { return std::make_unique<ClosingWindow>(result); };
        // The constructor registers the app. GetApp must then return it, and must return null
        // again once app is destroyed at the end of this method.
        CBrimvelApp app(environment);
        EXPECT_EQ(application::GetApp(), &app);
        // The observer is set after construction and before InitInstance, so that every start step
        // is recorded.
        app.setStepObserver([&result](CBrimvelApp::Phase phase, int step) {
            (phase == CBrimvelApp::Phase::Start ? result.startSteps : result.exitSteps).push_back(step);
        });
        result.started = app.InitInstance();
        // ExitInstance runs even when InitInstance returned FALSE, and every case expects all of
        // kExit.
        result.exitCode = app.ExitInstance();
        return result;
    }

    // Writes a setting of the common profile before the run.
    template <class T>
    void presetCommon(const CString& key, const T& value) {
        // Opens the settings, writes the value and shuts them down again, so the app's run reads
        // the value back from storage.
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        settings::set<T>(key, value, u"BrimvelCommonProfile");
        settings::shutdown();
    }

    // Reads a common setting the same way after a run, with the settings opened and shut by
    // itself.
    template <class T>
    T readCommon(const CString& key) {
        bool created = false;
        EXPECT_TRUE(settings::initialize(created));
        const T value = settings::get<T>(key, u"BrimvelCommonProfile");
        settings::shutdown();
        return value;
    }

    // The XDG variables point into home_, so that profiles, cache, data and state of every run
    // stay inside the test's temporary tree. home_ is declared before the variables that use it.
    // They are destroyed in reverse order, which restores the environment before the tree goes.
    testsupport::TempTree home_;
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").string()};
    testsupport::ScopedEnv cache_{"XDG_CACHE_HOME", (home_ / "cache").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (home_ / "data").string()};
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", (home_ / "state").string()};
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (home_ / "runtime").string()};
    testsupport::TempTree program_;
    // The boxes go to the test's service, which records them.
    testsupport::ScopedEnv interactive_{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScriptedMessageBoxService boxes_;
};

// kCommonStart holds the start steps that every start list in these tests begins with. kExit holds
// the exit steps every run is expected to report in full.
const std::vector<int> kCommonStart = {1, 3, 4, 5, 6, 7};
const std::vector<int> kExit = {1, 2, 3, 4, 5, 6, 7, 8};

// For example, startThen({9}) gives {1, 3, 4, 5, 6, 7, 9}.
std::vector<int> startThen(std::initializer_list<int> more) {
    std::vector<int> steps = kCommonStart;
    steps.insert(steps.end(), more);
    return steps;
}

}  // namespace

TEST_F(AppRun, EachKindOfRunReachesItsSteps) {
    struct Case {
        const char* name;
        std::vector<CString> arguments;
        Extension extension;
        bool prohibit;
        std::vector<int> startSteps;
        int windowRuns;
        BOOL started;
        int exitCode;
    };
    // The start steps of a run that went on to the settings.
    const std::vector<int> settingsSteps = {11, 12, 13, 14, 15, 16, 17};
    // For example, withSettings({19, 22}) gives {1, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 16, 17, 19,
    // 22}.
    auto withSettings = [&](std::initializer_list<int> more) {
        std::vector<int> steps = startThen({});
        steps.insert(steps.end(), settingsSteps.begin(), settingsSteps.end());
        steps.insert(steps.end(), more);
        return steps;
    };
    const Case cases[] = {
        {"normal", {}, Extension::Same, false, withSettings({19, 20, 21, 22}), 1, FALSE, 0},
        {"embedded", {u"-Embedding"}, Extension::Same, false, withSettings({19, 20, 21, 22}), 1, FALSE, 0},
        {"unload with nothing running", {u"-UnloadInvisible"}, Extension::Same, false, startThen({9}), 0, 1, 0},
        {"convert settings",
         {u"-ConvertSettings", u"/nonexistent/old", u"de"},
         Extension::Same,
         false,
         startThen({10}),
         0,
         FALSE,
         0},
        {"unregister", {u"/Unregserver"}, Extension::Same, false, startThen({8}), 0, FALSE, 0},
        {"register", {u"-Regserver"}, Extension::Same, false, withSettings({18, 22}), 0, FALSE, 0},
        {"prohibited", {}, Extension::Same, true, withSettings({19, 20, 22}), 0, FALSE, 0},
        {"extension missing", {}, Extension::Missing, false, withSettings({19, 22}), 0, FALSE, 1},
        {"extension of another version", {}, Extension::Other, false, withSettings({19, 22}), 0, FALSE, 1},
    };
    // Prohibit Starting is written before every case, so that the previous case's value never
    // carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presetCommon<bool>(u"Prohibit Starting", c.prohibit);
        const RunResult result = run(c.arguments, c.extension);
        EXPECT_EQ(result.startSteps, c.startSteps);
        EXPECT_EQ(result.exitSteps, kExit);
        EXPECT_EQ(result.windowRuns, c.windowRuns);
        EXPECT_EQ(result.started, c.started);
        EXPECT_EQ(result.exitCode, c.exitCode);
        // run() has returned, so its app is destroyed and must no longer be registered.
        EXPECT_EQ(application::GetApp(), nullptr);
    }
    // None of the cases may show a box.
    EXPECT_TRUE(boxes_.shown().empty());
}

// The second run, without the switch, must see false: the flag holds only for the run that got it.
TEST_F(AppRun, DebugOutlookIsSetForTheRun) {
    EXPECT_TRUE(run({u"-debugoutlook"}).outlookDebugMode);
    EXPECT_FALSE(run({}).outlookDebugMode);
}

// An unknown language name becomes English and is stored that way. A known one is kept as it was.
TEST_F(AppRun, UnknownDefaultLanguageBecomesEnglishAndIsWrittenBack) {
    presetCommon<CString>(u"Default GUI Language", u"Klingon");
    run({});
    EXPECT_EQ(readCommon<CString>(u"Default GUI Language"), u"English");

    presetCommon<CString>(u"Default GUI Language", u"Deutsch");
    run({});
    EXPECT_EQ(readCommon<CString>(u"Default GUI Language"), u"Deutsch");
}

// The temporary folder is made owner-only first. A -ConvertSettings run leaves its contents alone,
// while a normal run removes both subfolders.
TEST_F(AppRun, TheInstanceRunRemovesItsTemporaryFolders) {
    home_.write("cache/brimvel/tmp/brimvel/file");
    home_.write("cache/brimvel/tmp/tmpdrop/drop/file");
    fs::permissions(home_ / "cache/brimvel/tmp", fs::perms::owner_all, fs::perm_options::replace);
    run({u"-ConvertSettings"});
    EXPECT_TRUE(fs::exists(home_ / "cache/brimvel/tmp/brimvel/file"));
    run({});
    EXPECT_FALSE(fs::exists(home_ / "cache/brimvel/tmp/brimvel"));
    EXPECT_FALSE(fs::exists(home_ / "cache/brimvel/tmp/tmpdrop"));
}

// A report, a cached icon and the remembered drives an earlier version left
// readable to others, in folders it left open, are the user's alone once the
// program has started.
TEST_F(AppRun, TheInstanceRunLeavesTheDataAndConfigurationFoldersToTheUser) {
    // The files start at 0644 and the folders at 0755. After one normal run they must be 0600 and
    // 0700.
    const char* const files[] = {"data/brimvel/Logs/log0.html", "data/brimvel/Icons/0123456789ABCDEF.i",
                                 "config/brimvel/drives"};
    for (const char* name : files) {
        home_.write(name);
        fs::permissions(home_ / name, fs::perms(0644), fs::perm_options::replace);
    }
    const char* const folders[] = {"data/brimvel/Logs", "config/brimvel"};
    for (const char* name : folders) fs::permissions(home_ / name, fs::perms(0755), fs::perm_options::replace);
    run({});
    for (const char* name : files) EXPECT_EQ(fs::status(home_ / name).permissions(), fs::perms(0600)) << name;
    for (const char* name : folders) EXPECT_EQ(fs::status(home_ / name).permissions(), fs::perms(0700)) << name;
}

TEST_F(AppRun, AFailureOfSettingsStartIsShownOnceAndStartUpGoesOn) {
    // A file where the profiles folder should be: the settings cannot start.
    home_.write("config");
    const RunResult result = run({});
    // Start-up went on past the settings and failed at the first use of a
    // setting, which the guard reports.
    EXPECT_EQ(result.startSteps, startThen({11, 12, 13, 14, 15, 22}));
    // The run failed before the main window, so the window never ran.
    EXPECT_EQ(result.windowRuns, 0);
    const std::vector<platform::MessageBoxRequest> shown = boxes_.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, u"Brimvel");
    EXPECT_FALSE(shown[0].text.IsEmpty());
    EXPECT_EQ(shown[1].caption, u"An error occured");
    EXPECT_NE(shown[1].text, shown[0].text);
}
