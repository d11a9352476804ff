/*
 * Tests access to settings through settings::get and settings::set: the errors with no manager
 * running, starting and stopping, how the current-user alias resolves, failures on profile names
 * and keys, and side effects that read user settings such as file time formatting, the shell icon
 * refresh and crash reports. runtimeErrorOf and easyExceptionOf run a call and return what it
 * threw, so tests compare the exact message and the translates flag. Tests that touch process-wide
 * state run in a child through runInChildWithSettings and report through the exit code. The last
 * test starts and stops the settings repeatedly while reader threads keep reading.
 */
#include "settings/Settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <any>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "SettingsFixture.h"
#include "platform/process/Event.h"
#include "platform/shell/ShellNotifier.h"
#include "platform/time/FileTime.h"
#include "settings/ProfileManager.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "shared/EasyException.h"
#include "shared/SehReport.h"
#include "shared/SettingsHook.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace {

using settings::kCommonProfile;
using settings::kCurrentUserProfile;
using settings::details::ProfileManager;
namespace keys = settings::keys;

// Returns a fixed text when nothing is thrown, so a comparison with the expected message fails
// instead of passing silently; other exception types propagate out.
template <class Call>
std::string runtimeErrorOf(Call call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no exception";
}

// Returns a CEasyException with the message "no exception" when the call does not throw, so the
// message check then fails.
template <class Call>
CEasyException easyExceptionOf(Call call) {
    try {
        call();
    } catch (const CEasyException& e) {
        return e;
    }
    return CEasyException(u"no exception", false);
}

// Without a fixture no manager exists: get and set both throw runtime_error with the same
// settings::get message, check throws an untranslated CEasyException, and instance is null.
TEST(SettingsLifecycle, WithoutManagerEveryAccessThrows) {
    const std::string noManager = "[ settings::get ] can't get ProfileManager instance";
    EXPECT_EQ(runtimeErrorOf([] { settings::get<bool>(keys::UseOverlayIcons, kCurrentUserProfile); }), noManager);
    EXPECT_EQ(runtimeErrorOf([] { settings::set<bool>(keys::UseOverlayIcons, true, kCurrentUserProfile); }), noManager);
    const CEasyException check = easyExceptionOf([] { ProfileManager::check(); });
    EXPECT_EQ(check.message(), u"[ ProfileManager::check ] manager not exists");
    EXPECT_FALSE(check.translates());
    EXPECT_EQ(ProfileManager::instance(), nullptr);
}

// With the fixture already running, initialize returns false and leaves created false; after
// shutdown every access throws, a second shutdown is harmless, and a new initialize reads back the
// common profile written at the stop.
TEST_F(SettingsFixture, StartsOnceAndStopsCompletely) {
    bool created = true;
    EXPECT_FALSE(settings::initialize(created));
    EXPECT_FALSE(created);
    EXPECT_EQ(settings::get<CString>(keys::CurrentUser, kCommonProfile), kCommonProfile);
    EXPECT_NE(settingsWriter(), nullptr);
    settings::shutdown();
    EXPECT_EQ(settingsWriter(), nullptr);
    EXPECT_THROW(settings::get<CString>(keys::DefaultGuiLanguage, kCommonProfile), std::runtime_error);
    settings::shutdown();
    // The common profile written at the stop is read again.
    ASSERT_TRUE(settings::initialize(created));
    EXPECT_FALSE(created);
    EXPECT_EQ(settings::get<CString>(keys::DefaultGuiLanguage, kCommonProfile), u"English");
}

// With no user loaded, kCurrentUserProfile resolves to the common profile, so common keys read and
// per-user keys fail as not found.
TEST_F(SettingsFixture, CurrentUserIsTheCommonProfileUntilAUserIsLoaded) {
    EXPECT_EQ(settings::get<CString>(keys::DefaultGuiLanguage, kCurrentUserProfile), u"English");
    EXPECT_EQ(runtimeErrorOf([] { settings::get<bool>(keys::UseOverlayIcons, kCurrentUserProfile); }),
              "[ UserProfile::find_property ] property: 'Use Overlay Icons' not found");
}

