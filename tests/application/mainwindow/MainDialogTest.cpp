// The main window's core: the order of its initialisation and what a failing
// step does, hiding, going invisible and closing for good, the backup before
// the exit and before the session end, the instance and exit events on the
// idle tick, and the guarded way other threads reach the window.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <list>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "application/MainWindowFixture.h"
#include "application/mainwindow/MainDialog.h"
#include "application/mainwindow/SettingsPagesAccess.h"
#include "application/program/PrivateMessages.h"
#include "operations/AbstractOperation.h"
#include "operations/DispatchingEventSink.h"
#include "operations/OperationQueue.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/process/Event.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "platform_gui/ui/Window.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/EasyException.h"
#include "shared/EventHandle.h"
#include "shared/ProcessFlags.h"
#include "support/ManualTimerClock.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestMailEnvironment.h"
#include "support/TestSessionEnd.h"
#include "support/TestToolkitHost.h"

namespace {

using dialogs::CMainDialog;
using dialogs::g_appClosing;
using namespace std::chrono_literals;

// Notes each call as a word, in order, and answers as the test sets.
class RecordingServices : public dialogs::MainDialogServices {
public:
    // Every override only appends a word to calls, so a test can compare the whole vector with the
    // order it expects; the words are the only trace of what the dialog asked the services to do.
    void startOperationThread() override { note("start queue"); }
    void loadIconCache() override {
        note("load icons");
        // throwOnIcons is empty unless a test installs a throwing lambda; the word is noted before
        // the throw, so a failing start still shows "load icons" in calls.
        if (throwOnIcons) throwOnIcons();
    }
    void startDriveChecker() override { note("start drive checker"); }
    // The wait flag picks one of two words, so a test can tell a waiting stop (the session end)
    // from a plain one (the final close).
    void stopDriveChecker(bool wait) override { note(wait ? "stop drive checker, wait" : "stop drive checker"); }
    // Both queries answer from the same flag; a test sets running to true to make the dialog see
    // work in progress, which turns the final close into an abort with waiting.
    bool nonScanOperationPending() override { return running; }
    bool isOperationRunning() override { return running; }
    void abortCurrentOperation(bool wait) override { note(wait ? "abort, wait" : "abort"); }
    void clearOperationQueue(bool wait) override { note(wait ? "clear queue, wait" : "clear queue"); }
    void waitOperationsDone() override { note("wait for queue"); }
    // Always reports that the backup started, so the exit and session-end paths go on as if a
    // backup is under way.
    bool startBackup() override {
        note("start backup");
        return true;
    }
    // Hands out the raw handles of the two members below; they stay valid while this object lives,
    // which is longer than any dialog built in a test body.
    HANDLE instanceEvent() override { return instance.get(); }
    HANDLE exitEvent() override { return exit.get(); }
    void dropCachedStorageInfo() override { note("drop storage info"); }
    void saveIconCache() override { note("save icons"); }
    void refreshStoragePage() override { note("refresh restore page"); }
    void checkForUpdates(CMainDialog&) override { note("check for updates"); }

    // Also called by NotingSettingsPages and by step observers, so the words of the pages, the
    // services and the numbered steps share one ordered list.
    void note(const std::string& word) { calls.push_back(word); }

    std::vector<std::string> calls;
    std::function<void()> throwOnIcons;
    bool running = false;
    // Tests signal these with SetEvent and then advance the clock, so the dialog sees them only on
    // its idle tick.
    EventHandle instance{false, false};
    EventHandle exit{true, false};
};

class MainDialogTest : public apptest::MainWindowFixture {
protected:
    void SetUp() override {
        // If the base fixture's SetUp fails fatally, this SetUp stops here instead of writing
        // settings into a store that was never prepared.
        ASSERT_NO_FATAL_FAILURE(apptest::MainWindowFixture::SetUp());
        // A share that never changes: the window's target checks do nothing.
        settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_NETWORK_SHARE,
                                                    settings::kCurrentUserProfile);
    }
    // "Backup Mode" of the user and the common profile's permission bits.
    static void backupBeforeEnd(settings::backupmode mode, settings::BosMode allowed) {
        // The mode lives in the user's profile and the permission in the common one; both are
        // needed. For example, BACKUP_ON_SHUTDOWN with BOS_PROGRAM_EXIT backs up on exit, but
        // BACKUP_MANUAL with BOS_ALL never does.
        settings::set<settings::backupmode>(settings::keys::BackupMode, mode, settings::kCurrentUserProfile);
        settings::set<settings::BosMode>(settings::keys::ConfigBackupOnShutdown, allowed, settings::kCommonProfile);
    }

