// The built program `brimvel` started as a child with a fresh home: it holds
// the instance event, a run with "UnloadInvisible" ends it, and without a
// display it says so and ends. Started as the test user, it refuses to run
// with raised privileges and to use a runtime folder, or a machine-wide
// folder, that is not its own.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "application/program/BrimvelAppBase.h"
#include "platform/process/Event.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A copy of the built program with the dictionary and the file-manager
// extension beside it, in a folder of `tree` that the test user can reach
// (the build tree need not be).
fs::path copyProgram(const testsupport::TempTree& tree) {
    const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(tree.root(), open, fs::perm_options::replace);
    fs::create_directories(tree / "program");
    fs::permissions(tree / "program", open, fs::perm_options::replace);
    const fs::path built = BRIMVEL_PROGRAM;
    fs::copy_file(built, tree / "program" / "brimvel");
    fs::copy_file(built.parent_path() / "brimvel.xml", tree / "program" / "brimvel.xml");
    fs::copy_file(built.parent_path() / "libbrimext.so", tree / "program" / "libbrimext.so");
    return tree / "program" / "brimvel";
}

// A home folder of the test user's below `tree`.
fs::path testUserHome(const testsupport::TempTree& tree) {
    fs::create_directories(tree / "home");
    testsupport::giveToTestUser(tree / "home");
    return tree / "home";
}

// Runs `program` with only `environment` (and the sanitizers' options and
// PATH of this process), ended after a minute; never returns.
[[noreturn]] void execProgram(const fs::path& program, std::vector<std::string> environment) {
    for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "BRIMVEL_NONINTERACTIVE"})
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    std::vector<char*> variables;
    for (std::string& variable : environment) variables.push_back(variable.data());
    variables.push_back(nullptr);
    std::string path = program.string();
    char* arguments[] = {path.data(), nullptr};
    alarm(60);
    execve(path.c_str(), arguments, variables.data());
    _exit(127);
}

// Runs `program` as the test user.
testsupport::ChildResult runAsTestUser(const fs::path& program, std::vector<std::string> environment) {
    return testsupport::runAsTestUser([&] { execProgram(program, environment); });
}

std::optional<uid_t> testUserId() {
    const char* configured = std::getenv("BRIMVEL_TEST_USER");
    const passwd* account = getpwnam(configured && *configured ? configured : "brimveltest");
    return account ? std::optional<uid_t>(account->pw_uid) : std::nullopt;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

class BuiltProgram : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "home");
        fs::create_directories(root_ / "runtime");
        fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    }

    // A fresh account's environment; offscreen unless `display` is false,
    // which leaves no display variable at all.
    QProcessEnvironment environment(bool display) const {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const QString& name : variables.keys()) {
            if (name.startsWith("XDG_") || name.startsWith("BRIMVEL_") || name == "DISPLAY" ||
                name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM")
                variables.remove(name);
        }
        variables.insert("HOME", QString::fromStdString((root_ / "home").string()));
        variables.insert("XDG_RUNTIME_DIR", QString::fromStdString((root_ / "runtime").string()));
        variables.insert("BRIMVEL_SYSTEM_CONFIG_DIR", QString::fromStdString((root_ / "system").string()));
        if (display) variables.insert("QT_QPA_PLATFORM", "offscreen");
        return variables;
    }

    void start(QProcess& program, const QStringList& arguments, bool display) const {
        program.setProcessEnvironment(environment(display));
        program.start(BRIMVEL_PROGRAM, arguments);
        ASSERT_TRUE(program.waitForStarted(10'000)) << program.errorString().toStdString();
    }

    // The exit status; -1 when it did not end within the bound or crashed.
    static int end(QProcess& program, int bound = 30'000) {
        if (!program.waitForFinished(bound) && program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5'000);
            return -1;
        }
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }

    // Whether the instance event of a program in this runtime folder can be
    // opened within `bound`.
    static bool instanceEventWithin(std::chrono::milliseconds bound) {
        const auto deadline = Clock::now() + bound;
        for (;;) {
            if (HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, application::kInstanceEventName)) {
                CloseHandle(event);
                return true;
            }
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    testsupport::TempTree root_;
    // This process meets the child's named events in the same folder.
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (root_ / "runtime").string()};
};

}  // namespace