// Each addUser makes that user current and records it in CurrentUser: a set through
// kCurrentUserProfile lands on the last user loaded, switching users leaves the earlier user's
// value intact, and create returns false for a name that already exists.
TEST_F(SettingsFixture, CurrentUserFollowsTheUserLastLoaded) {
    addUser(u"alice");
    settings::set<int>(keys::ReminderType, 3, kCurrentUserProfile);
    EXPECT_EQ(settings::get<int>(keys::ReminderType, u"alice"), 3);
    addUser(u"bob");
    EXPECT_EQ(settings::get<CString>(keys::CurrentUser, kCommonProfile), u"bob");
    EXPECT_EQ(settings::get<int>(keys::ReminderType, kCurrentUserProfile), 0);
    EXPECT_EQ(settings::get<int>(keys::ReminderType, u"alice"), 3);
    // A new user's language comes from the common profile.
    settings::set<CString>(keys::DefaultGuiLanguage, u"Deutsch", kCommonProfile);
    addUser(u"carol");
    EXPECT_EQ(settings::get<CString>(keys::CurrentLanguage, kCurrentUserProfile), u"Deutsch");
    EXPECT_FALSE(ProfileManager::check()->create(u"carol"));
}

// There are three distinct failures: an empty name is a translated CEasyException from
// find_profile, an unknown name is untranslated and carries the name as detail1, and a CurrentUser
// naming a missing profile has its own message.
TEST_F(SettingsFixture, ProfileNameFailures) {
    const CEasyException empty = easyExceptionOf([] { settings::get<bool>(keys::UseOverlayIcons, u""); });
    EXPECT_EQ(empty.message(), u"[ ProfileManager::find_profile ] empty profile name");
    EXPECT_TRUE(empty.translates());

    const CEasyException missing = easyExceptionOf([] { settings::get<bool>(keys::UseOverlayIcons, u"dave"); });
    EXPECT_EQ(missing.message(), u"can't found settings profile: ");
    EXPECT_EQ(missing.detail1(), u"dave");
    EXPECT_FALSE(missing.translates());

    settings::set<CString>(keys::CurrentUser, u"dave", kCommonProfile);
    const CEasyException current =
        easyExceptionOf([] { settings::get<bool>(keys::UseOverlayIcons, kCurrentUserProfile); });
    EXPECT_EQ(current.message(), u"can't find current profile by 'current_user' property");
    EXPECT_FALSE(current.translates());
}

// Profile names compare case-sensitively: two names differing only in case are separate profiles,
// and a third casing matches neither.
TEST_F(SettingsFixture, NamesDifferingInCaseAreTwoProfiles) {
    addUser(u"Alice");
    addUser(u"alice");
    settings::set<bool>(keys::UseCompression, true, u"Alice");
    EXPECT_TRUE(settings::get<bool>(keys::UseCompression, u"Alice"));
    EXPECT_FALSE(settings::get<bool>(keys::UseCompression, u"alice"));
    EXPECT_THROW(settings::get<bool>(keys::UseCompression, u"ALICE"), CEasyException);
}

// The wrong type (bad_any_cast on get and on set) and an unknown key each throw without marking
// the profile modified or changing the stored true.
TEST_F(SettingsFixture, FailedAccessChangesNothing) {
    settings::UserProfile& alice = addUser(u"alice");
    settings::set<bool>(keys::UseCompression, true, u"alice");
    alice.serialize();
    ASSERT_FALSE(alice.isModified());

    EXPECT_THROW(settings::get<int>(keys::UseCompression, u"alice"), std::bad_any_cast);
    EXPECT_THROW(settings::set<int>(keys::UseCompression, 0, u"alice"), std::bad_any_cast);
    EXPECT_EQ(runtimeErrorOf([] { settings::set<bool>(u"No Such Key", true, u"alice"); }),
              "[ UserProfile::find_property ] property: 'No Such Key' not found");
    EXPECT_FALSE(alice.isModified());
    EXPECT_TRUE(settings::get<bool>(keys::UseCompression, u"alice"));

    // The lock was released on every way out: another thread gets through.
    bool read = false;
    std::thread([&] { read = settings::get<bool>(keys::UseCompression, u"alice"); }).join();
    EXPECT_TRUE(read);

    // Setting the value the key already holds still marks the profile modified, so the flag
    // follows successful sets, not changed values.
    settings::set<bool>(keys::UseCompression, true, u"alice");
    EXPECT_TRUE(alice.isModified());
}

// The zone is set before the save thread starts and restored after it ended:
// setting the environment while another thread reads it can crash that thread.
class SettingsInBerlin : public SettingsFixture {
protected:
    // The optional lets the zone change run in the base fixture's hook rather than in the
    // constructor.
    void setUpEnvironment() override { zone_.emplace("Europe/Berlin"); }

private:
    std::optional<testsupport::ScopedTimeZone> zone_;
};

