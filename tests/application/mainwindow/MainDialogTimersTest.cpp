// The main window's ticks on an injected clock in Berlin time: which checks
// each timer runs, the reminder and its postponements, the scheduled backup
// with its minute, its days and its storage prompt, the realtime flush and
// the backup list's row states.
#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "application/IdleMainDialogServices.h"
#include "application/MainWindowFixture.h"
#include "application/dialogs/ReminderDialog.h"
#include "application/mainwindow/BackupSchedule.h"
#include "application/mainwindow/MainDialog.h"
#include "application/program/PrivateMessages.h"
#include "operations/AbstractOperation.h"
#include "operations/DispatchingEventSink.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/time/FileTime.h"
#include "platform/time/LocalTime.h"
#include "prettyui/dialogs/MsgBox.h"
#include "prettyui/dialogs/SkinnedMessageBoxService.h"
#include "realtime/ItemChangeMonitor.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/EventHandle.h"
#include "support/ManualClock.h"
#include "support/ManualTimerClock.h"
#include "support/TestEnvironment.h"
#include "support/TestToolkitHost.h"

namespace {

namespace fs = std::filesystem;
using dialogs::CMainDialog;
using dialogs::CReminderDialog;
using settings::kCurrentUserProfile;

// The engine as the ticks see it: each answer is a field, each start counted.
class TimerServices : public apptest::IdleMainDialogServices {
public:
    // The answers the dialog asks for are plain fields that the tests flip between calls. By
    // default nothing is pending or running and the storage is present.
    bool nonScanOperationPending() override { return pending; }
    bool isOperationRunning() override { return running; }
    bool startBackup() override {
        ++backups;
        return true;
    }
    bool isTargetDevicePresent() override { return present; }
    HANDLE instanceEvent() override { return instance.get(); }
    // Counts each reminder shown, hands the test's postponement choice back through the out
    // parameter and returns the test's answer. With the defaults this means "later" with choice 1.
    int runReminder(CWnd*, int& postpone) override {
        ++reminders;
        postpone = postponeChoice;
        return answer;
    }
    // Hands over the collected paths and empties the field in one step. A test can therefore tell
    // whether the dialog asked for them by checking that changes is empty afterwards. With nothing
    // collected it returns false and leaves paths untouched.
    bool flushRealtimeChanges(std::vector<CString>& paths) override {
        if (changes.empty()) return false;
        paths = std::exchange(changes, {});
        return true;
    }

    bool pending = false;
    bool running = false;
    bool present = true;
    int backups = 0;
    int reminders = 0;
    int answer = CReminderDialog::kLater;
    int postponeChoice = 1;
    std::vector<CString> changes;
    EventHandle instance{false, false};
};

// Answers each box through a function of the test.
class CallbackBoxes : public platform::MessageBoxService {
public:
    // Records every request before answering, so a test can inspect all prompts after its script
    // has ended, even when onShow has been swapped in between.
    int show(const platform::MessageBoxRequest& request) override {
        shown.push_back(request);
        return onShow(request);
    }
    // By default every box is answered with the second button.
    std::function<int(const platform::MessageBoxRequest&)> onShow = [](const auto&) { return MSG_RESULT_SECOND; };
    std::vector<platform::MessageBoxRequest> shown;
};

class MainDialogTimersTest : public apptest::MainWindowFixture {
protected:
    void SetUp() override {
        // The base setup runs first and a fatal failure there stops this setup. The settings below
        // are written after it, into the profile the base prepared.
        ASSERT_NO_FATAL_FAILURE(apptest::MainWindowFixture::SetUp());
        settings::set<bool>(settings::keys::ShowWizardAtFirstStart, false, kCurrentUserProfile);
        settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_NETWORK_SHARE,
                                                    kCurrentUserProfile);
        settings::tools::SaveBackupList({});
        // The first-tick state outlives a dialog, so it is cleared here and again before each new
        // dialog in a loop. Each run then starts like a fresh program.
        dialogs::CMainDialog::ForgetFirstTickForNextRun();
        // Starts from a closed storage prompt, so a test sees the prompt opening as the flag
        // turning false.
        dialogs::g_storagePromptClosed = true;
    }
    void TearDown() override {
        ::clearOperationQueue(false);
        apptest::MainWindowFixture::TearDown();
    }

