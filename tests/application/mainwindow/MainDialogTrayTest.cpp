// The main window in the tray: the icon and its tooltip, the program menu in
// the user's language, the double click, the animation of a run, invisible
// mode and its guards, the update notice, help, and a desktop without tray.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "application/IdleMainDialogServices.h"
#include "application/MainWindowFixture.h"
#include "application/mainwindow/MainDialog.h"
#include "application/program/Help.h"
#include "application/program/PrivateMessages.h"
#include "application/update/UpdateInstallFlag.h"
#include "platform_gui/resources/Resources.h"
#include "platform_gui/shell/NotifyIcon.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "shared/EventHandle.h"
#include "shared/ProcessFlags.h"
#include "support/ManualTimerClock.h"
#include "support/RecordingTray.h"
#include "support/TestEnvironment.h"
#include "support/TestSessionEnd.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using apptest::runMainWindow;
using dialogs::CMainDialog;
using testsupport::RecordingTray;

// Services that stay idle except for the instance event, which the tests signal with SetEvent to
// stand for the program being started a second time.
class TrayServices : public apptest::IdleMainDialogServices {
public:
    // The handle comes from the member below, so it is valid only while this services object
    // lives.
    HANDLE instanceEvent() override { return instance.get(); }
    EventHandle instance{false, false};
};

// Builds a string of `count` copies of one UTF-16 unit; for example, repeated(3, u'x') gives
// "xxx".
CString repeated(int count, char16_t unit) {
    return CString(std::u16string(static_cast<size_t>(count), unit));
}

// Loads an icon from the application resources by id. The tests compare these handles with the
// ones the tray records, so they rely on equal ids giving equal handles.
HICON resourceIcon(UINT id) {
    return ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
}

// Pumps the UI thread until `done` holds; false when 10 s pass first.
bool pumpUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    // `done` is checked before each pump, so a condition that is already true returns at once
    // without processing events. Each pass lets the event loop run for at most 20 ms, so the 10 s
    // limit can be overshot by about that much.
    while (!done()) {
        if (waited.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// One menu item, read by position: its command id and its text. The defaulted equality lets whole
// menus be compared with EXPECT_EQ.
struct MenuEntry {
    UINT id;
    CString text;
    bool operator==(const MenuEntry&) const = default;
};

class MainDialogTrayTest : public apptest::QuietWindowFixture {
protected:
    void SetUp() override {
        // ASSERT_NO_FATAL_FAILURE stops SetUp here when the base fixture fails, so the reset below
        // runs only on a working fixture.
        ASSERT_NO_FATAL_FAILURE(apptest::QuietWindowFixture::SetUp());
        CMainDialog::ForgetTrayFrameForNextRun();
    }

    // The entries of the dictionary's texts of the program menu.
    static std::vector<MenuEntry> expectedMenu() {
        CLangDictionary& dictionary = CLangDictionary::Instance();
        // The ids are in menu order: show first, close second, wizard third. The tests that move
        // through the menu with Down keys rely on this order.
        return {{4457, dictionary.GetText(u"MsgShowProgramMenu")},
                {4456, dictionary.GetText(u"MsgCloseProgramMenu")},
                {4476, dictionary.GetText(u"MsgContextMenuStartWizard")}};
    }

    // A right click on the tray icon; while the menu is open its entries are
    // read, then `keys` are typed into it (Escape when none is given). With
    // BRIMVEL_SCREENSHOT_DIR set (scripts/screenshots) the screen with the
    // open menu is saved as tray-menu-<shot>.png.
    static std::vector<MenuEntry> rightClick(CMainDialog& dialog, std::vector<int> keys = {Qt::Key_Escape},
                                             const char* shot = nullptr) {
        std::vector<MenuEntry> seen;
        // This is queued before the right click. SendMessage returns only once the menu has
        // closed, so this lambda runs while the menu is open and holds the mouse capture.
        QTimer::singleShot(0, [&dialog, &seen, keys, shot] {
            const char* folder = std::getenv("BRIMVEL_SCREENSHOT_DIR");
            if (folder && shot) {
                // The menu on the screen first.
                const QWidget* popup = platform::gui::windowWidget(::GetCapture());
                // Waits until the popup is exposed so the grab shows the drawn menu. With a null
                // popup the wait runs to its 10 s timeout and the grab happens anyway.
                pumpUntil([popup] { return popup && popup->windowHandle() && popup->windowHandle()->isExposed(); });
                // grabWindow(0) captures the whole primary screen, not just the menu.
                QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(folder) +
                                                                     QStringLiteral("/tray-menu-") +
                                                                     QString::fromUtf8(shot) + QStringLiteral(".png"));
            }
            // The dialog's own m_trayMenu is read, so the entries are exactly those the dialog
            // built, taken by position.
            const CMenu& menu = dialog.m_trayMenu;
            for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
                CString text;
                menu.GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
                seen.push_back({menu.GetMenuItemID(i), text});
            }
            // The capture window is looked up again for each key, since a key that closes the menu
            // can change which window holds the capture.
            for (const int key : keys) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QCoreApplication::sendEvent(platform::gui::windowWidget(::GetCapture()), &press);
            }
        });
        // The right-button message goes in lParam, as the tray sends it. The call returns after
        // the menu is gone, by which point the lambda has filled `seen`.
        dialog.SendMessage(dialogs::WM_TRAY_NOTIFY, 0, WM_RBUTTONDOWN);
        return seen;
    }

    // The icons of the tray's changes, from the call `from` on.
    std::vector<HICON> changedIcons(size_t from = 0) const {
        std::vector<HICON> icons;
        for (size_t i = from; i < tray.calls().size(); ++i)
            if (tray.calls()[i].message == NIM_MODIFY && (tray.calls()[i].flags & NIF_ICON))
                icons.push_back(tray.calls()[i].icon);
        return icons;
    }

    // Counts every NIM_ADD recorded so far. The tests use it to show the icon was added exactly
    // once, even after a language change or a reshow.
    size_t adds() const {
        size_t count = 0;
        for (const RecordingTray::Call& call : tray.calls()) count += call.message == NIM_ADD ? 1 : 0;
        return count;
    }

    testsupport::TempTree home_;
    // Points the config location into the temporary tree, so settings the dialog writes stay in
    // this test's home. It is declared after home_ because members are built in declaration order
    // and it reads home_.
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").string()};
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::TestToolkitHost host;
    // Timers fire only when a test advances this clock, so clock.advance(500) is what delivers a
    // 500 ms tick.
    testsupport::ManualTimerClock clock;
    testsupport::TestSessionEndSource sessionEnd;
    // Records each tray call. tray.shown(hwnd) gives the icon the tray shows for a window, or
    // null.
    RecordingTray tray;
    TrayServices services;
};

