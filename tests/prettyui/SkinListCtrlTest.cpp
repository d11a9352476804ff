// The skinned list: toggling a check by a click on its box or on the row
// text, drag checking with its auto-scroll, hover repaints and the pixels of
// its rows.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "SkinListWindows.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "prettyui/Artwork.h"

namespace {

using prettytest::artworkImage;
using prettytest::Image;
using prettytest::shows;
using PrettyUI::kKeyMagenta;

// Tests drive a TestSkinList built by SkinListFixture::make(). press, moveHeld and release send
// real input through the window layer, and advancing the fixture's manual clock fires the list's
// click and scroll timers. Each test sets row checks through state image indices, acts, and
// compares against an expected vector for the whole list. Hover tests use move(), which skips
// painting, so the pending update rectangle can still be read. Pixel tests call shown(), which
// paints before grabbing the image.
class SkinListCtrlTest : public prettytest::SkinListFixture {
protected:
    // Collects every row's check in row order, so a whole-list comparison also catches stray
    // toggles on other rows.
    std::vector<bool> checks() {
        std::vector<bool> result;
        for (int row = 0; row < list.GetItemCount(); ++row) result.push_back(checked(row));
        return result;
    }
    // GetUpdateRect returns zero when nothing is invalid; that case maps to an empty CRect so
    // tests can compare against CRect().
    CRect updateRect() {
        CRect rect;
        if (!::GetUpdateRect(list, &rect, FALSE)) return CRect();
        return rect;
    }
};

TEST_F(SkinListCtrlTest, PressAndReleaseOnACheckBoxTogglesExactlyThatRow) {
    make();
    for (bool before : {false, true}) {
        SCOPED_TRACE(before);
        // Each pass sets row 3 first, so the expected vector differs from the current state only
        // at row 3.
        setChecked(3, before);
        std::vector<bool> expected = checks();
        expected[3] = !before;
        press(checkPoint(3));
        release(checkPoint(3));
        EXPECT_EQ(checks(), expected);
        // The click timer finds the button up and does nothing more.
        clock.advance(1000);
        EXPECT_EQ(checks(), expected);
    }
}

TEST_F(SkinListCtrlTest, APressOnTheTextTogglesThroughTheClickTimerOnceTheButtonIsUp) {
    make();
    const CPoint at = textPoint(4);
    // Two advances of the desktop's double-click time with the button still down show the timer
    // never toggles while it is held.
    const UINT wait = GetDoubleClickTime();
    press(at);
    clock.advance(wait);
    clock.advance(wait);
    EXPECT_FALSE(checked(4)) << "the button is still held";
    release(at);
    EXPECT_FALSE(checked(4));
    EXPECT_TRUE(list.releases.empty()) << "the list view takes the release";
    clock.advance(wait);
    EXPECT_TRUE(checked(4));
    // Once the timer fires, exactly one WM_LBUTTONUP reaches the list, at the pressed point,
    // together with the toggle.
    ASSERT_EQ(list.releases.size(), 1u);
    EXPECT_EQ(list.releases[0], at);
    // Every row but 4 must stay unchecked.
    for (int row = 0; row < list.GetItemCount(); ++row) {
        if (row == 4) continue;
        EXPECT_FALSE(checked(row)) << row;
    }
}

// A slow double click, its second press later than the old fixed 250 ms
// click wait but within the desktop's double-click interval, opens the row
// and leaves its tick alone.
TEST_F(SkinListCtrlTest, ADoubleClickWithinTheDesktopsIntervalLeavesTheTick) {
    make();
    const CPoint at = textPoint(4);
    const UINT interval = GetDoubleClickTime();
    // The 320 ms wait must fall inside the desktop's double-click interval, or this test cannot
    // tell a slow double click from two clicks.
    ASSERT_GT(interval, 320u);
    press(at);
    release(at);
    clock.advance(320);
    EXPECT_FALSE(checked(4)) << "the first click still waits for a second";
    // The window system reports the second press of a double click.
    list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    release(at);
    // Two full intervals give any pending click timer time to come due; the tick must still be
    // unchanged.
    clock.advance(2 * interval);
    EXPECT_FALSE(checked(4));
}

// A double click on a row's text leaves its tick as it was, also when a busy
// thread runs the click timer before the second press comes through, and
// after a double click on the row's box.
TEST_F(SkinListCtrlTest, ADoubleClickOnTheTextLeavesTheTickHoweverLateItsSecondPressIsHandled) {
    make();
    const UINT interval = GetDoubleClickTime();
    const struct {
        const char* name;
        bool boxDoubleClickBefore;
        // Time of the second press's handling after the first press.
        UINT handledAfter;
    } cases[] = {
        {"second press in time", false, 320},
        {"second press handled after the timer", false, interval},
        {"after a double click on the box, in time", true, 320},
        {"after a double click on the box, handled after the timer", true, interval + 100},
    };
    const CPoint box = checkPoint(4);
    const CPoint text = textPoint(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For the box cases, a whole double click on the checkbox comes first, then 1500 ms pass
        // so its timers settle.
        if (c.boxDoubleClickBefore) {
            press(box);
            release(box);
            list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(box.x, box.y));
            release(box);
            clock.advance(1500);
        }
        // The expected tick is whatever the box double click left, so the comparison is relative
        // to it.
        const bool before = checked(4);
        press(text);
        release(text);
        // At interval or interval + 100 the click timer has already come due before the
        // WM_LBUTTONDBLCLK below is handled.
        clock.advance(c.handledAfter);
        list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(text.x, text.y));
        release(text);
        clock.advance(2 * interval);
        EXPECT_EQ(checked(4), before);
    }
}