    // Builds a local wall time in the zone set by zone_, which is Berlin for every test here.
    // std::tm counts years from 1900 and months from zero, so local(2027, 1, 4, 12, 0) fills
    // tm_year 127 and tm_mon 0. value() keeps a time that cannot be made from passing silently.
    static time_t local(int y, int mo, int d, int h, int mi, int s = 0) {
        std::tm wall{};
        wall.tm_year = y - 1900, wall.tm_mon = mo - 1, wall.tm_mday = d;
        wall.tm_hour = h, wall.tm_min = mi, wall.tm_sec = s;
        return platform::makeLocalTime(wall).value();
    }
    // wall is optional so a test can reset it and start again at another moment. emplace replaces
    // any clock already there.
    void startAt(time_t t) { wall.emplace(platform::fileTimeFromTimeT(t)); }
    // Wall time and window timers move on together.
    void tick(uint64_t ms) {
        wall->advance(ms);
        timers.advance(ms);
    }
    static void mode(settings::backupmode value) {
        settings::set<settings::backupmode>(settings::keys::BackupMode, value, kCurrentUserProfile);
    }
    static void setTime(const char16_t* key, time_t t) { settings::set<CTime>(key, CTime(t), kCurrentUserProfile); }
    static time_t timeOf(const char16_t* key) { return settings::get<CTime>(key, kCurrentUserProfile).GetTime(); }
    // The schedule time counts half hours from midnight: 17 is 08:30 (17 × 30 = 510 minutes), 5 is
    // 02:30 and 40 is 20:00.
    static void schedule(int type, int halfHours) {
        mode(settings::BACKUP_SCHEDULED);
        settings::set<int>(settings::keys::ScheduleType, type, kCurrentUserProfile);
        settings::set<int>(settings::keys::ScheduleTime, halfHours, kCurrentUserProfile);
    }
    void run(CMainDialog& dialog, const std::function<void()>& script) {
        apptest::runHostedMainWindow(dialog, host, script);
    }

    // Members are built in declaration order. The zone and the temporary tree come before the
    // environment that points the configuration directories into that tree, because config_ and
    // system_ read home_ in their initializers.
    testsupport::ScopedTimeZone zone_{"Europe/Berlin"};
    testsupport::TempTree home_;
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").string()};
    testsupport::ScopedEnv system_{"BRIMVEL_SYSTEM_CONFIG_DIR", (home_ / "system").string()};
    testsupport::TestToolkitHost host;
    testsupport::ManualTimerClock timers;
    std::optional<testsupport::ManualClock> wall;
    TimerServices services;
};

// ---- dispatch

TEST_F(MainDialogTimersTest, OnlyTheIdleTickAndAManualHousekeepingTickRunTheCommonChecks) {
    // The instance event shows the window from the common checks only.
    const struct {
        UINT_PTR id;
        settings::backupmode mode;
        bool common;
    } cases[] = {{dialogs::TIMER_IDLE_COUNTER, settings::BACKUP_SCHEDULED, true},
                 {dialogs::TIMER_HOUSEKEEPING, settings::BACKUP_MANUAL, true},
                 {dialogs::TIMER_HOUSEKEEPING, settings::BACKUP_SCHEDULED, false},
                 {dialogs::TIMER_HOUSEKEEPING, settings::BACKUP_REALTIME, false},
                 {dialogs::TIMER_ITEM_STATES, settings::BACKUP_MANUAL, false},
                 {dialogs::TIMER_TRAY_ANIMATION, settings::BACKUP_MANUAL, false}};
    // Type 0 with 40 half hours schedules 20:00, far from noon, so no scheduled backup interferes
    // with the cases.
    startAt(local(2027, 1, 4, 12, 0));
    schedule(0, 40);
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "timer " << c.id << " mode " << c.mode);
            mode(c.mode);
            // Each case hides the window and raises the instance event. Afterwards the window is
            // visible only if the timer ran the common checks, and the event is reset so the next
            // case starts clean.
            dialog.ShowWindow(SW_HIDE);
            SetEvent(services.instance.get());
            dialog.SendMessage(WM_TIMER, c.id, 0);
            EXPECT_EQ(c.common, dialog.IsWindowVisible() != FALSE);
            ResetEvent(services.instance.get());
        }
    });
}

