// The tray where the desktop has none, a menu handed to a tray host instead
// of shown, and a top-level window told of its activation as Windows does.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <utility>
#include <vector>

#include "WindowTestSupport.h"
#include "platform_gui/shell/NotifyIcon.h"
#include "platform_gui/ui/CMenu.h"
#include "platform_gui/ui/MenuObject.h"

namespace {

using testsupport::RecordingWnd;

// In this run there is no tray, so Shell_NotifyIconW refuses add, modify and delete alike, even
// for a record that names a live window, and it also refuses a null record.
TEST(NotifyIcon, WithoutATrayEveryCallAnswersFalse) {
    RecordingWnd owner;
    ASSERT_TRUE(owner.createPopup(CRect(0, 0, 100, 100)));
    NOTIFYICONDATAW record;
    record.hWnd = owner.GetSafeHwnd();
    record.uFlags = NIF_MESSAGE | NIF_TIP;
    record.uCallbackMessage = 0x40A;
    // SCOPED_TRACE tags any failure with the message value, so the failing one of the three is
    // named.
    for (const DWORD message : {NIM_ADD, NIM_MODIFY, NIM_DELETE}) {
        SCOPED_TRACE(message);
        EXPECT_FALSE(Shell_NotifyIconW(message, &record));
    }
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, nullptr));
}

// While a redirect is set, TrackPopupMenu calls it with the menu handle instead of showing the
// menu, and returns 0 because no command was picked; the menu must come out unchanged.
TEST(NotifyIcon, ARedirectedMenuIsHandedOverInsteadOfShown) {
    RecordingWnd owner;
    ASSERT_TRUE(owner.createPopup(CRect(0, 0, 100, 100)));
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 7, u"Seven");
    HMENU handed = nullptr;
    platform::gui::setMenuTrackRedirect([&](HMENU tracked) { handed = tracked; });
    EXPECT_EQ(0, menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner));
    // Clearing the redirect here keeps later menus from reaching this lambda after its captured
    // `handed` is gone.
    platform::gui::setMenuTrackRedirect(nullptr);
    EXPECT_EQ(menu.m_hMenu, handed);
    // A handed-over menu is not left recorded as the tracked menu.
    EXPECT_EQ(nullptr, platform::gui::trackedMenu());
    CString text;
    // GetMenuString returns the length of the copied text, 5 for "Seven".
    EXPECT_EQ(5, menu.GetMenuString(7, text, 0));
    EXPECT_EQ(CString(u"Seven"), text);
    EXPECT_EQ(1, menu.GetMenuItemCount());
    EXPECT_EQ(7u, menu.GetMenuItemID(0));
    // Index 1 is past the only item, so the ID comes back as -1 cast to UINT.
    EXPECT_EQ(static_cast<UINT>(-1), menu.GetMenuItemID(1));
}

// Only the first window's WM_ACTIVATEAPP and WM_NCACTIVATE are logged, with their wParam, to check
// what it is told as each window is shown.
TEST(NotifyIcon, ActivationReachesTheWindowAsActivateAppAndNcActivate) {
    RecordingWnd first;
    RecordingWnd second;
    std::vector<std::pair<UINT, WPARAM>> told;
    for (RecordingWnd* window : {&first, &second}) {
        for (const UINT message : {WM_ACTIVATEAPP, WM_NCACTIVATE}) {
            // Returning false lets the default handling still run, so the handlers only record.
            window->handlers[message] = [&told, window, &first, message](WPARAM wParam, LPARAM, LRESULT&) {
                if (window == &first) told.emplace_back(message, wParam);
                return false;
            };
        }
    }
    ASSERT_TRUE(first.createPopup(CRect(0, 0, 100, 100), WS_POPUP));
    ASSERT_TRUE(second.createPopup(CRect(200, 0, 300, 100), WS_POPUP));
    // Activation arrives through the Qt event loop, so events are pumped in 20 ms slices until the
    // condition holds or 10 seconds pass, and the condition is then read once more.
    const auto pumpUntil = [](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    first.ShowWindow(SW_SHOW);
    ASSERT_TRUE(pumpUntil([&] { return !told.empty() && told.back() == std::make_pair(WM_NCACTIVATE, WPARAM{TRUE}); }));
    EXPECT_EQ(std::make_pair(WM_ACTIVATEAPP, WPARAM{TRUE}), told.front());
    told.clear();
    second.ShowWindow(SW_SHOW);
    ASSERT_TRUE(pumpUntil([&] { return !told.empty(); }));
    // The program stayed active: the first window only lost its own.
    EXPECT_EQ((std::vector<std::pair<UINT, WPARAM>>{{WM_NCACTIVATE, FALSE}}), told);
    // Sent directly with TRUE, WM_NCACTIVATE passes through the default handling, which answers
    // TRUE.
    EXPECT_EQ(TRUE, first.SendMessage(WM_NCACTIVATE, TRUE, 0));
}

}  // namespace