    // Runs the dialog with `script` inside its loop; a dialog still running
    // 10 s later ends with -2.
    static INT_PTR run(CMainDialog& dialog, std::function<void()> script) {
        QTimer guard;
        guard.setSingleShot(true);
        // The guard stops a script that never ends the dialog, so a broken test fails with -2
        // instead of hanging; capturing the dialog by reference works because the guard dies when
        // run returns.
        QObject::connect(&guard, &QTimer::timeout, [&dialog] { dialog.EndDialog(-2); });
        guard.start(10000);
        // A zero-delay single shot fires only once the modal loop processes events, that is, after
        // DoModal has created and initialised the window, so the script always sees the finished
        // dialog.
        QTimer::singleShot(0, script);
        return dialog.DoModal();
    }

    // Ends with IDOK; tests that expect IDCANCEL instead let the dialog's own close path end it.
    static void end(CMainDialog& dialog) { dialog.EndDialog(IDOK); }

    // Page `n` is the one shown, and its tab the current one.
    static void expectPageShown(CMainDialog& dialog, int n) {
        EXPECT_EQ(n, dialog.m_tabs.GetCurrentTab());
        EXPECT_EQ(n, dialog.m_currentPage);
        // Checks the WS_VISIBLE bit of every page, not just page n, so a second visible page also
        // fails; the streamed page number names the page that failed.
        for (int page = 0; page < dialogs::CMainTabsDlg::kPageCount; ++page)
            EXPECT_EQ(page == n, (dialog.m_tabs.Page(page).GetStyle() & WS_VISIBLE) != 0) << page;
    }

    static bool key(CMainDialog& dialog, UINT virtualKey) {
        // The fields follow MSG's order: window, message, wParam (the key), lParam.
        MSG msg{dialog.GetSafeHwnd(), WM_KEYDOWN, virtualKey, 0};
        // IsDialogMessage reports whether the dialog took the key; a taken key can still leave the
        // window shown, as Enter does.
        return dialog.IsDialogMessage(&msg) != FALSE;
    }

    std::vector<CString> boxKeysOrTexts() const {
        std::vector<CString> result;
        for (const platform::MessageBoxRequest& request : boxes.shown())
            result.push_back(request.key.IsEmpty() ? request.text : request.key);
        return result;
    }

    testsupport::TempTree home_;
    // Members are built in declaration order, so home_ must come first: both paths below are made
    // from it.
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").string()};
    testsupport::ScopedEnv system_{"BRIMVEL_SYSTEM_CONFIG_DIR", (home_ / "system").string()};
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::TestToolkitHost host;
    // Timers fire only when the test calls clock.advance, so each tick comes at a known moment.
    // With the 500 ms idle timer, advance(499) fires nothing and the next advance(1) fires one
    // tick.
    testsupport::ManualTimerClock clock;
    testsupport::TestSessionEndSource sessionEnd;
    RecordingServices services;
};

// The settings pages' side, noting its calls as words of the services.
class NotingSettingsPages : public dialogs::SettingsPagesAccess {
public:
    // Installing itself as the global pages access lets the dialog reach this object; each test
    // declares it before the dialog, so it is destroyed after it and uninstalled last.
    explicit NotingSettingsPages(RecordingServices& services) : services_(services) {
        dialogs::installSettingsPagesAccess(this);
    }
    ~NotingSettingsPages() override { dialogs::installSettingsPagesAccess(nullptr); }
    void ReloadPages() override { services_.note("reload settings pages"); }
    void SaveProcessOnlyNewFiles() override { services_.note("save new files only"); }
    void ShowFirstPage() override { services_.note("first settings page"); }
    void MarkUserListOutdated() override { services_.note("user list outdated"); }
    void MarkBackupSizeOutdated() override { services_.note("backup size outdated"); }
    // Keeps the listener so the test can call OnDateFormatChanged itself, as the language page
    // would.
    void SetLanguageListener(dialogs::ILangSettingsEvents* listener) override { languageListener = listener; }
    void UpdateEncryptionControls() override {}
    void ShowStorageUsers(const std::vector<std::pair<CString, bool>>&) override {}

    dialogs::ILangSettingsEvents* languageListener = nullptr;

private:
    RecordingServices& services_;
};

// Whether the button shows the amber sparkle of the wizard picture.
bool showsWizardPicture(CWnd& button) {
    QWidget* widget = platform::gui::windowWidget(button.GetSafeHwnd());
    if (!widget) return false;
    // Renders the widget as it is drawn now, so the check sees the picture that is actually shown,
    // not only that one was set.
    const QImage image = widget->grab().toImage();
    const QColor amber(0xE8, 0xA3, 0x1C);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // A tolerance of 2 per channel accepts pixels that scaling or blending moved slightly
            // off the exact colour; the first match ends the scan.
            if (std::abs(pixel.red() - amber.red()) <= 2 && std::abs(pixel.green() - amber.green()) <= 2 &&
                std::abs(pixel.blue() - amber.blue()) <= 2)
                return true;
        }
    }
    // Also false for a widget with no matching pixel; this scans width times height pixels.
    return false;
}