TEST_F(MainDialogTimersTest, NoModeCheckWhileARunOrTheReminderIsOn) {
    startAt(local(2027, 1, 4, 12, 0));
    mode(settings::BACKUP_REMINDER);
    // The last backup lies a year back, so in reminder mode the reminder is due as soon as nothing
    // blocks the check.
    setTime(settings::keys::LastBackupTime, local(2026, 1, 1, 0, 0));
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        services.pending = true;
        EXPECT_FALSE(dialog.CheckBackupMode());
        services.pending = false;
        dialog.m_reminderShowing = true;
        EXPECT_FALSE(dialog.CheckBackupMode());
        dialog.m_reminderShowing = false;
        EXPECT_EQ(0, services.reminders);
        // Once neither a pending run nor an open reminder blocks it, the check shows the reminder
        // exactly once and reports true. Manual mode reports false, and the other three modes
        // report true.
        EXPECT_TRUE(dialog.CheckBackupMode());
        EXPECT_EQ(1, services.reminders);
        mode(settings::BACKUP_MANUAL);
        EXPECT_FALSE(dialog.CheckBackupMode());
        for (settings::backupmode other : {settings::BACKUP_REALTIME, settings::BACKUP_ON_SHUTDOWN,
                                           settings::BACKUP_AFTER_START}) {
            mode(other);
            EXPECT_TRUE(dialog.CheckBackupMode());
        }
    });
}

// ---- the reminder

TEST_F(MainDialogTimersTest, APostponedReminderComesBackAfterItsTimeButNeverWithinTheInterval) {
    const time_t start = local(2027, 1, 4, 12, 0);
    startAt(start);
    mode(settings::BACKUP_REMINDER);
    // "Reminder Type" 1: every 3.5 days, 84 hours.
    settings::set<int>(settings::keys::ReminderType, 1, kCurrentUserProfile);
    // The last backup lies 100 hours back, beyond the 84-hour interval, so the first tick shows
    // the reminder.
    setTime(settings::keys::LastBackupTime, start - 100 * 3600);
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        tick(1000);
        ASSERT_EQ(1, services.reminders);
        EXPECT_EQ(1, dialog.m_reminderState);
        // The show time recorded is that of the first tick, start + 1. The answer "later" with
        // choice 1 leaves postponement state 1.
        EXPECT_EQ(start + 1, timeOf(settings::keys::LastReminderShow));
        EXPECT_FALSE(dialog.m_reminderShowing);
        // Only the wall clock moves here, to start + 1799. The next tick at start + 1800 is 1799 s
        // after the show and shows nothing. The tick after it, at start + 1801, reaches the full
        // 1800 s of state 1 and shows the reminder again.
        wall->advance(30 * 60 * 1000 - 2000);
        tick(1000);
        EXPECT_EQ(1, services.reminders);
        tick(1000);
        EXPECT_EQ(2, services.reminders);
        // A backup since: the interval runs again from it.
        setTime(settings::keys::LastBackupTime, timeOf(settings::keys::LastReminderShow) - 3600);
        wall->advance(31 * 60 * 1000);
        // The postponement has passed, but only 1 h 31 min have run since the new backup, far
        // short of 84 hours. After another 83 hours the total is 84 h 31 min and the reminder is
        // due.
        EXPECT_FALSE(dialog.IsReminderDue());
        wall->advance(83 * 3600 * 1000);
        EXPECT_TRUE(dialog.IsReminderDue());
        // Without a postponement only the full interval since the last show counts.
        dialog.m_reminderState = 0;
        setTime(settings::keys::LastReminderShow, dialogs::schedule::Now() - 3600);
        EXPECT_FALSE(dialog.IsReminderDue());
    });
}