TEST_F(MainDialogTrayTest, TheIconIsAddedWithItsMessageIconAndTooltip) {
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        const RecordingTray::Icon* icon = tray.shown(dialog.GetSafeHwnd());
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(dialogs::WM_TRAY_NOTIFY, icon->callback);
        EXPECT_EQ(resourceIcon(230), icon->icon);
        EXPECT_EQ(CLangDictionary::Instance().GetText(u"SystrayIconTooltip"), icon->tip);
        const auto added = std::find_if(tray.calls().begin(), tray.calls().end(),
                                        [](const RecordingTray::Call& call) { return call.message == NIM_ADD; });
        ASSERT_NE(added, tray.calls().end());
        // The add sets message, icon and tip in one call, with icon id 0.
        EXPECT_EQ(UINT{NIF_MESSAGE | NIF_ICON | NIF_TIP}, added->flags);
        EXPECT_EQ(0u, added->id);
    });
}

// A language change, which the first timer tick of every start makes too,
// changes the tooltip of the icon where it is: an icon taken away and added
// again must dock anew, and a click meanwhile would be lost.
TEST_F(MainDialogTrayTest, TheMenuIsBuiltOnceAndAnewInTheLanguageTheIconStayingInTheTray) {
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        // Before any right click the menu has not been built; it is made on first use.
        EXPECT_EQ(nullptr, dialog.m_trayMenu.m_hMenu);
        EXPECT_EQ(expectedMenu(), rightClick(dialog, {Qt::Key_Escape}, "english"));
        const HMENU first = dialog.m_trayMenu.m_hMenu;
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(expectedMenu(), rightClick(dialog));
        // The second click reuses the same menu handle instead of building another.
        EXPECT_EQ(first, dialog.m_trayMenu.m_hMenu);

        // Calls recorded from here on belong to the language change.
        const size_t before = tray.calls().size();
        language(u"Deutsch");
        dialog.UpdateTexts();
        // The change frees the built menu, so the next click rebuilds it from the new language's
        // texts.
        EXPECT_EQ(nullptr, dialog.m_trayMenu.m_hMenu);
        // Only modifications follow: the icon is never removed and added again, which the count of
        // adds confirms.
        EXPECT_TRUE(std::all_of(tray.calls().begin() + before, tray.calls().end(),
                                [](const RecordingTray::Call& call) { return call.message == NIM_MODIFY; }));
        EXPECT_EQ(1u, adds());
        const std::vector<MenuEntry> german = rightClick(dialog, {Qt::Key_Escape}, "deutsch");
        EXPECT_EQ(expectedMenu(), german);
        // The close entry's text is no longer the English one, showing that the dictionary texts
        // switched.
        EXPECT_NE(CString(u"Exit"), german.at(1).text);
        EXPECT_EQ(CLangDictionary::Instance().GetText(u"SystrayIconTooltip"), tray.shown(dialog.GetSafeHwnd())->tip);
    });
}