TEST_F(BuiltProgram, HoldsTheInstanceEventUntilUnloadInvisibleEndsIt) {
    QProcess first;
    start(first, {}, true);
    EXPECT_TRUE(instanceEventWithin(std::chrono::seconds(10)))
        << first.readAllStandardError().toStdString();

    // The fresh account's first-password dialog sees the exit event and
    // the run ends through the program's usual end, with 0; the closing run
    // waits for that and answers 0.
    QProcess unload;
    start(unload, {"-UnloadInvisible"}, false);
    EXPECT_EQ(0, end(unload)) << unload.readAllStandardError().toStdString();
    EXPECT_EQ(0, end(first, 5'000)) << first.readAllStandardError().toStdString();
    EXPECT_FALSE(instanceEventWithin(std::chrono::milliseconds(0)));
}

TEST_F(BuiltProgram, WithoutADisplayItSaysSoAndEndsWithOne) {
    QProcess program;
    start(program, {}, false);
    EXPECT_EQ(1, end(program));
    const std::string errors = program.readAllStandardError().toStdString();
    EXPECT_NE(std::string::npos, errors.find("brimvel: no display to show the program on")) << errors;
    EXPECT_TRUE(fs::is_empty(root_ / "home")) << "a run without a display wrote into the home folder";
}

// File capabilities raise a program for whoever starts it, and Qt, which
// refuses only setuid starts, would load plugins from the folders the caller
// names. The copy with a capability ends with 1 and a line of its own before
// Qt says a word: Qt would list the plugin folders it searches and give up
// on the platform named here.
TEST_F(BuiltProgram, WithAFileCapabilityItRefusesToStartBeforeQtLoads) {
    if (const auto reason = testsupport::testUserUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    if (prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1)
        GTEST_SKIP() << "no_new_privs is set here: a file capability raises no program started from this process";
    testsupport::TempTree tree;
    const fs::path program = copyProgram(tree);
    struct statvfs volume {};
    if (statvfs(program.c_str(), &volume) == 0 && (volume.f_flag & ST_NOSUID) != 0)
        GTEST_SKIP() << "the temporary folder is mounted nosuid: file capabilities do not apply there";
    const fs::path home = testUserHome(tree);
    const std::string setcap = "setcap cap_sys_admin+ep '" + program.string() + "'";
    if (std::system(setcap.c_str()) != 0)
        GTEST_SKIP() << "setcap (libcap2-bin) could not give the copy a file capability";

    const testsupport::ChildResult result =
        runAsTestUser(program, {"HOME=" + home.string(), "QT_PLUGIN_PATH=" + home.string(), "QT_DEBUG_PLUGINS=1",
                                "QT_QPA_PLATFORM=brimvel-no-such-platform"});
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("brimvel: the program must not run with raised privileges"), std::string::npos)
        << result.err;
    EXPECT_EQ(lowerCase(result.out + result.err).find("qt"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_empty(home)) << "the refused start wrote into the home folder";
}

// Without XDG_RUNTIME_DIR the runtime folder is /tmp/brimvel-<uid>, which
// anyone may make first. The start names the folder and what is wrong with
// it and ends with 1, instead of taking the refused folder for a running
// instance and ending with 0. Runs alone (ALONE in tests/application/CMakeLists.txt):
// other tests use the test user's folder there.
TEST_F(BuiltProgram, AFallbackRuntimeFolderNotItsOwnEndsTheStartWithAMessage) {
    if (const auto reason = testsupport::testUserUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    const std::optional<uid_t> uid = testUserId();
    ASSERT_TRUE(uid);
    const fs::path runtime = "/tmp/brimvel-" + std::to_string(*uid);
    testsupport::TempTree tree;
    const fs::path program = copyProgram(tree);
    const fs::path home = testUserHome(tree);

    // The test user's own folder from an earlier run is put back afterwards.
    struct Restore {
        fs::path runtime, kept;
        ~Restore() {
            std::error_code ignored;
            fs::remove_all(runtime, ignored);
            if (!kept.empty()) fs::rename(kept, runtime, ignored);
        }
    } restore{runtime, {}};
    if (fs::exists(fs::symlink_status(runtime))) {
        restore.kept = runtime.string() + ".kept-" + std::to_string(getpid());
        fs::rename(runtime, restore.kept);
    }

    struct Case {
        const char* what;
        std::function<void()> make;
        std::string problem;
    };
    const Case cases[] = {
        {"another user's folder",
         [&] {
             fs::create_directory(runtime);
             fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
         },
         "it belongs to another user (uid " + std::to_string(geteuid()) + ")"},
        {"a link to a folder of the user's", [&] { fs::create_directory_symlink(home, runtime); }, "it is a link"},
        {"a file", [&] { std::ofstream(runtime) << "x"; }, "it is not a folder"},
    };
    for (const Case& c : cases) {
        c.make();
        const testsupport::ChildResult result =
            runAsTestUser(program, {"HOME=" + home.string(), "QT_QPA_PLATFORM=offscreen",
                                    "BRIMVEL_SYSTEM_CONFIG_DIR=" + (tree / "system").string()});
        EXPECT_EQ(result.signal, 0) << c.what << "\n" << result.err;
        EXPECT_EQ(result.exitCode, 1) << c.what << "\n" << result.err;
        const std::string line = "brimvel: the runtime folder " + runtime.string() + " cannot be used: " + c.problem;
        EXPECT_NE(result.err.find(line), std::string::npos) << c.what << "\n" << result.err;
        fs::remove_all(runtime);
    }
}

// With the group "brimvel" the user's instance event lives in the
// machine-wide folder /tmp/brimvel-global, which anyone may make first. A
// member's start names the folder an outsider made and what is wrong with it
// and ends with 1, instead of taking the refused folder for an instance of
// the user running. The group exists in a mount namespace of the program's
// own, which sees a group file with it and the test user as its member, so
// no other process meets the folder; the outsider is "nobody".
TEST_F(BuiltProgram, AMachineWideFolderOfAnOutsiderEndsAMembersStartWithAMessage) {
    if (const auto reason = testsupport::testUserUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    const passwd* outsider = getpwnam("nobody");
    if (!outsider) GTEST_SKIP() << "no account \"nobody\" to play the outsider";
    const uid_t outsiderId = outsider->pw_uid;
    const gid_t outsiderGroup = outsider->pw_gid;
    if (getgrnam("brimvel")) GTEST_SKIP() << "the group brimvel exists on this machine";
    if (testsupport::runInChild([] { _exit(unshare(CLONE_NEWNS) == 0 ? 0 : 3); }).exitCode != 0)
        GTEST_SKIP() << "no mount namespace can be made here";
    const char* configured = std::getenv("BRIMVEL_TEST_USER");
    const passwd* member = getpwnam(configured && *configured ? configured : "brimveltest");
    ASSERT_NE(member, nullptr);
    const uid_t memberId = member->pw_uid;
    const gid_t memberGroup = member->pw_gid;
    const std::string memberName = member->pw_name;
    gid_t groupId = 64000;
    while (getgrgid(groupId)) --groupId;

    testsupport::TempTree tree;
    const fs::path program = copyProgram(tree);
    const fs::path home = testUserHome(tree);
    fs::create_directories(tree / "runtime");
    fs::permissions(tree / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    testsupport::giveToTestUser(tree / "runtime");
    fs::copy_file("/etc/group", tree / "group");
    std::ofstream(tree / "group", std::ios::app) << "brimvel:x:" << groupId << ":" << memberName << "\n";
    fs::create_directories(tree / "elsewhere");

    const fs::path global = "/tmp/brimvel-global";
    struct Restore {
        fs::path global, kept;
        ~Restore() {
            std::error_code ignored;
            fs::remove_all(global, ignored);
            if (!kept.empty()) fs::rename(kept, global, ignored);
        }
    } restore{global, {}};
    if (fs::exists(fs::symlink_status(global))) {
        restore.kept = global.string() + ".kept-" + std::to_string(getpid());
        fs::rename(global, restore.kept);
    }

    const std::string outsiderText = "it belongs to a user outside the group brimvel (uid " +
                                     std::to_string(outsiderId) + ")";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string problem;
    };
    const Case cases[] = {
        {"the outsider's folder",
         [&] {
             fs::create_directory(global);
             ASSERT_EQ(0, chown(global.c_str(), outsiderId, outsiderGroup));
         },
         outsiderText},
        {"the outsider's link to a folder",
         [&] {
             fs::create_directory_symlink(tree / "elsewhere", global);
             ASSERT_EQ(0, lchown(global.c_str(), outsiderId, outsiderGroup));
         },
         "it is a link"},
    };
    const std::string groupFile = (tree / "group").string();
    const std::vector<std::string> environment = {
        "HOME=" + home.string(), "QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + (tree / "runtime").string(),
        "BRIMVEL_SYSTEM_CONFIG_DIR=" + (tree / "system").string()};
    for (const Case& c : cases) {
        c.make();
        const testsupport::ChildResult result = testsupport::runInChild([&] {
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount(groupFile.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0) {
                std::perror("namespace");
                _exit(98);
            }
            if (initgroups(memberName.c_str(), memberGroup) != 0 || setgid(memberGroup) != 0 ||
                setuid(memberId) != 0) {
                std::perror("test user");
                _exit(99);
            }
            execProgram(program, environment);
        });
        EXPECT_EQ(result.signal, 0) << c.what << "\n" << result.err;
        EXPECT_EQ(result.exitCode, 1) << c.what << "\n" << result.err;
        const std::string line =
            "brimvel: the machine-wide instance folder " + global.string() + " cannot be used: " + c.problem;
        EXPECT_NE(result.err.find(line), std::string::npos) << c.what << "\n" << result.err;
        EXPECT_EQ(result.err.find("already running"), std::string::npos) << c.what << "\n" << result.err;
        fs::remove_all(global);
    }
}