TEST_F(MainDialogTimersTest, TheRemindersAnswerSetsThePostponementOrStartsTheBackup) {
    const struct {
        int answer;
        int choice;
        int state;
        int backups;
    } cases[] = {{CReminderDialog::kStart, 2, 0, 1},
                 {CReminderDialog::kLater, 1, 1, 0},
                 {CReminderDialog::kLater, 2, 2, 0},
                 {CReminderDialog::kLater, 3, 3, 0},
                 {CReminderDialog::kLater, 0, 2, 0},
                 {CReminderDialog::kCancel, 3, 0, 0}};
    startAt(local(2027, 1, 4, 12, 0));
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "answer " << c.answer << " choice " << c.choice);
            // Each case starts from state 2 and from tab 1. Choice 0 then shows that the state is
            // kept, and a start shows the switch back to page 0.
            dialog.m_reminderState = 2;
            dialog.m_tabs.SelectTab(1);
            services.backups = 0;
            services.answer = c.answer;
            services.postponeChoice = c.choice;
            dialog.ShowReminder();
            EXPECT_EQ(c.state, dialog.m_reminderState);
            EXPECT_EQ(c.backups, services.backups);
            if (c.backups) {
                EXPECT_EQ(0, dialog.m_currentPage);
            }
        }
    });
}

// ---- the schedule

TEST_F(MainDialogTimersTest, TheScheduledMinuteStartsOneBackupUnlessTheScheduleChanged) {
    // "Schedule Time" 17: 08:30, Monday to Friday.
    const time_t before = local(2027, 1, 4, 8, 29, 59);
    // Monday 2027-01-04, a weekday for type 1. The last automatic run was on Friday at 08:30.
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed);
        startAt(before - 1);
        schedule(1, 17);
        settings::set<bool>(settings::keys::ScheduleChanged, changed, kCurrentUserProfile);
        setTime(settings::keys::LastAutoBackupTime, local(2027, 1, 1, 8, 30));
        services.backups = 0;
        dialogs::CMainDialog::ForgetFirstTickForNextRun();
        CMainDialog dialog(nullptr, &services);
        run(dialog, [&] {
            // This tick reaches 08:29:59, one second short of the minute. The three ticks after it
            // fall on 08:30:00, 08:30:01 and 08:30:02.
            tick(1000);
            EXPECT_EQ(0, services.backups);
            for (int second = 0; second < 3; ++second) tick(1000);
            // startBackup keeps no state of its own, so only the dialog's own record limits the
            // starts. Without the changed flag the stored start time at 08:30:00 holds back the
            // two later ticks in the minute. With the flag each tick starts again, and the last
            // start, before + 3, is what gets stored.
            EXPECT_EQ(changed ? 3 : 1, services.backups);
            EXPECT_EQ(1, dialog.RunTrigger());
            EXPECT_EQ(changed ? before + 3 : before + 1, timeOf(settings::keys::LastAutoBackupTime));
        });
        // Drops the clock so the next round's startAt begins from a fresh one.
        wall.reset();
    }
}

TEST_F(MainDialogTimersTest, TheScheduleRunsOnlyOnItsDays) {
    const struct {
        int type;
        int y, mo, d;
        bool runs;
    } cases[] = {{1, 2027, 1, 9, false}, {1, 2027, 1, 10, false}, {1, 2027, 1, 11, true}, {3, 2027, 1, 11, true},
                 {3, 2027, 1, 12, false}, {9, 2027, 1, 10, true},  {9, 2027, 1, 11, false}, {2, 2027, 1, 31, true},
                 {2, 2027, 2, 28, true},  {2, 2028, 2, 28, false}, {2, 2028, 2, 29, true},  {2, 2027, 3, 31, true},
                 {2, 2027, 3, 30, false}, {0, 2027, 1, 9, true}};
    startAt(local(2026, 12, 1, 8, 30));
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " on " << c.y << "-" << c.mo << "-" << c.d);
            schedule(c.type, 17);
            // A last run a year back leaves only the day to decide. Each case then restarts the
            // wall clock ten seconds into 08:30 of its day.
            setTime(settings::keys::LastAutoBackupTime, local(2026, 1, 1, 8, 30));
            wall.reset();
            startAt(local(c.y, c.mo, c.d, 8, 30, 10));
            EXPECT_EQ(c.runs, dialog.IsScheduledBackupDue());
        }
    });
}