TEST_F(MainDialogTest, InitialisesInOrderAndSetsTheTwoTimersAtTheEnd) {
    NotingSettingsPages pages(services);
    settings::set<bool>(settings::keys::ShowWizardAtFirstStart, false, settings::kCurrentUserProfile);
    CMainDialog dialog(nullptr, &services);
    EXPECT_EQ(&dialog, dialogs::GetMainDialog());
    dialog.setStepObserver([this, &dialog](int step) {
        // clock.running() is a count of running timers, so " timers" marks every step reached
        // after the timers were set; the expected list shows that only steps 20 to 22 carry it.
        services.note(std::to_string(step) + (clock.running() ? " timers" : ""));
        // The observer sees step 22 before the initialised flag is set, while the script, run
        // after DoModal's start-up, sees it set: the flag comes after the last step.
        if (step == 22) {
            EXPECT_FALSE(dialog.IsInitialized());
        }
    });
    HWND window = nullptr;
    EXPECT_EQ(IDOK, run(dialog, [&] {
                  window = dialog.GetSafeHwnd();
                  EXPECT_TRUE(dialog.IsInitialized());
                  // Periods are looked up by window and timer id: 1000 ms for housekeeping, 500 ms
                  // for the idle counter, 750 ms for the item states.
                  EXPECT_EQ(1000u, clock.period(window, dialogs::TIMER_HOUSEKEEPING));
                  EXPECT_EQ(500u, clock.period(window, dialogs::TIMER_IDLE_COUNTER));
                  EXPECT_EQ(750u, clock.period(window, dialogs::TIMER_ITEM_STATES));
                  EXPECT_EQ(3u, clock.running());
                  // The session-end source sends its notices to the window that registered, which
                  // is this dialog's.
                  EXPECT_EQ(window, sessionEnd.receiver());
                  // A non-zero WM_GETICON answer means a big icon was set on the window.
                  EXPECT_NE(0, ::SendMessageW(window, WM_GETICON, ICON_BIG, 0));
                  // Step 13: the buttons bound, the tab container with page 0.
                  EXPECT_TRUE(dialog.m_btnStart.GetSafeHwnd() && dialog.m_btnWizard.IsWindowVisible());
                  EXPECT_TRUE(dialog.m_tabs.IsWindowVisible());
                  EXPECT_EQ(0, dialog.m_tabs.GetCurrentTab());
                  EXPECT_TRUE(dialog.m_tabs.m_BackupTab.IsWindowVisible());
                  // The status line waits hidden for the first operation.
                  CWnd* line = dialog.GetDlgItem(CMainDialog::IDC_STATIC_PROGRESS_EACH_ITEM);
                  ASSERT_NE(nullptr, line);
                  EXPECT_EQ(dialog.m_ProgressEachItem.GetSafeHwnd(), line->GetSafeHwnd());
                  // The line is bound to m_ProgressEachItem but stays hidden until an operation
                  // reports.
                  EXPECT_FALSE(line->IsWindowVisible());
                  CString name;
                  line->GetWindowText(name);
                  EXPECT_EQ(u"ProgressEachItem", name);
                  EXPECT_TRUE(showsWizardPicture(dialog.m_btnWizard));
                  end(dialog);
              }));
    // Service words sit between step numbers, which pins each call to its step; "start queue", for
    // example, runs between steps 7 and 8, and the settings pages reload, the storage info is
    // dropped and the icons are saved inside step 13.
    EXPECT_EQ((std::vector<std::string>{"1", "4", "5", "7", "start queue", "8", "load icons", "10", "11",
                                        "start drive checker", "12", "13", "reload settings pages", "drop storage info",
                                        "save icons", "14", "15", "16", "check for updates", "17", "18", "19",
                                        "20 timers", "21 timers", "22 timers"}),
              services.calls);
    EXPECT_TRUE(boxes.shown().empty());
    // A normal start and an IDOK end leave the closing flag clear.
    EXPECT_FALSE(g_appClosing);
}

