// The application tests run with a QApplication on Qt's offscreen platform;
// every box is answered without a user. Each test process gets folders of its
// own (home, settings, state, cache, runtime, system settings) and no session
// bus, so the processes ctest runs side by side never meet in a profile, a
// named event or an instance of the program. A test's child process (the
// same binary run again) stays in its parent's folders.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>

#include "WizardDoubles.h"
#include "platform/text/LocaleTexts.h"
#include "support/TestEnvironment.h"
#include "xml/DictionaryLanguages.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kOwnFolders = "BRIMVEL_TEST_OWN_FOLDERS";

std::vector<std::unique_ptr<testsupport::ScopedEnv>> ownFolders(const testsupport::TempTree& root) {
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> set;
    const auto folder = [&](const char* variable, const char* name) {
        fs::create_directories(root / name);
        fs::permissions(root / name, fs::perms::owner_all, fs::perm_options::replace);
        set.push_back(std::make_unique<testsupport::ScopedEnv>(variable, (root / name).string()));
    };
    folder("HOME", "home");
    folder("XDG_CONFIG_HOME", "home/.config");
    folder("XDG_STATE_HOME", "home/.local/state");
    folder("XDG_DATA_HOME", "home/.local/share");
    folder("XDG_CACHE_HOME", "home/.cache");
    folder("XDG_RUNTIME_DIR", "runtime");
    folder("BRIMVEL_SYSTEM_CONFIG_DIR", "system");
    set.push_back(std::make_unique<testsupport::ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", nullptr));
    set.push_back(std::make_unique<testsupport::ScopedEnv>(kOwnFolders, root.root().string()));
    return set;
}

// The run in one process is split into shards (GTEST_TOTAL_SHARDS): GoogleTest
// has chosen this process's tests before the environments are set up, and
// the tests' child processes, which name the one test they run, must run it
// whatever the shard.
class ShardsStayInThisProcess : public ::testing::Environment {
public:
    void SetUp() override {
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
    }
};

// A test that started the program leaves the dates and numbers following the
// language it loaded; the next test starts from the program's English forms
// without a language to follow, as a process of its own would.
class LanguageConventionsReset : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override {
        xml::setLanguageListener(nullptr);
        platform::texts::setConventions({});
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ShardsStayInThisProcess);
    ::testing::UnitTest::GetInstance()->listeners().Append(new LanguageConventionsReset);
    // Screenshots (scripts/screenshots) draw on the display they are given.
    setenv("QT_QPA_PLATFORM", "offscreen", std::getenv("BRIMVEL_SCREENSHOT_DIR") ? 0 : 1);
    setenv("BRIMVEL_NONINTERACTIVE", "1", 1);
    // A program started here checks for updates at a local port nothing
    // listens on, never at the real server.
    setenv("BRIMVEL_UPDATE_SERVER", "127.0.0.1:9", 1);
    std::optional<testsupport::TempTree> root;
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> folders;
    if (!std::getenv(kOwnFolders)) folders = ownFolders(root.emplace());
    int status = 0;
    {
        QApplication application(argc, argv);
        // A main window asks for the wizard at a user's first start; no test
        // waits on a real modal wizard unless it runs one itself.
        apptest::ScriptedWizardRunner closedWizard(-1);
        status = RUN_ALL_TESTS();
    }
    return status;
}