TEST_F(MainDialogTimersTest, ALaterStartWithinADayLetsTheScheduledMinutePass) {
    const struct {
        int h, mi;
        int dayOffset;
        bool due;
    } lastStarts[] = {{23, 0, -1, false}, {8, 29, 0, true}, {8, 0, -1, true}, {8, 31, -2, true}};
    startAt(local(2027, 1, 5, 8, 30, 5));
    schedule(0, 17);
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        for (const auto& c : lastStarts) {
            SCOPED_TRACE(testing::Message() << c.dayOffset << " " << c.h << ":" << c.mi);
            setTime(settings::keys::LastAutoBackupTime, local(2027, 1, 5 + c.dayOffset, c.h, c.mi));
            EXPECT_EQ(c.due, dialog.IsScheduledBackupDue());
        }
        // A start that lies ahead (the clock was set back) holds nothing back.
        setTime(settings::keys::LastAutoBackupTime, local(2027, 1, 6, 9, 0));
        EXPECT_TRUE(dialog.IsScheduledBackupDue());
    });
}

TEST_F(MainDialogTimersTest, AMissedScheduleShowsThePostponedReminderAfterItsReferenceMidnight) {
    // Now: Wednesday 2027-03-10 12:00, past every scheduled minute (08:30).
    const struct {
        int type;
        int refDay;
    } cases[] = {{0, 9}, {1, 9}, {2, -1}, {3, 8}, {5, 10}, {9, 7}};
    // Reference midnights for a Wednesday: type 0 and type 1 use Tuesday the 9th, type 2 the last
    // day of February, type 3 Monday the 8th, type 5 the day itself and type 9 Sunday the 7th.
    startAt(local(2027, 3, 10, 12, 0));
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << c.type);
            schedule(c.type, 17);
            const time_t reference = c.refDay < 0 ? local(2027, 2, 28, 0, 0) : local(2027, 3, c.refDay, 0, 0);
            const struct {
                time_t lastAuto;
                int state;
                bool shown;
            } variants[] = {{reference - 1, 1, true}, {reference, 1, false}, {reference - 1, 0, false}};
            for (const auto& v : variants) {
                setTime(settings::keys::LastAutoBackupTime, v.lastAuto);
                setTime(settings::keys::LastReminderShow, dialogs::schedule::Now() - 3600);
                dialog.m_reminderState = v.state;
                services.reminders = 0;
                EXPECT_FALSE(dialog.IsScheduledBackupDue());
                EXPECT_EQ(v.shown ? 1 : 0, services.reminders) << v.lastAuto << " state " << v.state;
            }
            // Not before its postponement has passed since it was last shown.
            setTime(settings::keys::LastAutoBackupTime, reference - 1);
            // Shown 60 s ago under state 1, whose postponement is 30 minutes, so it stays hidden.
            setTime(settings::keys::LastReminderShow, dialogs::schedule::Now() - 60);
            dialog.m_reminderState = 1;
            services.reminders = 0;
            dialog.IsScheduledBackupDue();
            EXPECT_EQ(0, services.reminders);
        }
    });
}

TEST_F(MainDialogTimersTest, OnTheSpringChangeA0230ScheduleDoesNotRunThatDay) {
    // 2027-03-28 in Berlin: 02:00 CET is followed by 03:00 CEST.
    startAt(local(2027, 3, 28, 1, 59, 0));
    // 02:30 every day, with the last run the day before at the same minute.
    schedule(0, 5);
    setTime(settings::keys::LastAutoBackupTime, local(2027, 3, 27, 2, 30));
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        // Ninety real minutes from 01:59 CET end at 04:28 CEST. They skip the hour in which 02:30
        // would fall, so no minute of them is due. On the next day 02:30 exists again and is due.
        for (int minute = 0; minute < 90; ++minute) {
            EXPECT_FALSE(dialog.IsScheduledBackupDue()) << minute;
            wall->advance(60 * 1000);
        }
        wall.reset();
        startAt(local(2027, 3, 29, 2, 30, 0));
        EXPECT_TRUE(dialog.IsScheduledBackupDue());
    });
}