// The backup list as the page shows it and as the current profile stores it.
std::vector<std::string> pageRows(CMainDialog& dialog) {
    const PrettyUI::CBackupItemsList& list = dialog.m_tabs.m_BackupTab.m_BackupList;
    std::vector<std::string> rows;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        // A row reads path, "checked" if ticked, then the backup time: "%USERPROFILE% 0" or
        // "<path> checked 1700000000".
        rows.push_back(list.GetItemFullName(row).toUtf8() + (list.IsItemChecked(row) ? " checked " : " ") +
                       std::to_string(list.GetItemBackupDate(row).GetTime()));
    }
    // Sorted so the comparison ignores the list's display order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::string> storedRows(const CString& profile) {
    std::list<settings::tools::BackupListEntry> entries;
    settings::tools::LoadBackupList(entries, profile);
    std::vector<std::string> rows;
    for (const auto& entry : entries)
        rows.push_back(entry.path.toUtf8() + (entry.checked ? " checked " : " ") + std::to_string(entry.time));
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST_F(MainDialogTest, StartUpLoadsTheBackupListOfTheCurrentUser) {
    NotingSettingsPages pages(services);
    const CString photos = CString::fromUtf8((home_ / "Photos").string());
    // Only the Photos row is saved; the two rows with time 0 are expected as well, so the start-up
    // adds them to the list it loads.
    settings::tools::SaveBackupList({{photos, true, 1700000000}});
    const std::vector<std::string> expected{"%USERPROFILE% 0", "///FTC/ 0", photos.toUtf8() + " checked 1700000000"};
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        EXPECT_EQ(expected, pageRows(dialog));
        end(dialog);
    });
    EXPECT_TRUE(boxes.shown().empty());
    // Closing the window wrote the rows back.
    EXPECT_EQ(expected, storedRows(settings::kCurrentUserProfile));
}

TEST_F(MainDialogTest, BeforeAUserLoggedOnThePagesStayEmptyUntilTheyAreReloaded) {
    NotingSettingsPages pages(services);
    // Setting the current user to the common profile itself stands for "nobody logged on yet".
    settings::set<CString>(settings::keys::CurrentUser, settings::kCommonProfile, settings::kCommonProfile);
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        EXPECT_TRUE(dialog.IsInitialized());
        EXPECT_TRUE(pageRows(dialog).empty());
        // With no user, start-up skips the pages' reload, so the word is absent.
        EXPECT_TRUE(std::find(services.calls.begin(), services.calls.end(), "reload settings pages") ==
                    services.calls.end());
        ASSERT_TRUE(settings::loadUserProfile(u"tester", false));
        // Cleared so that only the words of the explicit reload below remain.
        services.calls.clear();
        dialog.ReloadSettingsPages();
        // After the user's profile is loaded, the reload fills the list with the two default rows
        // and nothing else.
        EXPECT_EQ((std::vector<std::string>{"%USERPROFILE% 0", "///FTC/ 0"}), pageRows(dialog));
        EXPECT_EQ(std::vector<std::string>{"reload settings pages"}, services.calls);
        end(dialog);
    });
    // The settings tab's pages read the user's keys as they are made, which
    // the common profile does not hold: the start says so and nothing else.
    for (const platform::MessageBoxRequest& box : boxes.shown())
        EXPECT_NE(box.text.Find(u"not found"), -1) << box.text.toUtf8();
    // The final close stored the rows under the user loaded during the run, not under the common
    // profile.
    EXPECT_EQ((std::vector<std::string>{"%USERPROFILE% 0", "///FTC/ 0"}), storedRows(u"tester"));
}

TEST_F(MainDialogTest, TheLanguagePageTellsTheWindowOfANewDateFormat) {
    NotingSettingsPages pages(services);
    settings::tools::SaveBackupList({{u"///FTC/", false, 1700000000}});
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        EXPECT_EQ(static_cast<dialogs::ILangSettingsEvents*>(&dialog), pages.languageListener);
        const PrettyUI::CBackupItemsList& list = dialog.m_tabs.m_BackupTab.m_BackupList;
        // Column 1 holds the formatted backup date of the row found by its path.
        const CString shown = list.GetItemText(list.FindItem(u"///FTC/", true), 1);
        const int format = settings::get<int>(settings::keys::DateTimeFormat, settings::kCurrentUserProfile);
        // Toggling between 0 and 1 makes the new format differ from the current one, whichever it
        // was.
        settings::set<int>(settings::keys::DateTimeFormat, format == 0 ? 1 : 0, settings::kCurrentUserProfile);
        const CString expected =
            CTime(1700000000)
                .Format(settings::get<CString>(settings::keys::DateTimeFormatString, settings::kCurrentUserProfile));
        // Without this check the same text before and after would make the final comparison pass
        // even if the window never reformatted.
        ASSERT_NE(shown, expected);
        pages.languageListener->OnDateFormatChanged();
        EXPECT_EQ(expected, list.GetItemText(list.FindItem(u"///FTC/", true), 1));
        end(dialog);
    });
}