TEST_F(MainDialogTrayTest, TheMenuShowsTheWindowAndItsCloseCommandMakesTheProgramInvisible) {
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        // The window starts hidden so the effect of the show entry can be seen.
        dialog.ShowWindow(SW_HIDE);
        // Down selects the first entry, show, and Return runs it.
        rightClick(dialog, {Qt::Key_Down, Qt::Key_Return});
        ASSERT_TRUE(pumpUntil([&] { return dialog.IsWindowVisible() != FALSE; }));

        // Two Downs reach the second entry, close. It makes the program invisible rather than
        // ending it.
        rightClick(dialog, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
        ASSERT_TRUE(pumpUntil([] { return isInvisibleMode(); }));
        EXPECT_FALSE(dialog.IsWindowVisible());
        // In invisible mode the icon is gone from the tray and the menu has been freed.
        EXPECT_EQ(nullptr, tray.shown(dialog.GetSafeHwnd()));
        EXPECT_EQ(nullptr, dialog.m_trayMenu.m_hMenu);

        // Starting the program again brings it back with its icon.
        SetEvent(services.instance.get());
        // The instance event is noticed on the next 500 ms timer tick, which the manual clock
        // fires here.
        clock.advance(500);
        EXPECT_FALSE(isInvisibleMode());
        EXPECT_TRUE(dialog.IsWindowVisible());
        EXPECT_NE(nullptr, tray.shown(dialog.GetSafeHwnd()));
        // Coming back leaves no close request behind.
        EXPECT_FALSE(dialog.IsCloseRequested());
    });
}

TEST_F(MainDialogTrayTest, ADoubleClickShowsAHiddenWindowAndOnlyRaisesAVisibleOne) {
    const struct {
        const char* name;
        bool hidden;
        bool marksKept;
    } cases[] = {{"visible", false, true}, {"hidden", true, false}};
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.hidden) dialog.ShowWindow(SW_HIDE);
            // Sets both the close request and the exit-backup mark, so the double click's effect
            // on each can be checked. The second case starts from the window left visible by the
            // first and hides it again.
            dialog.RequestClose();
            dialog.m_exitBackupDone = true;
            // A double click on the tray icon, delivered as the tray would send it.
            dialog.SendMessage(dialogs::WM_TRAY_NOTIFY, 0, WM_LBUTTONDBLCLK);
            EXPECT_TRUE(dialog.IsWindowVisible());
            // Showing a hidden window clears both marks, while raising a window that is already
            // visible keeps them. In either case the window ends up active.
            EXPECT_EQ(c.marksKept, dialog.IsCloseRequested());
            EXPECT_EQ(c.marksKept, dialog.IsExitBackupDone());
            EXPECT_EQ(dialog.GetSafeHwnd(), ::GetActiveWindow());
        }
    });
}

TEST_F(MainDialogTrayTest, AnInvisibleProgramKeepsItsWindowHiddenUntilShowMainWindow) {
    // Set before the dialog exists, so the dialog starts in invisible mode.
    setInvisibleMode(true);
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        // AddTrayIcon does nothing in invisible mode, so no add is recorded.
        dialog.AddTrayIcon();
        EXPECT_EQ(0u, adds());
        // Whatever shows the window: a show request, an activation.
        const std::function<void()> requests[] = {[&] {
                                                      dialog.ShowWindow(SW_SHOW);
                                                      dialog.UpdateWindow();
                                                  },
                                                  [&] {
                                                      dialog.ShowWindow(SW_SHOWNA);
                                                      dialog.SendMessage(WM_NCACTIVATE, TRUE, 0);
                                                  }};
        // Each way of showing the window is undone, so it stays hidden after both.
        for (const auto& request : requests) {
            request();
            EXPECT_FALSE(dialog.IsWindowVisible());
        }
        EXPECT_EQ(0, dialog.SendMessage(WM_ACTIVATEAPP, TRUE, 0));

        dialog.RequestClose();
        // ShowMainWindow leaves invisible mode, shows the window, clears the close request and
        // adds the icon once.
        dialog.ShowMainWindow();
        EXPECT_FALSE(isInvisibleMode());
        EXPECT_TRUE(dialog.IsWindowVisible());
        EXPECT_FALSE(dialog.IsCloseRequested());
        EXPECT_EQ(1u, adds());
        // A second ShowMainWindow on a visible window makes no tray calls at all.
        const size_t calls = tray.calls().size();
        dialog.ShowMainWindow();
        EXPECT_EQ(calls, tray.calls().size());
        EXPECT_TRUE(dialog.IsWindowVisible());
    });
}

