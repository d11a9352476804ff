// The main window's tab container: its first page after start, clicks on the
// strip (locked or not, on the current tab or another), SelectTab, and the
// layout on size events.
#include <gtest/gtest.h>

#include <vector>

#include "application/mainwindow/MainTabsDlg.h"
#include "application/program/PrivateMessages.h"
#include "platform/messages/MessageBoxService.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "settings/Settings.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestToolkitHost.h"

namespace {

using dialogs::CMainTabsDlg;

// Keeps every index passed to OnTabSelected in call order, so a test can check both whether a tab
// change reached the listener and how many times it did.
class RecordingListener : public dialogs::ITabCtrlEvents {
public:
    void OnTabSelected(int index) override { selected.push_back(index); }
    std::vector<int> selected;
};

// Each test gets a fresh visible popup parent with the tab dialog created inside it, and a
// settings store initialised under a temporary config directory that XDG_CONFIG_HOME points at.
class MainTabsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::gui::installDictionaryFonts();
        platform::setMessageBoxService(&boxes);
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        ASSERT_TRUE(settings::loadUserProfile(u"tester", true));
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, CRect(100, 100, 620, 500), nullptr, 0));
        ASSERT_TRUE(tabs.Create(CMainTabsDlg::IDD, &parent));
        tabs.ShowWindow(SW_SHOW);
        // The listener is attached only after Create and ShowWindow, so nothing the dialog does
        // while starting reaches `selected`; the first test relies on it still being empty.
        tabs.m_tabListener = &listener;
    }
    // The child dialog is destroyed before its parent, and the message box service is cleared
    // last, so a later test never sees this fixture's scripted boxes.
    void TearDown() override {
        tabs.DestroyWindow();
        parent.DestroyWindow();
        settings::shutdown();
        platform::setMessageBoxService(nullptr);
    }

    // Element n is Page(n)'s visibility, so a test compares the whole pattern of shown pages in
    // one expectation.
    std::vector<bool> shown() {
        std::vector<bool> result;
        for (int n = 0; n < CMainTabsDlg::kPageCount; ++n) result.push_back(tabs.Page(n).IsWindowVisible() != FALSE);
        return result;
    }
    // A press and a release at the same client point of the strip make one full left click; the
    // release carries no button flag because no button is held by then.
    void click(CPoint point) {
        const LPARAM at = MAKELPARAM(point.x, point.y);
        tabs.m_tabControl.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        tabs.m_tabControl.SendMessage(WM_LBUTTONUP, 0, at);
    }
    // A point of the strip whose click makes `tab` current, found by trying.
    CPoint pointOfTab(int tab) {
        // Each probe is a real click at half the strip's height in 3-pixel steps, so finding the
        // point also switches to `tab` and notifies the listener; (-1, -1) means no probe selected
        // it.
        const CRect strip = tabs.GetTabBounds();
        for (int x = strip.left; x < strip.right; x += 3) {
            click(CPoint(x, strip.Height() / 2));
            if (tabs.m_tabControl.GetCurSel() == tab) return CPoint(x, strip.Height() / 2);
        }
        return CPoint(-1, -1);
    }
    // GetWindowRect gives screen coordinates; converting both corners into the parent's client
    // space lets tests compare against layout values such as (0, 25, 400, 300).
    static CRect rectIn(CWnd& window, CWnd& parentWindow) {
        CRect rect;
        window.GetWindowRect(&rect);
        parentWindow.ScreenToClient(&rect);
        return rect;
    }

    // Members are built in declaration order, so `tree` must precede `config_`, whose initialiser
    // uses the tree's path.
    testsupport::TempTree tree;
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (tree / "config").string()};
    testsupport::ScriptedMessageBoxService boxes;
    testsupport::TestToolkitHost host;
    RecordingListener listener;
    CWnd parent;
    CMainTabsDlg tabs;
};

TEST_F(MainTabsTest, AfterStartTheBackupPageShowsAndTheListenerWasNotTold) {
    EXPECT_EQ((std::vector<bool>{true, false, false, false}), shown());
    EXPECT_EQ(0, tabs.m_tabControl.GetCurSel());
    EXPECT_TRUE(listener.selected.empty());
    CString text;
    tabs.GetWindowText(text);
    EXPECT_EQ(u"MainTabsWnd", text);
    // The strip is 25 pixels high, the same offset at which the layout test expects every page to
    // start.
    EXPECT_EQ(25, tabs.GetTabBounds().Height());
}

TEST_F(MainTabsTest, ClicksSwitchPagesUnlessLockedOrOnTheCurrentTab) {
    const CPoint second = pointOfTab(1);
    ASSERT_GE(second.x, 0);
    EXPECT_EQ((std::vector<bool>{false, true, false, false}), shown());
    EXPECT_EQ(std::vector<int>{1}, listener.selected);

    // The current tab again: nothing.
    click(second);
    EXPECT_EQ(std::vector<int>{1}, listener.selected);
    EXPECT_EQ((std::vector<bool>{false, true, false, false}), shown());

    // Going back to tab 0 before locking makes the later click on the second tab a real change,
    // and clearing `selected` drops the notification from this SelectTab.
    tabs.SelectTab(0);
    tabs.SetTabsLocked(true);
    listener.selected.clear();
    click(second);
    EXPECT_EQ((std::vector<bool>{true, false, false, false}), shown());
    EXPECT_TRUE(listener.selected.empty());
    // SelectTab still switches pages and notifies the listener while the strip is locked; only
    // clicks are refused.
    tabs.SelectTab(3);
    EXPECT_EQ((std::vector<bool>{false, false, false, true}), shown());
    EXPECT_EQ(3, tabs.m_tabControl.GetCurSel());
    EXPECT_EQ(std::vector<int>{3}, listener.selected);
}

TEST_F(MainTabsTest, OnlyARestoreSizeLaysOutTheStripAndEveryPage) {
    // A MoveWindow of a normal window sends WM_SIZE with SIZE_RESTORED, the one size type that
    // lays out the pages.
    tabs.MoveWindow(0, 0, 400, 300, TRUE);
    // With a 400x300 client area, each page fills everything below the 25-pixel strip.
    const CRect page(0, 25, 400, 300);
    for (int n = 0; n < CMainTabsDlg::kPageCount; ++n) EXPECT_EQ(page, rectIn(tabs.Page(n), tabs)) << n;
    EXPECT_EQ(CRect(0, 0, 400, 25), rectIn(tabs.m_tabControl, tabs));
    // Minimized and maximized size events carrying 200x100 must leave every page at the earlier
    // 400x300 layout.
    for (const WPARAM type : {WPARAM(SIZE_MINIMIZED), WPARAM(SIZE_MAXIMIZED)}) {
        tabs.SendMessage(WM_SIZE, type, MAKELPARAM(200, 100));
        for (int n = 0; n < CMainTabsDlg::kPageCount; ++n) EXPECT_EQ(page, rectIn(tabs.Page(n), tabs)) << n;
    }
}

}  // namespace