TEST_F(MainDialogTest, AnOutlookDetectionFailureAtStartUpClosesAndKeepsTheStoredList) {
    testsupport::TestMailEnvironment mail;
    mail.outlookUnreadable = true;
    // A stored list is written first so the test can show that this failed start leaves it as it
    // was, unlike a normal close, which writes the rows back.
    settings::tools::SaveBackupList({{u"///O/", true, 7}});
    const std::vector<std::string> before = storedRows(settings::kCurrentUserProfile);
    CMainDialog dialog(nullptr, &services);
    // The failing mail-client detection ends the dialog by itself with IDCANCEL; the script has
    // nothing to do.
    EXPECT_EQ(IDCANCEL, run(dialog, [] {}));
    ASSERT_EQ(1u, boxes.shown().size());
    EXPECT_EQ(u"Exception caught during Outlook detection, please contact support.", boxes.shown().back().text);
    // The failure marks the whole program as closing.
    EXPECT_TRUE(g_appClosing);
    EXPECT_EQ(before, storedRows(settings::kCurrentUserProfile));
}

TEST_F(MainDialogTest, AFailingStepShowsItsTextOnceAndTheWindowCloses) {
    const struct {
        const char* name;
        std::function<void()> raise;
        CString shown;
    } cases[] = {
        {"program's", [] { throw CEasyException(u"The icon cache is damaged.", false); },
         u"The icon cache is damaged."},
        {"standard", [] { throw std::runtime_error("no icons"); }, u"no icons"},
        {"other", [] { throw 7; },
         u"[ FATAL ERROR ] Error occured during initialization process. Please contact developers. Application wiil "
         u"be closed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The closing flag and the recorded words carry over between iterations, so both are reset
        // before each dialog.
        g_appClosing.clearForNextRun();
        services.calls.clear();
        services.throwOnIcons = c.raise;
        // Boxes pile up across iterations, so the count is checked relative to the count before
        // this dialog.
        const size_t before = boxes.shown().size();
        CMainDialog dialog(nullptr, &services);
        // Nothing to do: the posted WM_CLOSE ends the dialog.
        EXPECT_EQ(IDCANCEL, run(dialog, [] {}));
        ASSERT_EQ(before + 1, boxes.shown().size());
        EXPECT_EQ(c.shown, boxes.shown().back().text);
        EXPECT_EQ(0x101u, boxes.shown().back().style);
        EXPECT_TRUE(g_appClosing);
        EXPECT_TRUE(dialog.IsCloseRequested());
        // Initialisation went on at its last step; the later steps did not run.
        EXPECT_TRUE(dialog.IsInitialized());
        // The drive checker is stopped by the close even though the failing step came before it
        // was started, and no word of a later step appears.
        EXPECT_EQ((std::vector<std::string>{"start queue", "load icons", "stop drive checker"}), services.calls);
    }
}

TEST_F(MainDialogTest, EscAndTheCloseBoxOnlyHideAndEnterNeverCloses) {
    CMainDialog dialog(nullptr, &services);
    EXPECT_EQ(IDOK, run(dialog, [&] {
                  EXPECT_TRUE(dialog.IsWindowVisible());
                  // Enter is taken by the dialog but leaves it open.
                  EXPECT_TRUE(key(dialog, VK_RETURN));
                  EXPECT_TRUE(dialog.IsWindowVisible());
                  EXPECT_TRUE(key(dialog, VK_ESCAPE));
                  EXPECT_FALSE(dialog.IsWindowVisible());
                  dialog.ShowWindow(SW_SHOW);
                  // WM_CLOSE without a close request only hides the window, just as Esc does, and
                  // does not switch to invisible mode.
                  dialog.SendMessage(WM_CLOSE, 0, 0);
                  EXPECT_FALSE(dialog.IsWindowVisible());
                  EXPECT_FALSE(isInvisibleMode());
                  end(dialog);
              }));
    EXPECT_FALSE(g_appClosing);
    // Hiding does not reach the services' stop calls.
    EXPECT_TRUE(services.calls.end() == std::find(services.calls.begin(), services.calls.end(), "stop drive checker"));
}

TEST_F(MainDialogTest, TheExitRequestGoesInvisibleAndASecondOneClosesForGood) {
    // Set before construction, so the queue is busy throughout the run.
    services.running = true;
    CMainDialog dialog(nullptr, &services);
    EXPECT_EQ(IDCANCEL, run(dialog, [&] {
                  services.calls.clear();
                  // RequestClose makes the next WM_CLOSE go invisible instead of only hiding.
                  dialog.RequestClose();
                  dialog.SendMessage(WM_CLOSE, 0, 0);
                  EXPECT_TRUE(isInvisibleMode());
                  EXPECT_FALSE(dialog.IsWindowVisible());
                  EXPECT_FALSE(g_appClosing);
                  // Going invisible leaves the running work alone: no abort yet.
                  EXPECT_TRUE(services.calls.empty());
                  // The second close is final: it aborts with waiting, stops the drive checker and
                  // ends the dialog with IDCANCEL.
                  dialog.SendMessage(WM_CLOSE, 0, 0);
              }));
    EXPECT_EQ((std::vector<std::string>{"abort, wait", "stop drive checker"}), services.calls);
    EXPECT_TRUE(g_appClosing);
    // A period of 0 means the housekeeping timer was killed when the window closed.
    EXPECT_EQ(0u, clock.period(dialog.GetSafeHwnd(), dialogs::TIMER_HOUSEKEEPING));
}

TEST_F(MainDialogTest, TheExitEventEmptiesTheQueueAndClosesOnTheNextIdleTick) {
    CMainDialog dialog(nullptr, &services);
    EXPECT_EQ(IDCANCEL, run(dialog, [&] {
                  services.calls.clear();
                  // One millisecond short of the 500 ms idle period, so no tick has fired yet.
                  clock.advance(499);
                  SetEvent(services.exit.get());
                  // Set after the event but before the tick, so the tick sees running work and
                  // aborts it after clearing the queue.
                  services.running = true;
                  clock.advance(1);
                  EXPECT_TRUE(g_appClosing);
                  EXPECT_TRUE(dialog.IsCloseRequested());
              }));
    // The exit event's order: the queue is emptied with waiting, the running operation is aborted
    // with waiting, then the drive checker stops.
    EXPECT_EQ((std::vector<std::string>{"clear queue, wait", "abort, wait", "stop drive checker"}), services.calls);
}

TEST_F(MainDialogTest, TheInstanceEventShowsAndRaisesTheWindow) {
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        dialog.ShowWindow(SW_HIDE);
        SetEvent(services.instance.get());
        // Exactly one idle period, so exactly one tick takes the signalled event.
        clock.advance(500);
        EXPECT_TRUE(dialog.IsWindowVisible());
        // The request; the desktop may still say no (Wayland).
        EXPECT_EQ(dialog.GetSafeHwnd(), ::GetActiveWindow());
        end(dialog);
    });
}