TEST_F(MainDialogTrayTest, AnItemAddedFromOutsideShowsAnInvisibleProgramWithItsIcon) {
    const std::filesystem::path file = home_ / "added.txt";
    std::ofstream(file) << "a";
    // The path as UTF-16. The string lives until the test ends, so the pointer passed in wParam
    // stays valid for the whole synchronous SendMessage.
    const std::u16string text = CString::fromUtf8(file.string()).GetString();
    setInvisibleMode(true);
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        // As its first erase leaves it.
        dialog.ShowWindow(SW_HIDE);
        // Adding the item must leave invisible mode, show the window and put the icon back.
        dialog.SendMessage(dialogs::WM_ADD_BACKUP_ITEM, reinterpret_cast<WPARAM>(text.c_str()), 0);
        EXPECT_FALSE(isInvisibleMode());
        EXPECT_TRUE(dialog.IsWindowVisible());
        EXPECT_NE(nullptr, tray.shown(dialog.GetSafeHwnd()));
    });
}

TEST_F(MainDialogTrayTest, ARunAlternatesTheIconsEveryHalfSecondAndEndsOnTheProgramIcon) {
    const HICON program = resourceIcon(230);
    const HICON frame = resourceIcon(4103);
    // The two icons must differ, or the alternation below could not be told apart from no change
    // at all.
    ASSERT_NE(program, frame);
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        tray.clearCalls();
        dialog.BeginOperationDisplay(true);
        // The animation timer is set to fire every 500 ms.
        EXPECT_EQ(500u, clock.period(dialog.GetSafeHwnd(), dialogs::TIMER_TRAY_ANIMATION));
        // At 499 ms no tick has fired yet, so no icon has changed.
        clock.advance(499);
        EXPECT_TRUE(changedIcons().empty());
        // By 2000 ms four ticks have fired, at 500, 1000, 1500 and 2000, alternating program,
        // frame, program, frame.
        clock.advance(1501);
        EXPECT_EQ((std::vector<HICON>{program, frame, program, frame}), changedIcons());

        // A refused frame is shown on the next tick instead.
        tray.refuseChanges(1);
        // The call at 2500 ms asks for the program icon and is refused but still recorded. The
        // tick at 3000 ms asks for the same icon again instead of moving on to the frame, so the
        // list ends with program twice.
        clock.advance(1000);
        EXPECT_EQ((std::vector<HICON>{program, frame, program, frame, program, program}), changedIcons());
        EXPECT_EQ(program, tray.shown(dialog.GetSafeHwnd())->icon);

        // Ending the display kills the timer, shown as period 0, and leaves the program icon with
        // the normal tooltip.
        dialog.EndOperationDisplay();
        EXPECT_EQ(0u, clock.period(dialog.GetSafeHwnd(), dialogs::TIMER_TRAY_ANIMATION));
        EXPECT_EQ(program, changedIcons().back());
        EXPECT_EQ(program, tray.shown(dialog.GetSafeHwnd())->icon);
        EXPECT_EQ(CLangDictionary::Instance().GetText(u"SystrayIconTooltip"), tray.shown(dialog.GetSafeHwnd())->tip);
    });
}

TEST_F(MainDialogTrayTest, TheTooltipIsCutAt127UnitsButNeverInsideASurrogatePair) {
    const CString pair = u"\U0001F600";
    // The cut keeps at most 127 units. With 126 b's, the pair would take units 127 and 128, so it
    // is dropped whole and 126 units remain. With 125 c's, the pair ends at unit 127 and fits.
    const struct {
        const char* name;
        CString tooltip;
        CString shown;
    } cases[] = {
        {"short", u"Brimvel", u"Brimvel"},
        {"exactly 127", repeated(127, u'x'), repeated(127, u'x')},
        {"200 characters", repeated(200, u'a'), repeated(127, u'a')},
        {"pair at the cut", repeated(126, u'b') + pair + u"tail", repeated(126, u'b')},
        {"pair before the cut", repeated(125, u'c') + pair + u"tail", repeated(125, u'c') + pair},
    };
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Each call answers true and records a modify that carries only icon and tip, with the
            // cut text as the tip.
            EXPECT_TRUE(dialog.SetTrayIcon(resourceIcon(230), c.tooltip));
            EXPECT_EQ(c.shown, tray.calls().back().tip);
            EXPECT_EQ(UINT{NIF_ICON | NIF_TIP}, tray.calls().back().flags);
        }
    });
}