TEST_F(MainDialogTimersTest, InTheAutumnOverlapTheRepeatedMinuteRunsOnce) {
    // 2027-10-31 in Berlin: 02:30 comes at 00:30 UTC (summer time) and again
    // at 01:30 UTC (winter time).
    std::tm first{};
    // 2027-10-31 00:30 read as UTC through timegm, which ignores the local zone. tm_year 127 is
    // 2027 and tm_mon 9 is October. The extra 5 s put the clock inside the scheduled minute at
    // 02:30:05 CEST.
    first.tm_year = 127, first.tm_mon = 9, first.tm_mday = 31, first.tm_hour = 0, first.tm_min = 30;
    const time_t summer = timegm(&first) + 5;
    startAt(summer);
    schedule(0, 5);
    setTime(settings::keys::LastAutoBackupTime, summer - 86400);
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        EXPECT_TRUE(dialog.IsScheduledBackupDue());
        setTime(settings::keys::LastAutoBackupTime, summer);
        wall.reset();
        startAt(summer + 3600);
        // One hour later the local minute of day is again 150, that is 02:30, now in CET. Because
        // the stored start lies at the first 02:30, this second one is not due.
        EXPECT_EQ(5 * 30, dialogs::schedule::LocalMinuteOfDay(summer + 3600));
        EXPECT_FALSE(dialog.IsScheduledBackupDue());
    });
}

// ---- the storage prompt

TEST_F(MainDialogTimersTest, AMissingStorageIsPromptedWithItsPathsAndRetryAsksAgain) {
    CallbackBoxes prompts;
    platform::setMessageBoxService(&prompts);
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    // The old path holds a CR LF pair. The prompt is expected to show it joined as
    // "/media/olddrive" and to contain no line feed at all.
    settings::set<CString>(settings::keys::LastBackupPath, u"/media/old\r\ndrive", kCurrentUserProfile);
    const CString target = u"\\\\server\\backups";
    startAt(local(2027, 1, 4, 8, 30));
    schedule(0, 17);
    services.present = false;
    int answers = 0;
    // The first two prompts are answered with Retry while the storage stays missing, and the third
    // with Cancel. The first run therefore shows three prompts and starts nothing.
    prompts.onShow = [&](const platform::MessageBoxRequest&) {
        return ++answers < 3 ? MSG_RESULT_FIRST : MSG_RESULT_SECOND;
    };
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        settings::set<CString>(settings::keys::UncBackupPath, target, kCurrentUserProfile);
        dialog.RunScheduledBackup();
        EXPECT_TRUE(dialogs::g_storagePromptClosed);
        EXPECT_EQ(0, services.backups);
        // Even the cancelled run records the current time as the last automatic start.
        EXPECT_EQ(dialogs::schedule::Now(), timeOf(settings::keys::LastAutoBackupTime));
        // Retry with the storage back starts the backup.
        answers = 0;
        // The second run finds the storage on Retry, so a single prompt leads to one backup. Four
        // prompts are recorded in all.
        prompts.onShow = [&](const platform::MessageBoxRequest&) {
            services.present = true;
            return MSG_RESULT_FIRST;
        };
        services.present = false;
        dialog.RunScheduledBackup();
        EXPECT_EQ(1, services.backups);
    });
    // Puts the fixture's box service back before checking the recorded prompts.
    platform::setMessageBoxService(&boxes);
    ASSERT_EQ(4u, prompts.shown.size());
    const platform::MessageBoxRequest& prompt = prompts.shown.front();
    EXPECT_TRUE(prompt.key.IsEmpty());
    // The first prompt carries no key and uses Retry/Cancel buttons with a question icon. Its text
    // names both the target share and the old path.
    EXPECT_EQ(UINT(MSG_BUTTONS_RETRYCANCEL | MSG_ICON_QUESTION), prompt.style);
    EXPECT_NE(-1, prompt.text.Find(target)) << prompt.text.toUtf8();
    EXPECT_NE(-1, prompt.text.Find(u"/media/olddrive")) << prompt.text.toUtf8();
    EXPECT_EQ(-1, prompt.text.Find(u"\n"));
}