TEST_F(MainDialogTest, ATickAfterClosingOnlyReachesTheDefault) {
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        services.calls.clear();
        dialog.ShowWindow(SW_HIDE);
        // With the closing flag set, each tick goes straight to the default handling.
        g_appClosing.set();
        SetEvent(services.exit.get());
        SetEvent(services.instance.get());
        // Four idle periods pass, so four ticks fire, and not one takes either event.
        clock.advance(2000);
        EXPECT_FALSE(dialog.IsWindowVisible());
        EXPECT_TRUE(services.calls.empty());
        // The instance event was not taken.
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(services.instance.get(), 0));
        end(dialog);
    });
}

TEST_F(MainDialogTest, BackupBeforeExitRunsOnTheFirstCloseWhenAllowed) {
    const struct {
        settings::backupmode mode;
        settings::BosMode allowed;
        bool backs;
    } cases[] = {
        {settings::BACKUP_ON_SHUTDOWN, settings::BOS_PROGRAM_EXIT, true},
        {settings::BACKUP_ON_SHUTDOWN, settings::BOS_ALL, true},
        {settings::BACKUP_ON_SHUTDOWN, settings::BOS_SESSION_END, false},
        {settings::BACKUP_MANUAL, settings::BOS_ALL, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.allowed);
        backupBeforeEnd(c.mode, c.allowed);
        services.calls.clear();
        CMainDialog dialog(nullptr, &services);
        run(dialog, [&] {
            // The backup starts from the restore page: the backup list must
            // be the page shown, since Start and Delete act on the shown one.
            dialog.m_tabs.SelectTab(1);
            services.calls.clear();
            // Minimised so the test can show that a close that starts the backup brings the window
            // back into view.
            dialog.ShowWindow(SW_MINIMIZE);
            dialog.SendMessage(WM_CLOSE, 0, 0);
            EXPECT_EQ(c.backs, dialog.IsWindowVisible());
            // When the backup starts, the first close does not close: the window stays, the
            // trigger runs once and the closing flag stays clear.
            EXPECT_EQ(c.backs, dialog.IsExitBackupStarted());
            EXPECT_EQ(c.backs ? 1 : 0, dialog.RunTrigger());
            expectPageShown(dialog, c.backs ? 0 : 1);
            end(dialog);
        });
        // The exit backup first waits for the queue, then drops the storage info, saves the icons
        // and starts the backup.
        const std::vector<std::string> started{"wait for queue", "drop storage info", "save icons", "start backup"};
        EXPECT_EQ(c.backs ? started : std::vector<std::string>{}, services.calls);
        EXPECT_FALSE(g_appClosing);
    }
}

