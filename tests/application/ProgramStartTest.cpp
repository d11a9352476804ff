// The built program `brimvel` started as a child with a fresh home: it holds
// the instance event, a run with "UnloadInvisible" ends it, and without a
// display it says so and ends.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "application/BrimvelAppBase.h"
#include "platform/Event.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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
    // ends the run with 1; the closing run waits for that and answers 0.
    QProcess unload;
    start(unload, {"-UnloadInvisible"}, false);
    EXPECT_EQ(0, end(unload)) << unload.readAllStandardError().toStdString();
    EXPECT_EQ(1, end(first, 5'000)) << first.readAllStandardError().toStdString();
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