TEST_F(SkinListCtrlTest, DraggingOverCheckBoxesSetsTheRunToTheOppositeOfItsFirstRow) {
    struct Case {
        const char* name;
        bool startChecked;
        int endRow;
        bool runChecked;
        // The first move that starts the drag is already on the end row.
        bool jump;
    };
    const Case cases[] = {
        {"from a checked row over four more", true, 6, false, false},
        {"from an unchecked row over four more", false, 6, true, false},
        {"upwards from a checked row", true, 0, false, false},
        {"a first move already four rows on", true, 6, false, true},
    };
    make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Odd rows start checked, so a wrong run value shows on every other row of the run.
        for (int row = 0; row < list.GetItemCount(); ++row) setChecked(row, row % 2 == 1);
        setChecked(2, c.startChecked);
        std::vector<bool> expected = checks();
        // The run spans row 2 to endRow inclusive in either direction: endRow 6 gives rows 2..6,
        // endRow 0 gives rows 0..2.
        for (int row = std::min(2, c.endRow); row <= std::max(2, c.endRow); ++row) expected[row] = c.runChecked;
        press(checkPoint(2));
        // A 6-pixel move inside row 2 starts the drag; the jump case skips it, so its first move
        // already lands on the end row.
        if (!c.jump) moveHeld(shifted(checkPoint(2), 0, 6));
        moveHeld(checkPoint(c.endRow));
        // The list holds the mouse capture during the drag and gives it up on release.
        EXPECT_EQ(::GetCapture(), list.m_hWnd);
        release(checkPoint(c.endRow));
        EXPECT_EQ(checks(), expected);
        EXPECT_EQ(::GetCapture(), nullptr);
    }
}

TEST_F(SkinListCtrlTest, ADragReleasedOutsideTheListSetsTheRunUpToTheEdgeRow) {
    struct Case {
        const char* name;
        int pressRow;
        int below;  // pixels beyond the list's bottom (negative: above its top)
        int firstRow, lastRow;
    };
    const Case cases[] = {
        {"below the list", 2, 20, 2, 9},
        {"far below", 2, 300, 2, 9},
        {"above the list", 6, -40, 0, 6},
    };
    make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int row = 0; row < list.GetItemCount(); ++row) setChecked(row, false);
        CRect client;
        list.GetClientRect(&client);
        // x stays in the checkbox column; y is client.bottom + below when positive, else the
        // negative value itself, above the client top. For example, below 20 gives client.bottom +
        // 20.
        const CPoint outside(checkPoint(c.pressRow).x, c.below > 0 ? client.bottom + c.below : c.below);
        press(checkPoint(c.pressRow));
        moveHeld(shifted(checkPoint(c.pressRow), 0, 6));
        moveHeld(outside);
        release(outside);
        // Delivers events posted during the release before the rows are read.
        QCoreApplication::sendPostedEvents();
        // With 12 rows and 10 per page, a release below runs the check to row 9, the last visible
        // row, and a release above runs it to row 0.
        for (int row = 0; row < list.GetItemCount(); ++row)
            EXPECT_EQ(checked(row), row >= c.firstRow && row <= c.lastRow) << row;
        EXPECT_EQ(::GetCapture(), nullptr);
    }
}