TEST_F(MainDialogTest, SessionEndWithBackupIsRefusedOnceWithOkAndPassesWithCancel) {
    const struct {
        const char* name;
        settings::BosMode allowed;
        int answer;  // 0: no question expected
        bool logoff;
        bool passes;
    } cases[] = {
        {"ok, log-off", settings::BOS_SESSION_END, MSG_RESULT_FIRST, true, false},
        {"ok, power-off", settings::BOS_ALL, MSG_RESULT_FIRST, false, false},
        {"cancel", settings::BOS_SESSION_END, MSG_RESULT_SECOND, false, true},
        {"not allowed", settings::BOS_PROGRAM_EXIT, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backupBeforeEnd(settings::BACKUP_ON_SHUTDOWN, c.allowed);
        const size_t before = boxes.shown().size();
        CMainDialog dialog(nullptr, &services);
        run(dialog, [&] {
            dialog.m_tabs.SelectTab(3);
            services.calls.clear();
            // Scripts the answer to the question the query is expected to ask; cases with 0 script
            // no answer and expect no box.
            if (c.answer) boxes.answer(c.answer);
            // queryEnd returns whether the session may end; answering the first button refuses the
            // end once so the backup can run.
            EXPECT_EQ(c.passes, sessionEnd.queryEnd(c.logoff));
            EXPECT_EQ(!c.passes, dialog.IsExitBackupStarted());
            EXPECT_EQ(!c.passes, dialog.IsEndSessionAfterBackup());
            if (!c.passes) {
                // The refusal notes whether a log-off or a power-off was asked, for the end that
                // follows the backup.
                EXPECT_EQ(c.logoff, dialog.IsLogoff());
            }
            expectPageShown(dialog, c.passes ? 3 : 0);
            end(dialog);
        });
        const auto shown = boxKeysOrTexts();
        // The question appears once per case that expects it, and not in the "not allowed" case.
        ASSERT_EQ(before + (c.answer ? 1 : 0), shown.size());
        if (c.answer) {
            EXPECT_EQ(u"MsgWantBackupOnShutdown", shown.back());
            EXPECT_EQ(0x302u, boxes.shown().back().style);
        }
        // Unlike the exit path, the session-end backup does not wait for the queue before it
        // starts.
        const std::vector<std::string> started{"drop storage info", "save icons", "start backup"};
        EXPECT_EQ(c.passes ? std::vector<std::string>{} : started, services.calls);
    }
}

TEST_F(MainDialogTest, ASessionEndThatWasNotAskedAboutSavesTheUsersSettings) {
    // logind only says that the session ends; a question that held the end
    // back for a backup saved what was set before it, not what came after.
    const struct {
        const char16_t* name;
        bool askedFirst;
    } cases[] = {{u"no question", false}, {u"a question that held the end back", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.askedFirst);
        backupBeforeEnd(settings::BACKUP_ON_SHUTDOWN, settings::BOS_SESSION_END);
        // A saved profile file must exist, because the check below reads the file back.
        ASSERT_TRUE(settings::saveUserProfile(u"tester"));
        CMainDialog dialog(nullptr, &services);
        run(dialog, [&] {
            if (c.askedFirst) {
                boxes.answer(MSG_RESULT_FIRST);
                EXPECT_FALSE(sessionEnd.queryEnd(true));
            }
            // The change comes after any question, so the saved value shows whether the end saved
            // the current settings.
            settings::set<CString>(settings::keys::DriveName, c.name, settings::kCurrentUserProfile);
            sessionEnd.end(true);
            end(dialog);
        });
        // What the profile file holds.
        settings::shutdown();
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        ASSERT_TRUE(settings::loadUserProfile(u"tester", false));
        EXPECT_EQ(CString(c.name), settings::get<CString>(settings::keys::DriveName, settings::kCurrentUserProfile));
    }
}

TEST_F(MainDialogTest, TheSessionEndingStopsTheWork) {
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        services.calls.clear();
        services.running = true;
        sessionEnd.end(false);
        // At the session end the running work is aborted without waiting, then the drive checker
        // is stopped with waiting, then the queue is waited for.
        EXPECT_EQ((std::vector<std::string>{"abort", "stop drive checker, wait", "wait for queue"}), services.calls);
        end(dialog);
    });
    // Gone with its window.
    EXPECT_EQ(nullptr, sessionEnd.receiver());
}

