/*
 * Tests how structured exceptions are reported. Each case runs in a child process so that the
 * hooks it installs and its exit code stay separate from other tests. Each case reports a
 * fabricated access-violation record and checks what reaches stderr, the settings writer and the
 * message box. Without a settings writer the report throws before printing anything. With one, it
 * turns overlay icons off for the current user's profile even though the box then fails.
 */
#include "shared/SehReport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/errors/LastError.h"
#include "platform/messages/MessageBoxService.h"
#include "shared/SettingsHook.h"
#include "support/ChildProcess.h"

namespace {

// Records what the report changes in the settings.
class TestSettingsWriter : public SettingsWriter {
public:
    // Appends key=value@profile; on each call, so a test can compare the whole sequence of writes
    // as one string.
    void setBool(const CString& key, bool value, const CString& profile) override {
        calls += FormatString(u"%s=%d@%s;", key, value ? 1 : 0, profile);
    }
    CString calls;
};

// A box that cannot be shown.
class FailingMessageBox : public platform::MessageBoxService {
public:
    int show(const platform::MessageBoxRequest& request) override {
        shown = request;
        throw std::runtime_error("no display");
    }
    platform::MessageBoxRequest shown;
};

// Builds a record with two parameters and an empty context; the tests compare against this
// record's own GetReport() rather than spelling the text out.
CSE accessViolation() {
    EXCEPTION_RECORD record;
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.NumberParameters = 2;
    record.ExceptionInformation[1] = 0x10;
    return CSE(record, CONTEXT{});
}

TEST(SehReport, WithoutSettingsItThrowsAndReportsNothing) {
    const auto result = testsupport::runInChild([] {
        try {
            reportSEHException(u"[Worker]", accessViolation());
        } catch (const std::exception& e) {
            // Exit 0 only for this exact message, 2 for any other exception, and 1 if nothing was
            // thrown at all.
            _exit(std::string(e.what()) == "[ settings::get ] can't get ProfileManager instance" ? 0 : 2);
        }
        _exit(1);
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err.find("SEH exception"), std::string::npos);
}

TEST(SehReport, TurnsOverlayIconsOffEvenWhenTheBoxFails) {
    const auto result = testsupport::runInChild([] {
        // Both variables are cleared so the report takes the path that reaches the message box
        // service.
        unsetenv("BRIMVEL_NONINTERACTIVE");
        unsetenv("BRIMVEL_MSGBOX_SCRIPT");
        TestSettingsWriter settings;
        FailingMessageBox box;
        setSettingsWriter(&settings);
        platform::setMessageBoxService(&box);
        // The report text must quote this value as 0x5.
        SetLastError(5);
        try {
            reportSEHException(u"[ProfileManager::save_loop]", accessViolation());
        } catch (const std::runtime_error&) {
        }
        const CString text = u"\n[ProfileManager::save_loop]\nSEH exception is catched. GetLastError is: 0x5," +
                             accessViolation().GetReport();
        // Exactly one settings write, for the current-user profile, is expected. The box must show
        // the report as its text, the same text after a fixed prefix as its caption, and an OK
        // button only.
        const bool ok = settings.calls == u"Use Overlay Icons=0@__CurrentUser_PROFILE_ID__;" &&
                        box.shown.text == text && box.shown.caption == u"An unknown error occured: " + text &&
                        box.shown.type == MB_OK;
        _exit(ok ? 0 : 1);
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.err.find("SEH exception is catched"), std::string::npos);
}

}  // namespace