TEST_F(SettingsInBerlin, FormatsFileTimesInTheUsersPattern) {
    addUser(u"alice");
    std::tm utc{};
    // tm_year counts from 1900 and tm_mon from 0; the fields are UTC, and Berlin's summer offset
    // of two hours turns 12:30:05 into the 14:30:05 in every expected text.
    utc.tm_year = 107, utc.tm_mon = 5, utc.tm_mday = 15, utc.tm_hour = 12, utc.tm_min = 30, utc.tm_sec = 5;
    const FILETIME time = platform::fileTimeFromTimeT(timegm(&utc));
    const struct {
        int format;
        const char16_t* text;
    } cases[] = {{0, u"06/15/07 14:30:05"},
                 {1, u"15/06/07 14:30:05"},
                 {2, u"07/06/15 14:30:05"},
                 {3, u"06/15/07 14:30:05"},
                 // A number no version wrote shows the language's own form
                 // rather than leaving every date blank.
                 {4, u"06/15/07 14:30:05"}};
    // With this date the texts show format 0 and 3 as month/day/year, 1 as day/month/year and 2 as
    // year/month/day, while 4 gives the same form as 0.
    for (const auto& c : cases) {
        settings::set<int>(keys::DateTimeFormat, c.format, kCurrentUserProfile);
        EXPECT_EQ(formatFileTime(time), c.text) << c.format;
    }
}

// Records what the program tells the file manager.
class TestShellNotifier : public platform::ShellNotifier {
public:
    void changeNotify(LONG, UINT, intptr_t, intptr_t) override { ++calls; }
    int calls = 0;
};

TEST_F(SettingsFixture, RefreshesShellIconsOnlyWhenTheUserShowsThem) {
    testsupport::TempTree runtime;
    testsupport::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.root().string());
    // The refresh keeps the freeze event for the life of the process.
    const auto result = runInChildWithSettings([] {
        HANDLE freeze = CreateEventW(nullptr, TRUE, TRUE, u"BrimvelRefreshFreeze");
        TestShellNotifier notifier;
        platform::setShellNotifier(&notifier);
        addUser(u"alice");
        settings::set<bool>(keys::UseOverlayIcons, false, kCurrentUserProfile);
        refreshShellIconsIfEnabled();
        if (notifier.calls != 0) _exit(1);
        settings::set<bool>(keys::UseOverlayIcons, true, kCurrentUserProfile);
        refreshShellIconsIfEnabled();
        _exit(freeze && notifier.calls > 0 ? 0 : 2);
    });
    EXPECT_EQ(result.exitCode, 0);
}

TEST_F(SettingsFixture, CrashReportsTurnTheCurrentUsersOverlayIconsOff) {
    // In the child, exit 2 means the icons were already off before the report, and exit 1 that
    // reportSEHException, given an access-violation record and an empty context, left them on.
    const auto result = runInChildWithSettings([] {
        addUser(u"alice");
        if (!settings::get<bool>(keys::UseOverlayIcons, u"alice")) _exit(2);
        setenv("BRIMVEL_NONINTERACTIVE", "1", 1);
        EXCEPTION_RECORD record;
        record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
        reportSEHException(u"[Worker]", CSE(record, CONTEXT{}));
        _exit(settings::get<bool>(keys::UseOverlayIcons, u"alice") ? 1 : 0);
    });
    EXPECT_EQ(result.exitCode, 0);
}

// A read on a worker thread while the UI thread stops and restarts the
// settings either gets a value or an exception, never a freed manager.
TEST(SettingsConcurrency, ReadsDuringShutdownNeverUseAFreedManager) {
    // This test runs without the fixture, so it points both configuration directories at a fresh
    // temporary tree and sets the save timing itself, restoring the default after the loop.
    testsupport::TempTree tree;
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", tree.root().string());
    testsupport::ScopedEnv system("BRIMVEL_SYSTEM_CONFIG_DIR", (tree / "system").string());
    ProfileManager::setSaveTiming({std::chrono::milliseconds(1), 1000000, std::chrono::milliseconds(0)});
    std::atomic<bool> stop{false};
    std::atomic<int> values{0};
    std::vector<std::thread> readers;
    // Each reader counts only successful reads and swallows the two exception types a missing
    // manager produces; any other exception escaping the thread ends the process.
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                try {
                    if (settings::get<CString>(keys::DefaultGuiLanguage, kCommonProfile) == u"English") ++values;
                } catch (const std::runtime_error&) {
                } catch (const CEasyException&) {
                }
            }
        });
    }
    bool created = false;
    // 300 start and stop cycles with a yield in between, so readers meet the manager while it is
    // live, stopping or absent.
    for (int i = 0; i < 300; ++i) {
        if (!settings::initialize(created)) {
            ADD_FAILURE() << "the settings did not start";
            break;
        }
        std::this_thread::yield();
        settings::shutdown();
    }
    stop = true;
    for (std::thread& reader : readers) reader.join();
    ProfileManager::setSaveTiming({});
    // The count of successful reads depends on scheduling, so it is only logged, not checked.
    SUCCEED() << values.load() << " reads found a manager";
}

}  // namespace
