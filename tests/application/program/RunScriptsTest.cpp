// The set-up and run scripts as a newcomer meets them, on a copy of the
// scripts with the system's tools replaced by stubs that note what they were
// asked: running needs only the program's packages, only the tests' set-up
// makes the test account and the locale, set-up without root or a sudo that
// lets the user act as root says what to run as root, and a run without a
// display says where the program went and how to end it, or, at a first
// start, where to make it, or that it only handed over to the running one.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/process/Event.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RunScripts : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* script : {"setup", "run"}) {
            fs::create_directories(root_ / "scripts");
            fs::copy_file(fs::path(BRIMVEL_SOURCE_DIR) / "scripts" / script, root_ / "scripts" / script);
        }
        // Nothing is installed, nobody is root's test user, only C locales.
        stub("dpkg-query", "exit 1");
        stub("id", R"(if [ "$1" = -u ]; then echo 0; else exit 1; fi)");
        stub("locale", "printf 'C\\nC.UTF-8\\nPOSIX\\n'");
        for (const char* noted : {"apt-get", "localedef", "useradd", "cmake", "dbus-run-session"})
            stub(noted, std::string("echo \"") + noted + " $*\" >>\"" + log().string() + "\"");
        // The server's display is known only to the command it runs.
        stub("xvfb-run", R"(while [ "$1" != bash ]; do shift; done; DISPLAY=:42 exec "$@")");
        stubAt("build/debug/bin/brimvel", "echo \"brimvel on $DISPLAY: $*\" >>\"" + log().string() + "\"");
    }

    fs::path log() const { return root_ / "log"; }
    fs::path home() const { return root_ / "home"; }

    void stub(const std::string& name, const std::string& body) { stubAt("bin/" + name, body); }
    void stubAt(const std::string& path, const std::string& body) {
        root_.write(path, "#!/bin/bash\n" + body + "\n");
        fs::permissions(root_ / path, fs::perms::owner_all);
    }

    // Runs the script with its arguments: its exit code, its standard error
    // in `err`, its standard output in out_. A script named by a path is
    // started by that path from folder_, when one is set.
    int run(const QString& script, const QStringList& arguments, std::string& err,
            const std::vector<std::pair<std::string, std::string>>& more = {}) {
        QProcessEnvironment environment;
        for (const auto& [name, value] : more)
            environment.insert(QString::fromStdString(name), QString::fromStdString(value));
        environment.insert(QStringLiteral("PATH"),
                           QString::fromStdString((root_ / "bin").string()) + QStringLiteral(":/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home().string()));
        // A console of a desktop session without a display.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nowhere"));
        QProcess process;
        process.setProcessEnvironment(environment);
        if (!folder_.empty()) process.setWorkingDirectory(QString::fromStdString(folder_.string()));
        const QString program = script.contains(QLatin1Char('/'))
                                    ? script
                                    : QString::fromStdString((root_ / "scripts").string()) + QLatin1Char('/') + script;
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(30'000));
        err = process.readAllStandardError().toStdString();
        out_ = process.readAllStandardOutput().toStdString();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    testsupport::TempTree root_;
    fs::path folder_;
    std::string out_;
};

TEST_F(RunScripts, SetUpForRunningInstallsOnlyTheProgramsNeedsAndTheTestsSetUpTheRest) {
    const struct {
        QStringList arguments;
        bool tests;
    } cases[] = {{{}, false}, {{QStringLiteral("--tests")}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tests ? "for the tests" : "for running");
        fs::remove(log());
        std::string err;
        EXPECT_EQ(0, run(QStringLiteral("setup"), c.arguments, err)) << err;
        const std::string asked = contentsOf(log());
        EXPECT_NE(std::string::npos, asked.find("apt-get install -y -q --no-install-recommends cmake")) << asked;
        for (const char* needed : {" qt6-base-dev", " xvfb", " dbus", " fonts-wine"})
            EXPECT_NE(std::string::npos, asked.find(needed)) << needed;
        for (const char* forTests : {" libgtest-dev", " xdotool", " python3-pyftpdlib", "localedef ", "useradd "})
            EXPECT_EQ(c.tests, asked.find(forTests) != std::string::npos) << forTests;
    }
}

TEST_F(RunScripts, WithoutRootOrSudoSetUpSaysWhatToRunAsRoot) {
    if (fs::exists("/usr/bin/sudo") || fs::exists("/bin/sudo")) GTEST_SKIP() << "this machine has sudo";
    stub("id", R"(if [ "$1" = -u ]; then echo 1000; else exit 1; fi)");
    std::string err;
    EXPECT_EQ(1, run(QStringLiteral("setup"), {}, err)) << err;
    EXPECT_FALSE(fs::exists(log())) << contentsOf(log());
    EXPECT_NE(std::string::npos, err.find("setup: this needs root or sudo, and sudo is not installed; as root, run:\n"
                                          "  apt-get update && apt-get install --no-install-recommends cmake "))
        << err;
}

// Sudo is there but does not let the user act as root: without a terminal
// sudo asks for a password it cannot read, or the user is not allowed. The
// set-up says, in its own words, what to run as root, not sudo's.
TEST_F(RunScripts, WithASudoThatDoesNotLetTheUserActAsRootSetUpSaysWhatToRunAsRoot) {
    stub("id", R"(case "$1" in -u) echo 1000 ;; -un) echo newcomer ;; *) exit 1 ;; esac)");
    for (const char* refusal : {"sudo: a terminal is required to read the password", "sudo: a password is required",
                                "newcomer is not in the sudoers file."}) {
        SCOPED_TRACE(refusal);
        stub("sudo", std::string("echo \"") + refusal + "\" >&2; exit 1");
        std::string err;
        EXPECT_EQ(1, run(QStringLiteral("setup"), {}, err)) << err;
        EXPECT_FALSE(fs::exists(log())) << contentsOf(log());
        EXPECT_NE(std::string::npos, err.find("setup: this needs root, and sudo does not let newcomer act as root here"))
            << err;
        EXPECT_NE(std::string::npos, err.find("; as root, run:\n"
                                              "  apt-get update && apt-get install --no-install-recommends cmake "))
            << err;
        EXPECT_EQ(std::string::npos, err.find(refusal)) << err;
    }
}

// A set-up that cannot install says so and installs nothing, without
// saying first that it installs; it names the command to run again as the
// user ran it: itself, or the run script that started it, by the path used,
// also from another folder.
TEST_F(RunScripts, ASetUpThatCannotInstallNamesTheCommandToRunAgainAsItWasRun) {
    stub("id", R"(case "$1" in -u) echo 1000 ;; -un) echo newcomer ;; *) exit 1 ;; esac)");
    stub("sudo", "exit 1");
    fs::create_directories(home());
    const std::string scripts = (root_ / "scripts").string();
    const struct {
        fs::path folder;
        QString command;
        std::string named;
    } cases[] = {
        {{}, QString::fromStdString(scripts + "/setup"), scripts + "/setup"},
        {{}, QString::fromStdString(scripts + "/run"), scripts + "/run"},
        {home(), QStringLiteral("../scripts/run"), "../scripts/run"},
        {home(), QStringLiteral("../scripts/setup"), "../scripts/setup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        folder_ = c.folder;
        std::string err;
        EXPECT_EQ(1, run(c.command, {}, err)) << err;
        EXPECT_FALSE(fs::exists(log())) << contentsOf(log());
        EXPECT_NE(std::string::npos, err.find("\nthen run " + c.named + " again\n")) << err;
        EXPECT_EQ(std::string::npos, out_.find("installing")) << out_;
    }
}

TEST_F(RunScripts, ARunWithoutADisplaySaysWhereTheProgramRunsAndHowToEndItOrWhereToMakeTheFirstStart) {
    for (const bool firstStart : {false, true}) {
        SCOPED_TRACE(firstStart ? "a first start" : "a later start");
        fs::remove(log());
        fs::remove_all(home());
        if (!firstStart) root_.write("home/.config/brimvel/profiles/newcomer.bvps", "");
        std::string err;
        EXPECT_EQ(firstStart ? 1 : 0, run(QStringLiteral("run"), {QStringLiteral("-x")}, err)) << err;
        const std::string asked = contentsOf(log());
        // The program's own tree, whatever an earlier configure chose.
        EXPECT_NE(std::string::npos, asked.find("-DBRIMVEL_TESTS=OFF -DBRIMVEL_UPDATE_OVERRIDES=OFF")) << asked;
        EXPECT_EQ(std::string::npos, asked.find("useradd")) << asked;
        EXPECT_EQ(!firstStart, asked.find("brimvel on :42: -x") != std::string::npos) << asked;
        const std::string program = (root_ / "build/debug/bin/brimvel").string();
        const std::string said = firstStart ? "this is Brimvel's first start for you, which asks you in a window to "
                                              "choose a new password for the storage user (six characters at least, "
                                              "typed twice; without it the backups cannot be restored): start it "
                                              "once where its window can show, at the machine or over ssh -X"
                                            : "hidden virtual display :42 (Xvfb) with your real home folder " +
                                                  home().string() + "; end it with: " + program +
                                                  " -UnloadInvisible\n";
        EXPECT_NE(std::string::npos, err.find(said)) << err;
    }
}

// A later start while the program runs for the user hands over to it and
// ends: the script says so, and not that the program runs on the display
// this start was given.
TEST_F(RunScripts, ARunWithoutADisplayWhileTheProgramRunsSaysThatItOnlyHandsOver) {
    root_.write("home/.config/brimvel/profiles/newcomer.bvps", "");
    testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", (root_ / "runtime").string());
    fs::create_directories(root_ / "runtime");
    fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // The running instance's event, as the program holds it.
    HANDLE running = CreateEventW(nullptr, FALSE, FALSE, u"Brimvel");
    ASSERT_NE(nullptr, running);
    std::string err;
    EXPECT_EQ(0, run(QStringLiteral("run"), {}, err, {{"XDG_RUNTIME_DIR", (root_ / "runtime").string()}})) << err;
    CloseHandle(running);
    const std::string program = (root_ / "build/debug/bin/brimvel").string();
    EXPECT_NE(std::string::npos, err.find("run: Brimvel already runs for you: this start asks it to show its window "
                                          "on the display it runs on (a hidden one, if ./scripts/run started it "
                                          "without a display), and ends; end the running one with: " +
                                          program + " -UnloadInvisible\n"))
        << err;
    EXPECT_EQ(std::string::npos, err.find("runs on the hidden virtual display")) << err;
    // The start itself still reaches the running program.
    EXPECT_NE(std::string::npos, contentsOf(log()).find("brimvel on :42:")) << contentsOf(log());
}

}  // namespace