TEST_F(MainDialogTest, PostsReachTheWindowOnlyWhileItExists) {
    auto dialog = std::make_unique<CMainDialog>(nullptr, &services);
    // Before DoModal there is no window, so a post fails even though the dialog is already
    // registered.
    EXPECT_FALSE(dialogs::PostToMainDialog(dialogs::WM_WAKE_UP, 0, 0));
    run(*dialog, [&] {
        EXPECT_TRUE(dialogs::PostToMainDialog(dialogs::WM_WAKE_UP, 0, 0));
        end(*dialog);
    });
    // Once DoModal returns, the dialog is no longer reachable even while the object still exists.
    EXPECT_EQ(nullptr, dialogs::GetMainDialog());
    EXPECT_FALSE(dialogs::PostToMainDialog(dialogs::WM_WAKE_UP, 0, 0));
    dialog.reset();
    EXPECT_EQ(nullptr, dialogs::GetMainDialog());
}

TEST_F(MainDialogTest, TheProgramsFactoryBuildsTheMainWindow) {
    auto window = dialogs::makeMainDialog();
    ASSERT_NE(nullptr, window);
    EXPECT_NE(nullptr, dialogs::GetMainDialog());
    // The factory builds and registers the object but creates no window; the window comes only
    // with DoModal.
    EXPECT_EQ(nullptr, window->GetSafeHwnd());
    window.reset();
    EXPECT_EQ(nullptr, dialogs::GetMainDialog());
}

// The engine's queue under the window: a worker that reports progress, and
// the window's event side sending it on to the window.
class QueueServices : public RecordingServices {
public:
    // Only these three go to the real engine, so the queue actually runs the operation; all other
    // calls are still only recorded.
    void startOperationThread() override { ::startOperationThread(); }
    bool isOperationRunning() override { return ::isOperationRunning(); }
    void abortCurrentOperation(bool wait) override { ::abortCurrentOperation(wait); }
};

class ProgressToWindow : public OperationEventReceiver {
public:
    void progressChanged(const CString&, ULONGLONG, ULONGLONG) override {
        // SendMessage blocks the worker until the UI thread handles the message, so a worker can
        // sit waiting on a window that is busy closing.
        if (CMainDialog* dialog = dialogs::GetMainDialog()) dialog->SendMessage(dialogs::WM_OP_PROGRESS, 0, 0);
    }
    void statusChanged(const CString&) override {}
    void operationFinished(int, const std::any&) override {}
};

class Reporting : public AbstractOperation {
public:
    explicit Reporting(std::atomic<bool>& sending) : AbstractOperation({}, u"tester", 0), sending_(sending) {}
    int getOperationType() override { return 9; }
    void execute() override {
        // At most 10 s; the abort ends it long before.
        for (int i = 0; i < 1000; ++i) {
            // Set just before each send, so the UI thread knows the worker is about to block in
            // it.
            sending_ = true;
            sink->onProgress(u"item", i, 1000);
            // Each pass checks for an abort, so an abort ends the loop within one 10 ms step once
            // the send returns.
            checkAborted();
            std::this_thread::sleep_for(10ms);
        }
    }

private:
    std::atomic<bool>& sending_;
};

// The same fixture under its own suite name, for the tests with a real worker thread.
class MainDialogConcurrency : public MainDialogTest {};

TEST_F(MainDialogConcurrency, CloseEndsWithinASecondWhileTheWorkerWaitsInASentProgress) {
    QueueServices queue;
    ProgressToWindow receiver;
    DispatchingEventSink sink(dispatcher, receiver);
    std::atomic<bool> sending{false};
    CMainDialog dialog(nullptr, &queue);
    std::chrono::steady_clock::duration closing{};
    run(dialog, [&] {
        auto* operation = new Reporting(sending);
        operation->sink = &sink;
        queueOperation(operation);
        // The UI thread does not serve the worker here: it is blocked in its send.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!sending && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(sending);
        // Invisible mode is already set and a close is requested, so the single WM_CLOSE below
        // takes the final close path at once.
        setInvisibleMode(true);
        dialog.RequestClose();
        const auto start = std::chrono::steady_clock::now();
        dialog.SendMessage(WM_CLOSE, 0, 0);
        // Measures only the final close, while the worker is held in its send to the window.
        closing = std::chrono::steady_clock::now() - start;
    });
    EXPECT_TRUE(g_appClosing);
    EXPECT_FALSE(isOperationRunning());
    // The close has to abort the worker without waiting out its send; a result of a second or more
    // means it waited.
    EXPECT_LT(closing, 1s);
    // Stops the engine's worker thread that the dialog's start-up began through QueueServices.
    stopOperationThread();
}

}  // namespace