TEST_F(MainDialogTimersTest, TheStoragesArrivalClosesThePromptAndTheBackupStarts) {
    dialogs::SkinnedMessageBoxService skinned;
    platform::setMessageBoxService(&skinned);
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    startAt(local(2027, 1, 4, 8, 29, 59));
    schedule(0, 17);
    services.present = false;
    bool promptSeen = false;
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        // Runs inside the prompt's own loop.
        // The housekeeping ticks that the prompt's own loop dispatches.
        QTimer::singleShot(0, [&] {
            // Waits until the skinned box is really active before driving any ticks through it.
            ASSERT_TRUE(apptest::pumpUntil([] { return dialogs::CMsg::GetActive() != nullptr; }));
            promptSeen = true;
            EXPECT_FALSE(dialogs::g_storagePromptClosed);
            // A tick while the storage is still missing leaves the prompt open.
            wall->advance(1000);
            dialog.SendMessage(WM_TIMER, dialogs::TIMER_HOUSEKEEPING, 0);
            EXPECT_NE(nullptr, dialogs::CMsg::GetActive());
            services.present = true;
            wall->advance(1000);
            dialog.SendMessage(WM_TIMER, dialogs::TIMER_HOUSEKEEPING, 0);
        });
        // This tick reaches 08:30:00 and opens the prompt. It returns only after the prompt's loop
        // has ended, so every check below runs after the storage arrived.
        tick(1000);
        EXPECT_TRUE(promptSeen);
        EXPECT_EQ(nullptr, dialogs::CMsg::GetActive());
        EXPECT_TRUE(dialogs::g_storagePromptClosed);
        EXPECT_EQ(1, services.backups);
    });
    platform::setMessageBoxService(&boxes);
}

// ---- the realtime flush and the row states

TEST_F(MainDialogTimersTest, CollectedChangesAreBackedUpInRealtimeModeOnlyAndWaitForABusyWindow) {
    fs::create_directories(home_ / "docs");
    std::ofstream(home_ / "docs" / "a.txt") << "a";
    const CString changed = CString::fromUtf8((home_ / "docs" / "a.txt").string());
    startAt(local(2027, 1, 4, 12, 0));
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        // In every mode other than realtime, the collected changes are still taken and dropped,
        // and no operation is queued.
        for (settings::backupmode other : {settings::BACKUP_MANUAL, settings::BACKUP_REMINDER,
                                           settings::BACKUP_SCHEDULED, settings::BACKUP_AFTER_START}) {
            mode(other);
            services.changes = {changed};
            dialog.FlushRealtimeChanges();
            EXPECT_TRUE(services.changes.empty()) << other;
            EXPECT_EQ(OperationNone, ::getCurrentOperationType()) << other;
        }
        mode(settings::BACKUP_REALTIME);
        services.changes = {changed};
        // A running operation, and then a busy restore tab, each leave the change in place. Both
        // refusals keep the one path and queue nothing.
        services.running = true;
        dialog.FlushRealtimeChanges();
        services.running = false;
        dialog.m_tabs.m_RestoreTab.m_busy = true;
        dialog.FlushRealtimeChanges();
        dialog.m_tabs.m_RestoreTab.m_busy = false;
        EXPECT_EQ(1u, services.changes.size());
        EXPECT_EQ(OperationNone, ::getCurrentOperationType());
        // Moving the window timers by 500 ms lets the flush retry on its own. It takes the path
        // and queues a backup.
        timers.advance(500);
        EXPECT_TRUE(services.changes.empty());
        EXPECT_EQ(2, dialog.RunTrigger());
        EXPECT_EQ(OperationBackup, ::getCurrentOperationType());
    });
}

TEST_F(MainDialogTimersTest, TheItemStateTickWatchesFileRowsTheMonitorMissed) {
    fs::create_directories(home_ / "docs");
    std::ofstream(home_ / "docs" / "a.txt") << "a";
    const CString present = CString::fromUtf8((home_ / "docs" / "a.txt").string());
    const CString missing = CString::fromUtf8((home_ / "docs" / "gone.txt").string());
    // One listed file exists and the other does not. Only the existing one becomes watched after
    // the 750 ms item-state tick.
    settings::tools::SaveBackupList({{present, true, 0}, {missing, true, 0}});
    RealtimeBackup::ItemChangeMonitor monitor;
    startAt(local(2027, 1, 4, 12, 0));
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        host.monitor = &monitor;
        EXPECT_FALSE(monitor.isWatched(present));
        timers.advance(750);
        EXPECT_TRUE(monitor.isWatched(present));
        EXPECT_FALSE(monitor.isWatched(missing));
        // Clears the pointer so the host keeps no pointer to the local monitor once the script
        // ends.
        host.monitor = nullptr;
    });
}