TEST_F(MainDialogTrayTest, TheUpdateNoticeStoresTheAnswerForTheWaitingUpdateThread) {
    const struct {
        const char* name;
        int answer;
        bool install;
    } cases[] = {{"No", MSG_RESULT_SECOND, false}, {"Yes", MSG_RESULT_FIRST, true}};
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The flag starts opposite to the expected answer, so a stored answer shows up either
            // way.
            application::g_updateInstallRequested = !c.install;
            // The next box the dialog shows gets this scripted answer.
            boxes.answer(c.answer);
            std::atomic<bool> answered{false};
            LRESULT result = -1;
            // The notice comes from another thread. SendMessageW blocks that thread until the
            // window's thread handles the message, so the window's thread must pump events
            // meanwhile.
            std::thread updateThread([&] {
                result = ::SendMessageW(dialog.GetSafeHwnd(), dialogs::WM_UPDATE_AVAILABLE, 0, 0);
                answered = true;
            });
            // Pumping lets the message reach the dialog. The join comes before the assert, so the
            // thread is never left running if the assert fails.
            const bool done = pumpUntil([&] { return answered.load(); });
            updateThread.join();
            ASSERT_TRUE(done);
            EXPECT_EQ(0, result);
            EXPECT_EQ(c.install, application::g_updateInstallRequested.load());
            ASSERT_FALSE(boxes.shown().empty());
            EXPECT_EQ(CString(u"MsgNewUpdate"), boxes.shown().back().key);
            EXPECT_EQ(0x303u, boxes.shown().back().style);
        }
    });
}

TEST_F(MainDialogTrayTest, TheHelpButtonOpensTheHelp) {
    std::vector<CString> opened;
    // Replaces the help opener with one that only records the path and reports success.
    application::setHelpOpener([&](const CString& path) {
        opened.push_back(path);
        return true;
    });
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMainDialog::IDC_HELP, BN_CLICKED), 0); });
    // The opener is cleared before the asserts, so a failing check cannot leave the stub
    // installed.
    application::setHelpOpener({});
    ASSERT_EQ(1u, opened.size());
    EXPECT_TRUE(opened[0].Find(u".htm") >= 0);
}

TEST_F(MainDialogTrayTest, ClosingForGoodRemovesTheIcon) {
    CMainDialog dialog(nullptr, &services);
    HWND window = nullptr;
    // A 20 s guard ends the dialog with -2 if closing does not work, so the test fails instead of
    // hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&dialog] { dialog.EndDialog(-2); });
    guard.start(20000);
    // Runs once the modal loop has started and the window exists.
    QTimer::singleShot(0, [&] {
        window = dialog.GetSafeHwnd();
        EXPECT_NE(nullptr, tray.shown(window));
        // With the app-closing flag set, WM_CLOSE ends the run for good instead of hiding the
        // window, as it does in the no-tray test.
        dialogs::g_appClosing.set();
        dialog.SendMessage(WM_CLOSE, 0, 0);
    });
    // DoModal returns IDCANCEL from this close rather than the guard's -2, and the icon is gone
    // afterwards.
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(nullptr, tray.shown(window));
}

TEST_F(MainDialogTrayTest, WithoutATrayClosingHidesAndStartingAgainShowsTheWindow) {
    // A tray recorder built with false, for a desktop without a tray. It shows no icon for the
    // window.
    RecordingTray noTray(false);
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        EXPECT_EQ(nullptr, noTray.shown(dialog.GetSafeHwnd()));
        // Close only hides the window and does not enter invisible mode.
        dialog.SendMessage(WM_CLOSE, 0, 0);
        EXPECT_FALSE(dialog.IsWindowVisible());
        EXPECT_FALSE(isInvisibleMode());
        // Starting again shows the window on the next 500 ms tick.
        SetEvent(services.instance.get());
        clock.advance(500);
        EXPECT_TRUE(dialog.IsWindowVisible());
    });
}

}  // namespace
