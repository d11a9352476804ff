// The extended skinned list: its selection fill, its two bars and their
// layout, the owner's cursor, click toggling through the click timer and the
// corner it draws for its owner.
#include <gtest/gtest.h>

#include "SkinListWindows.h"
#include "platform_gui/ui/Cursors.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "prettyui/SkinListCtrlEx.h"

namespace {

using prettytest::Image;
using prettytest::windowImage;

// Brings the protected header and both scroll bars into reach so the tests can read their windows.
class TestSkinListEx : public PrettyUI::CSkinListCtrlEx {
public:
    using CSkinListCtrlEx::m_Header;
    using CSkinListCtrlEx::m_HScroll;
    using CSkinListCtrlEx::m_VScroll;
};

class SkinListCtrlExTest : public prettytest::ListFixture<TestSkinListEx> {
protected:
    CRect windowRect(HWND window) {
        CRect rect;
        ::GetWindowRect(window, &rect);
        return rect;
    }
    std::vector<bool> checks() {
        std::vector<bool> result;
        // Collects the check state of every row in order, so one comparison catches a change to
        // any row.
        for (int row = 0; row < list.GetItemCount(); ++row) result.push_back(checked(row));
        return result;
    }
    // The pixels of the row's bounds.
    std::vector<COLORREF> rowPixels(const Image& image, int row) {
        const CRect bounds = rowRect(row);
        std::vector<COLORREF> pixels;
        for (int y = bounds.top; y < bounds.bottom; ++y) {
            for (int x = bounds.left; x < bounds.right; ++x) pixels.push_back(image.at(x, y));
        }
        return pixels;
    }
};

TEST_F(SkinListCtrlExTest, RowsAre19PixelsHighInsideTheirGrid) {
    make();
    const Image image = shown();
    const CRect row = rowRect(2);
    EXPECT_EQ(row.Height(), 19);
    // The grid colour 0xC0C0C0 frames the row at both edges, at x = left + 149 (the first column
    // is 150 wide) and on the line above the row. The inside of the row is white.
    EXPECT_EQ(image.at(row.left, row.top + 5), 0xC0C0C0u) << "the grid's left edge";
    EXPECT_EQ(image.at(row.right - 1, row.top + 5), 0xC0C0C0u) << "the grid's right edge";
    EXPECT_EQ(image.at(row.left + 150 - 1, row.top + 5), 0xC0C0C0u) << "the second column's left edge";
    EXPECT_EQ(image.at(row.right - 20, row.top - 1), 0xC0C0C0u) << "the line above the row";
    EXPECT_EQ(image.at(row.right - 20, row.top + 5), 0xFFFFFFu);
}

TEST_F(SkinListCtrlExTest, ASelectedRowIsFilledOnlyWithTheHighlightOn) {
    make();
    const std::vector<COLORREF> plain = rowPixels(shown(), 3);
    list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    list.Invalidate();
    // With the highlight off, a selected row must match its unselected pixels exactly.
    EXPECT_EQ(rowPixels(shown(), 3), plain) << "highlight off: like any other row";
    list.SetSelectionHighlight(true, 0xDCDCDC);
    list.Invalidate();
    const Image image = shown();
    const CRect row = rowRect(3);
    for (int x : {row.left, row.left + 150 - 1, row.right - 20, row.right - 1})
        EXPECT_EQ(image.at(x, row.top + 5), 0xDCDCDCu) << x;
    EXPECT_EQ(image.at(row.right - 20, rowRect(4).top + 5), 0xFFFFFFu) << "the next row";
}

TEST_F(SkinListCtrlExTest, TheBarsStandBesideAndBelowTheListAndTheVerticalOneTakesTheCornerWithoutTheOther) {
    make();
    const CRect listRect = windowRect(list);
    const int width = list.m_VScroll.GetWidth();
    // The horizontal bar sits under the list, one pixel wider, and 15 high.
    EXPECT_EQ(windowRect(list.m_HScroll),
              CRect(listRect.left, listRect.bottom, listRect.right + 1, listRect.bottom + 15));
    EXPECT_TRUE(list.m_HScroll.IsWindowVisible());
    // The vertical bar starts 28 pixels down, below the header. With the horizontal bar shown it
    // reaches down by that bar's 15 pixels to take the corner, and without it the bar stops at the
    // list's bottom.
    EXPECT_EQ(windowRect(list.m_VScroll),
              CRect(listRect.right, listRect.top + 28, listRect.right + width, listRect.bottom + 15));
    list.SetScrollBarMode(false);
    EXPECT_FALSE(list.m_HScroll.IsWindowVisible());
    EXPECT_FALSE(list.m_VScroll.HasHorizontalBar());
    EXPECT_EQ(windowRect(list.m_VScroll),
              CRect(listRect.right, listRect.top + 28, listRect.right + width, listRect.bottom));
    list.SetFrameVisible(false);
    EXPECT_FALSE(list.m_VScroll.IsWindowVisible());
}

TEST_F(SkinListCtrlExTest, TheOwnersCursorShowsOverEveryPartOfTheList) {
    make(3);
    const HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
    const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    CRect client;
    list.GetClientRect(&client);
    const struct {
        const char* name;
        HWND window;
        CPoint at;
    } places[] = {
        {"the header", list.m_Header, CPoint(40, 10)},
        {"a row's text", list, textPoint(1)},
        {"a check box", list, checkPoint(2)},
        {"below the rows", list, CPoint(40, client.bottom - 5)},
    };
    // A null cursor falls back to the arrow. The hand must show over the header, a row's text, a
    // check box and the empty space below the rows.
    for (HCURSOR chosen : {hand, static_cast<HCURSOR>(nullptr)}) {
        list.SetListCursor(chosen);
        for (const auto& place : places) {
            SCOPED_TRACE(place.name);
            testsupport::input::move(place.window, place.at);
            EXPECT_EQ(::GetCursor(), chosen ? hand : arrow);
        }
    }
}

TEST_F(SkinListCtrlExTest, AClickTogglesItsRowThroughTheClickTimerAndADragChecksNoRun) {
    make();
    for (const CPoint at : {textPoint(4), checkPoint(5)}) {
        std::vector<bool> expected = checks();
        const int row = list.HitTest(at);
        // Only the row under the click may change state.
        expected[row] = !expected[row];
        press(at);
        clock.advance(GetDoubleClickTime());
        // A full double-click time passes while the button is still held, and the row must not
        // toggle yet.
        EXPECT_FALSE(checked(row)) << "the button is still held";
        release(at);
        // After the release, another double-click time lets the click timer apply the toggle.
        clock.advance(GetDoubleClickTime());
        EXPECT_EQ(checks(), expected) << row;
    }
    const std::vector<bool> before = checks();
    press(checkPoint(1));
    // The 6-pixel move and the move on to row 3 make this a drag, so no row's check may change,
    // even after a second passes.
    moveHeld(shifted(checkPoint(1), 0, 6));
    moveHeld(checkPoint(3));
    release(checkPoint(3));
    clock.advance(1000);
    EXPECT_EQ(checks(), before);
}

TEST_F(SkinListCtrlExTest, TheCornerAboveTheBarIsDrawnOnlyWhileTheBarShows) {
    make();
    CRect client;
    parent.GetClientRect(&client);
    const CRect listRect = [&] {
        CRect rect = windowRect(list);
        parent.ScreenToClient(&rect);
        return rect;
    }();
    for (bool visible : {true, false}) {
        SCOPED_TRACE(visible);
        list.SetFrameVisible(visible);
        CClientDC screen(&parent);
        CDC dc;
        dc.CreateCompatibleDC(&screen);
        CBitmap picture;
        // An off-screen bitmap the size of the parent's client area, filled green, shows exactly
        // which pixels DrawFrame paints.
        picture.CreateCompatibleBitmap(&screen, client.Width(), client.Height());
        CBitmap* old = dc.SelectObject(&picture);
        dc.FillSolidRect(&client, 0x00FF00);
        list.DrawFrame(&parent, &dc);
        const int x = listRect.right + 3;
        // At three pixels right of the list, the ramp's first row is painted only while the frame
        // shows, and row top + 31 stays green either way.
        EXPECT_EQ(dc.GetPixel(x, listRect.top) != 0x00FF00, visible) << "the ramp's first row";
        EXPECT_EQ(dc.GetPixel(x, listRect.top + 31), 0x00FF00u) << "below the corner";
        // The original bitmap goes back into the DC before `picture` and `dc` are destroyed at the
        // end of each pass.
        dc.SelectObject(old);
    }
}

}  // namespace
