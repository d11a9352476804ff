// The fragment browser: the body it writes and styles once the blank page
// is complete, its margin flag, and a fragment replacing the one before.
#include "prettyui/IECtrl.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBrowser>
#include <QWidget>

#include "platform_gui/gdi/CDC.h"
#include "platform_gui/ui/CWnd.h"

namespace {

// These colours are compared with GetPixel results from the view's window DC.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Builds a popup parent of 240 by 160 holding the 200 by 120 view at its origin. The parent is
// shown with SW_SHOWNA, so it is shown without being activated.
struct Fragment {
    CWnd parent;
    PrettyUI::Controls::CIECtrl view;

    Fragment() {
        parent.CreateEx(0, nullptr, u"", WS_POPUP, CRect(0, 0, 240, 160), nullptr, 0);
        view.Create(u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 120), &parent, 4124);
        parent.ShowWindow(SW_SHOWNA);
    }
    // Processing events after SetHTML lets the load finish, and the body be written and styled,
    // before the test checks anything.
    void show(const CString& html, int zeroMargin) {
        view.SetHTML(html, zeroMargin);
        QCoreApplication::processEvents();
    }
    // UpdateWindow flushes any pending paint before the pixel is read.
    COLORREF pixel(int x, int y) {
        view.UpdateWindow();
        const HDC dc = GetWindowDC(view);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(view, dc);
        return c;
    }
    // The first row holding a pixel that is not white; -1 for none.
    int firstInkRow() {
        // Each pixel is read through its own pixel() call, which repaints and takes a window DC
        // each time. The scan goes row by row, so the first non-white pixel found marks the first
        // ink row.
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 200; ++x) {
                if (pixel(x, y) != kWhite) return y;
            }
        }
        return -1;
    }
    // The QTextBrowser that the view's widget holds is where its text and scroll bars can be read.
    QTextBrowser* browser() { return platform::gui::windowWidget(view)->findChild<QTextBrowser*>(); }
};

TEST(IECtrl, EmptyFragmentStillStylesTheBody) {
    Fragment page;
    // An empty fragment with the margin flag off must still leave the whole view white: no text,
    // border or scroll bar.
    page.show(u"", 0);
    EXPECT_TRUE(page.browser()->toPlainText().isEmpty());
    EXPECT_EQ(page.firstInkRow(), -1) << "no border, white, no scroll bars";
}

TEST(IECtrl, BodyDoesNotScrollItself) {
    Fragment page;
    CString lines;
    for (int i = 0; i < 60; ++i) lines += u"<p>line</p>";
    // Sixty paragraphs are far taller than the 120-pixel view. The keys that follow are sent
    // straight to the view, and the browser's own scroll bar must stay at 0.
    page.show(lines, 1);
    ::SendMessageW(page.view, WM_KEYDOWN, VK_NEXT, 0);
    ::SendMessageW(page.view, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(page.browser()->verticalScrollBar()->value(), 0);
}

TEST(IECtrl, ZeroMarginFlagDecidesWhereTheFirstRowStarts) {
    struct Case {
        int zeroMargin;
        int firstRow;
    };
    // A single black cell 60 pixels wide, with no cell spacing or padding, so its top is the first
    // ink.
    const CString block =
        u"<table cellspacing=0 cellpadding=0><tr><td bgcolor='#000000' width=60>&nbsp;</td></tr></table>";
    // With the flag at 0 the cell starts on row 8, and with the flag at 1 on row 0. The pixel two
    // right of and two below that point must be black, which shows the ink is the cell.
    for (const Case c : {Case{0, 8}, Case{1, 0}}) {
        SCOPED_TRACE(c.zeroMargin);
        Fragment page;
        page.show(block, c.zeroMargin);
        EXPECT_EQ(page.firstInkRow(), c.firstRow);
        EXPECT_EQ(page.pixel(c.firstRow + 2, c.firstRow + 2), kBlack);
    }
}

TEST(IECtrl, SecondFragmentReplacesTheFirstEvenBeforeTheFirstCompleted) {
    Fragment page;
    page.show(u"<p>first</p>", 1);
    EXPECT_EQ(page.browser()->toPlainText().trimmed(), u"first"_qs);
    page.show(u"<p>second</p>", 1);
    EXPECT_EQ(page.browser()->toPlainText().trimmed(), u"second"_qs);

    // Calling SetHTML without processing events leaves the third fragment's load unfinished when
    // the fourth is set, and the fourth must still be what shows.
    page.view.SetHTML(u"<p>third</p>", 1);
    page.show(u"<p>fourth</p>", 1);
    EXPECT_EQ(page.browser()->toPlainText().trimmed(), u"fourth"_qs);
}

}  // namespace
