// The tooltip window: sized from its text, moved, and shown and hidden
// without taking the focus from its owner.
#include <gtest/gtest.h>

#include "ControlHosts.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "prettyui/ToolTipWnd.h"

namespace {

TEST(ToolTipWnd, TakesTheSizeOfItsTextAndShowsWithoutTakingTheFocus) {
    prettytest::DictionaryFonts fonts;
    CWnd owner;
    // A visible popup owner whose edit child holds the focus. Showing the tip must leave both
    // unchanged.
    ASSERT_TRUE(owner.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, CRect(100, 100, 300, 200), nullptr, 0));
    CWnd edit;
    ASSERT_TRUE(edit.Create(WC_EDIT, u"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 100, 30), &owner, 1));
    edit.SetFocus();
    QApplication::processEvents();
    // The active window is recorded once the events have been processed, so it can be compared
    // after Show.
    QWidget* const active = QApplication::activeWindow();

    CToolTipWnd tip;
    // The tip is created hidden and owned by the window passed in.
    tip.Create(&owner);
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_EQ(GetWindow(tip, GW_OWNER), owner.m_hWnd);
    tip.SetTipText(u"Backup of My Documents");
    tip.MoveTo(150, 180);
    tip.Show(true);
    QApplication::processEvents();

    CClientDC dc(&tip);
    CGdiObject* old = dc.SelectObject(CLangDictionary::Instance().GetSmallFont());
    const CSize text = dc.GetTextExtent(CString(u"Backup of My Documents"));
    dc.SelectObject(old);
    CRect rect;
    tip.GetWindowRect(&rect);
    // The top-left is the MoveTo point. The size is the text's extent in the small font plus 10
    // across and 2 down; for text 120 by 14, that gives (150, 180, 280, 196).
    EXPECT_EQ(rect, CRect(150, 180, 150 + text.cx + 10, 180 + text.cy + 2));
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_TRUE(platform::gui::windowWidget(tip)->isVisible());
    EXPECT_EQ(GetFocus(), edit.m_hWnd);
    EXPECT_EQ(QApplication::activeWindow(), active);

    const QImage image = prettytest::shown(tip);
    // The outer pixel is the black frame, and one pixel in lies the tooltip background colour.
    EXPECT_EQ(prettytest::colourAt(image, 0, 0), RGB(0, 0, 0)) << "the frame";
    EXPECT_EQ(prettytest::colourAt(image, 1, 1), GetSysColor(COLOR_INFOBK));

    tip.Show(false);
    EXPECT_FALSE(tip.IsWindowVisible());
    // Hiding also clears the WS_VISIBLE style, not only the visible state.
    EXPECT_FALSE(tip.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(GetFocus(), edit.m_hWnd);
}

}  // namespace
