// Instance control between processes: the program (with a test main window)
// is started as a child, as often as each case needs.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "application/program/BrimvelApp.h"
#include "platform/process/Event.h"
#include "support/TestEnvironment.h"

// The parent's environment, which environment() copies and filters for each child.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// The longest time wait() and waitFor() keep looking before they give up; both look every 5 ms, so
// at most about 4000 looks.
constexpr auto kBound = std::chrono::seconds(20);

// One started program.
class Program {
public:
    // The words and variables are copied because posix_spawn needs non-const char pointers, and
    // those copies must stay alive until the spawn returns. The child's standard error is appended
    // to `errors`, so every child of a test writes to one file. When the spawn fails, pid_ stays
    // -1 and every later call treats the child as not started.
    Program(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const fs::path& errors) {
        std::vector<char*> argv;
        std::string path = BRIMVEL_TEST_PROGRAM;
        argv.push_back(path.data());
        std::vector<std::string> words = arguments;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables = environment;
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 2 is opened in append mode, so that children writing at the same time add to
        // the file instead of overwriting each other.
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Kills and reaps a child that is still running, so no child outlives its test; this is
    // skipped once the child has been reaped.
    ~Program() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // Whether it has ended, without waiting.
    bool ended() { return poll(0); }
    // The exit status; -1 when it did not start, did not end within the
    // bound or ended by a signal.
    int wait() {
        if (pid_ <= 0) return -1;
        const auto deadline = Clock::now() + kBound;
        // poll reaps without blocking. For example, a child that ends after 12 ms is seen on about
        // the third look.
        while (!poll(0)) {
            if (Clock::now() > deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A child ended by a signal, including one ended by kill(), gives -1 because WIFEXITED is
        // false.
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    void kill() {
        // A pid of -1 would signal every process there is.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        // Reaping here and setting reaped_ keeps the destructor from signalling the pid again
        // after it may have been reused.
        waitpid(pid_, &status_, 0);
        reaped_ = true;
    }

private:
    bool poll(int) {
        // waitpid(-1) would reap another program's end.
        if (reaped_ || pid_ <= 0) return true;
        // waitpid returns 0 while the child runs; an error (-1) leaves reaped_ false, so wait()
        // keeps looking until the bound.
        if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
        return reaped_;
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

class Instances : public ::testing::Test {
protected:
    // Drops the inherited XDG_*, display and BRIMVEL_TEST_* variables, then points every XDG
    // folder at this test's home. Without `display`, no QT_QPA_PLATFORM is added and DISPLAY and
    // WAYLAND_DISPLAY are gone, so the child has no display at all.
    std::vector<std::string> environment(bool display = true, bool endWhenWoken = false) const {
        std::vector<std::string> variables;
        for (char** variable = environ; *variable; ++variable) {
            const std::string text = *variable;
            // A variable without '=' gives npos, so its whole text is taken as the name.
            const std::string name = text.substr(0, text.find('='));
            if (name.starts_with("XDG_") || name == "DISPLAY" || name == "WAYLAND_DISPLAY" ||
                name == "QT_QPA_PLATFORM" || name.starts_with("BRIMVEL_TEST_"))
                continue;
            variables.push_back(text);
        }
        // For example, "cache" becomes XDG_CACHE_HOME=<home>/cache.
        for (const char* folder : {"config", "cache", "data", "state"})
            variables.push_back("XDG_" + upper(folder) + "_HOME=" + (home_ / folder).string());
        variables.push_back("XDG_RUNTIME_DIR=" + (home_ / "runtime").string());
        variables.push_back("BRIMVEL_TEST_REPORT=" + report().string());
        if (display) variables.push_back("QT_QPA_PLATFORM=offscreen");
        if (endWhenWoken) variables.push_back("BRIMVEL_TEST_END_WHEN_WOKEN=1");
        return variables;
    }
    static std::string upper(std::string text) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }
    fs::path report() const { return home_ / "report"; }
    fs::path errors() const { return home_ / "stderr"; }

    // How many lines of the report begin with `word`.
    int count(const std::string& word) const {
        // The report is reopened on each call, so lines appended since the last look are counted;
        // a missing report counts 0.
        std::ifstream in(report());
        int found = 0;
        for (std::string line; std::getline(in, line);)
            if (line.rfind(word + " ", 0) == 0) ++found;
        return found;
    }
    // Waits (bounded) until the report holds `times` lines of `word`.
    bool waitFor(const std::string& word, int times) const {
        const auto deadline = Clock::now() + kBound;
        // Waits for at least `times` lines; more lines also end the wait.
        while (count(word) < times) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // The children's standard error and their report, for a failure's message.
    std::string runText() const {
        std::ifstream in(report());
        std::stringstream text;
        text << in.rdbuf();
        return errorText() + "\nreport:\n" + text.str();
    }
    std::string errorText() const {
        std::ifstream in(errors());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void closeRunningInstance() {
        // The event is found through XDG_RUNTIME_DIR, which runtime_ sets to the children's
        // runtime folder. The ASSERT only returns from this method; the calling test goes on.
        HANDLE exit = OpenEventW(EVENT_MODIFY_STATE, FALSE, application::kExitEventName);
        ASSERT_NE(exit, nullptr);
        SetEvent(exit);
        CloseHandle(exit);
    }
    int unloadInvisible() {
        application::CBrimvelApp app({});
        return app.UnloadInvisible();
    }

    // home_ is declared before runtime_, so it exists when runtime_ builds its path from it.
    testsupport::TempTree home_;
    // This process meets the children's named events in the same folder.
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (home_ / "runtime").string()};
};

}  // namespace

TEST_F(Instances, ASecondStartWakesTheFirstAndEnds) {
    // A file inside the running instance's temporary folder, whose survival shows that the second
    // start did not clean it up.
    home_.write("cache/brimvel/tmp/brimvel/in-use");
    // Replaces the folder's permissions with owner-only access.
    fs::permissions(home_ / "cache/brimvel/tmp", fs::perms::owner_all, fs::perm_options::replace);
    Program first({}, environment(), errors());
    ASSERT_TRUE(waitFor("first", 1)) << errorText();

    // The second start exits 0 after waking the first, which reports "woken".
    Program second({}, environment(), errors());
    EXPECT_EQ(second.wait(), 0) << errorText();
    EXPECT_TRUE(waitFor("woken", 1));
    EXPECT_EQ(count("first"), 1);
    // The second run leaves the running instance's files alone.
    EXPECT_TRUE(fs::exists(home_ / "cache/brimvel/tmp/brimvel/in-use"));

    closeRunningInstance();
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(count("closed"), 1);
    // Once closed, the first instance has removed its temporary folder.
    EXPECT_FALSE(fs::exists(home_ / "cache/brimvel/tmp/brimvel"));
}

TEST_F(Instances, UnloadInvisibleWaitsForTheHiddenInstanceToEnd) {
    // With no hidden instance running, the call gives 1.
    EXPECT_EQ(unloadInvisible(), 1);

    Program hidden({"-Embedding"}, environment(), errors());
    ASSERT_TRUE(waitFor("first", 1)) << errorText();
    EXPECT_EQ(unloadInvisible(), 0);
    // Checked right after the call returns, so unloadInvisible must have waited for the hidden
    // instance to end.
    EXPECT_TRUE(hidden.ended());
    EXPECT_EQ(hidden.wait(), 0);
    EXPECT_EQ(count("closed"), 1);

    EXPECT_EQ(unloadInvisible(), 1);
}

TEST_F(Instances, UnloadInvisibleRunEndsTheInstance) {
    Program hidden({"-Embedding"}, environment(), errors());
    ASSERT_TRUE(waitFor("first", 1)) << errorText();
    // The unloading run has no display and must still succeed.
    Program unload({"-UnloadInvisible"}, environment(false), errors());
    EXPECT_EQ(unload.wait(), 0) << errorText();
    EXPECT_TRUE(hidden.ended());
    EXPECT_EQ(count("closed"), 1);
}

TEST_F(Instances, AfterTheFirstIsKilledANewStartIsFirst) {
    Program first({}, environment(), errors());
    ASSERT_TRUE(waitFor("first", 1)) << errorText();
    // SIGKILL leaves no clean-up, so the next start must still become first. The report keeps the
    // killed run's line, hence two "first" lines.
    first.kill();

    Program next({}, environment(), errors());
    ASSERT_TRUE(waitFor("first", 2)) << errorText();
    closeRunningInstance();
    EXPECT_EQ(next.wait(), 0);
}

// Each round starts the program twice, which takes seconds on a loaded
// machine: the rounds are few enough to stay far below the test timeout.
TEST_F(Instances, TwoSimultaneousStartsGiveOneFirstInstance) {
    constexpr int kRounds = 10;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        // Both runs end when woken, so each exits 0. The report is shared across rounds, so its
        // counts grow by one per round: in round 3, three "first" lines are expected.
        Program one({}, environment(true, true), errors());
        Program two({}, environment(true, true), errors());
        ASSERT_EQ(one.wait(), 0) << runText();
        ASSERT_EQ(two.wait(), 0) << runText();
        ASSERT_EQ(count("first"), round);
        ASSERT_EQ(count("woken"), round);
    }
}

TEST_F(Instances, AUtilityRunNeedsNoDisplayAndANormalRunSaysItHasNone) {
    // A utility run without a display exits 0 and writes no "no display" message.
    Program convert({"-ConvertSettings", (home_ / "nothing").string()}, environment(false), errors());
    EXPECT_EQ(convert.wait(), 0) << errorText();
    EXPECT_EQ(errorText().find("no display"), std::string::npos) << errorText();

    Program normal({}, environment(false), errors());
    // The error file is shared, so this finds the message written by the normal run. That run
    // exits 1 and never reports "first".
    EXPECT_EQ(normal.wait(), 1);
    EXPECT_NE(errorText().find("brimvel: no display"), std::string::npos) << errorText();
    EXPECT_EQ(count("first"), 0);
}