// ---- the exit event against a real queue

// The engine's queue, with the exit event of the test.
class QueueTimerServices : public TimerServices {
public:
    // Every queue answer goes to the engine's real global queue. Only the exit event belongs to
    // the test.
    void startOperationThread() override { ::startOperationThread(); }
    bool nonScanOperationPending() override { return ::nonScanOperationPending(); }
    bool isOperationRunning() override { return ::isOperationRunning(); }
    void abortCurrentOperation(bool wait) override { ::abortCurrentOperation(wait); }
    void clearOperationQueue(bool wait) override { ::clearOperationQueue(wait); }
    HANDLE exitEvent() override { return exit.get(); }

    EventHandle exit{true, false};
};

// Each progress is sent to the window, which the worker waits for.
class ProgressToWindow : public OperationEventReceiver {
public:
    void progressChanged(const CString&, ULONGLONG, ULONGLONG) override {
        // Sends nothing when no main dialog is registered.
        if (CMainDialog* dialog = dialogs::GetMainDialog()) dialog->SendMessage(dialogs::WM_OP_PROGRESS, 0, 0);
    }
    void statusChanged(const CString&) override {}
    void operationFinished(int, const std::any&) override {}
};

// Runs until aborted, at most 10 s, sending its progress to the UI thread.
class SlowOperation : public AbstractOperation {
public:
    explicit SlowOperation(std::atomic<int>& steps) : AbstractOperation({}, u"tester", 0), steps_(steps) {}
    int getOperationType() override { return OperationBackup; }
    void execute() override {
        // 1000 steps of 10 ms each. A step is counted before checkAborted, so the counter shows
        // whether an operation ever began.
        for (int i = 0; i < 1000; ++i) {
            sink->onProgress(u"item", i, 1000);
            ++steps_;
            checkAborted();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    std::atomic<int>& steps_;
};

class MainDialogTimersConcurrency : public MainDialogTimersTest {};

TEST_F(MainDialogTimersConcurrency, TheExitEventEmptiesTheQueueAndEndsTheProgramWithinOneIdleTick) {
    QueueTimerServices queue;
    ProgressToWindow receiver;
    DispatchingEventSink sink(dispatcher, receiver);
    std::atomic<int> slowSteps{0};
    std::atomic<int> queuedSteps{0};
    startAt(local(2027, 1, 4, 12, 0));
    CMainDialog dialog(nullptr, &queue);
    // If the dialog hangs, the guard ends it after 20 s with -2, which fails the IDCANCEL check
    // instead of blocking the run.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&dialog] { dialog.EndDialog(-2); });
    guard.start(20000);
    // Runs once DoModal's loop is up. It queues two slow operations behind each other and waits
    // until the first has made a step.
    QTimer::singleShot(0, [&] {
        auto* slow = new SlowOperation(slowSteps);
        slow->sink = &sink;
        ::queueOperation(slow);
        auto* queued = new SlowOperation(queuedSteps);
        queued->sink = &sink;
        ::queueOperation(queued);
        ASSERT_TRUE(apptest::pumpUntil([&] { return slowSteps.load() > 0; }));
        // After the exit event, one 500 ms idle tick must mark the program as closing and leave
        // nothing running.
        SetEvent(queue.exit.get());
        timers.advance(500);
        EXPECT_TRUE(dialogs::g_appClosing);
        EXPECT_FALSE(::isOperationRunning());
        // Nothing more after closing, and the close itself comes as posted.
        timers.advance(2000);
    });
    // The dialog ends with IDCANCEL rather than the guard's -2. The second operation never made a
    // step, and a close was requested.
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(0, queuedSteps.load());
    EXPECT_TRUE(dialog.IsCloseRequested());
    ::stopOperationThread();
}

}  // namespace