TEST_F(SkinListCtrlTest, ADragEndingOnItsStartRowChangesNothing) {
    make();
    setChecked(2, true);
    const std::vector<bool> before = checks();
    press(checkPoint(2));
    // Out to row 5 and back onto row 2 (6 px across) ends the drag on its start row, so even row 2
    // keeps its check.
    moveHeld(checkPoint(5));
    moveHeld(shifted(checkPoint(2), 6, 0));
    release(shifted(checkPoint(2), 6, 0));
    EXPECT_EQ(checks(), before);
}

TEST_F(SkinListCtrlTest, HoldingThePointerBelowTheListScrollsALineEveryTickUntilTheLastRowShows) {
    // 30 rows at 10 per page let the top index reach 20.
    make(30);
    press(checkPoint(2));
    moveHeld(shifted(checkPoint(2), 0, 6));
    CRect client;
    list.GetClientRect(&client);
    moveHeld(CPoint(20, client.bottom + 20));
    EXPECT_EQ(list.GetTopIndex(), 0);
    for (int top = 1; top <= 20; ++top) {
        // The auto-scroll period is 250 ms: at 249 ms the top is unchanged, and 1 ms more scrolls
        // one line.
        clock.advance(249);
        EXPECT_EQ(list.GetTopIndex(), top - 1);
        clock.advance(1);
        EXPECT_EQ(list.GetTopIndex(), top);
    }
    // After 20 lines, 20 + 10 = 30 rows show the last row, so two more seconds scroll nothing.
    clock.advance(2000);
    EXPECT_EQ(list.GetTopIndex(), 20);
    EXPECT_EQ(list.GetTopIndex() + kRowsPerPage, list.GetItemCount());
    release(CPoint(20, client.bottom + 20));
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(SkinListCtrlTest, HoverMovesInvalidateOnlyTheRowsWhoseHoverChanges) {
    make();
    // move() does not paint, so the first hover leaves exactly row 3 invalid.
    move(textPoint(3));
    EXPECT_EQ(updateRect(), rowRect(3));
    // Validates the list so the next update rectangle holds only the next move's changes.
    list.UpdateWindow();
    move(textPoint(4));
    CRect both;
    both.UnionRect(rowRect(3), rowRect(4));
    // Hovering row 4 invalidates both the row that lost hover and the one that gained it.
    EXPECT_EQ(updateRect(), both);
    // After painting, the hovered row shows artwork 4023 at the box's 4,4 offset.
    EXPECT_TRUE(shows(shown(), artworkImage(4023), rowRect(4).left + 4, rowRect(4).top + 4, kKeyMagenta));
    // A move within row 4 changes no hover, so nothing is invalidated.
    move(shifted(textPoint(4), 10, 2));
    EXPECT_EQ(updateRect(), CRect());
}

TEST_F(SkinListCtrlTest, RowsShowTheirColourGridAndCheckBoxes) {
    make();
    // Distinct background and row colours let each pixel tell which one was painted.
    list.m_crBackground = 0x102030;
    list.rowColour = 0x405060;
    setChecked(2, true);
    list.Invalidate();
    const Image image = shown();
    const CRect row = rowRect(1);
    const int middle = row.CenterPoint().y;
    // The row colour spans from 3 px inside the left edge to 4 px inside the right edge; outside
    // that, the background shows.
    EXPECT_EQ(image.at(row.left + 3, middle), 0x405060u);
    EXPECT_EQ(image.at(row.right - 4, middle), 0x405060u);
    EXPECT_EQ(image.at(row.left + 2, middle), 0x102030u);
    EXPECT_EQ(image.at(row.right - 3, row.top + 1), 0x102030u);
    // A 0xC0C0C0 grid line runs along the row's bottom and at x 149, where the 150-pixel first
    // column ends.
    for (int x : {row.left + 3, row.right - 3}) EXPECT_EQ(image.at(x, row.bottom), 0xC0C0C0u) << x;
    EXPECT_EQ(image.at(row.left + 150 - 1, middle), 0xC0C0C0u) << "the second column's left edge";
    // Artwork 4022 is the empty box on unchecked rows; 4024, the mark, appears only on checked
    // ones.
    const Image box = artworkImage(4022), mark = artworkImage(4024);
    const CPoint unchecked(rowRect(1).left + 4, rowRect(1).top + 4);
    EXPECT_TRUE(shows(image, box, unchecked.x, unchecked.y, kKeyMagenta));
    EXPECT_FALSE(shows(image, mark, unchecked.x, unchecked.y, kKeyMagenta));
    EXPECT_TRUE(shows(image, mark, rowRect(2).left + 4, rowRect(2).top + 4, kKeyMagenta));
}

TEST_F(SkinListCtrlTest, SelectedRowsAreHighlightedAndGlowingRowsRed) {
    make();
    list.m_bHighlightSelection = true;
    list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(5, LVIS_GLOW, LVIS_GLOW);
    const Image image = shown();
    // Text is smoothed: its strongest pixels are near its colour.
    const auto count = [&](int r, auto near) {
        int n = 0;
        const CRect row = rowRect(r);
        for (int y = row.top + 1; y < row.bottom; ++y) {
            for (int x = row.left + 25; x < row.left + 150; ++x) n += near(image.at(x, y));
        }
        return n;
    };
    const auto white = [](COLORREF c) { return GetRValue(c) > 0xC0 && GetGValue(c) > 0xC0 && GetBValue(c) > 0xC0; };
    const auto red = [](COLORREF c) { return GetRValue(c) > 0xC0 && GetGValue(c) < 0x40 && GetBValue(c) < 0x40; };
    // The selection colour fills the selected row out to its right edge.
    EXPECT_EQ(image.at(rowRect(3).right - 1, rowRect(3).top + 1), 0x6A240Au);
    EXPECT_GT(count(3, white), 0) << "white text";
    EXPECT_GT(count(5, red), 0) << "red text";
    // The unglowing row has no red text, and the selected row's text is white, not red.
    EXPECT_EQ(count(4, red), 0);
    EXPECT_EQ(count(3, red), 0);
}

// A plain TEST with a local fixture per case; Fixture exposes list and make, and TestBody is empty
// because gtest's Test declares it abstract.
TEST(SkinListBar, StandsBesideTheListBelowTheHeaderWhateverFrameTheParentHas) {
    struct Case {
        const char* name;
        DWORD style;
    };
    const Case cases[] = {
        {"a plain popup", WS_POPUP | WS_VISIBLE},
        {"a captioned, resizable window", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Fixture : prettytest::SkinListFixture {
            using SkinListFixture::list;
            using SkinListFixture::make;
            void TestBody() override {}
        } fixture;
        fixture.make(12, 28, c.style);
        CRect list, bar;
        fixture.list.GetWindowRect(&list);
        fixture.list.m_VScroll.GetWindowRect(&bar);
        const int width = fixture.list.m_VScroll.GetWidth();
        // The bar stands right of the list, from below the 28-pixel header down to the list's
        // bottom, exactly its own width wide.
        EXPECT_EQ(bar.left, list.right);
        EXPECT_EQ(bar.top, list.top + 28);
        EXPECT_EQ(bar.right, list.right + width);
        EXPECT_EQ(bar.bottom, list.bottom);
    }
}

TEST_F(SkinListCtrlTest, AWheelNotchScrollsALineAndThenTheListViewsOwnThreeRows) {
    make(30);
    // The cast puts the negative delta into the high word; one notch down moves the top to 4, one
    // line plus the list view's own three.
    list.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)));
    EXPECT_EQ(list.GetTopIndex(), 4);
    list.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA));
    EXPECT_EQ(list.GetTopIndex(), 0);
}

TEST_F(SkinListCtrlTest, ThumbTrackingScrollsByRowsDownAndByPixelsAcross) {
    make(30);
    // Widening column 1 to 400 makes the 550 pixels of columns exceed the 300-pixel list, so there
    // is room to scroll across.
    list.SetColumnWidth(1, 400);
    // Vertical thumb positions are taken as row indices, horizontal ones as pixels.
    list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 7));
    EXPECT_EQ(list.GetTopIndex(), 7);
    list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 3));
    EXPECT_EQ(list.GetTopIndex(), 3);
    list.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 40));
    EXPECT_EQ(list.GetScrollPos(SB_HORZ), 40);
    list.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 15));
    EXPECT_EQ(list.GetScrollPos(SB_HORZ), 15);
}

}  // namespace
