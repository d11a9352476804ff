// The group box: its frame with and without a caption, drawn by itself and
// into its parent's DC.
#include <gtest/gtest.h>

#include "ControlHosts.h"
#include "DibPixels.h"
#include "prettyui/BitmapDC.h"
#include "prettyui/GroupBox.h"

namespace {

using PrettyUI::CDIB;
using PrettyUI::CGroupBox;

// The parent's screen rectangle, 200 by 120. The draw test also uses it as the canvas size, so the
// canvas maps the parent's client area one to one.
const CRect kParentOnScreen(100, 100, 300, 220);
// The box's rectangle in the parent's client coordinates, 160 by 80, with its corner at (10, 10).
const CRect kBox(10, 10, 170, 90);
// As a COLORREF this is RGB(128, 128, 128). Every check compares the frame's edge pixels against
// it.
constexpr COLORREF kShadow = 0x808080;

// The window DC's origin is the window's own corner, so x and y are window coordinates. The DC is
// released before the colour is returned.
COLORREF ownPixel(HWND window, int x, int y) {
    const HDC dc = GetWindowDC(window);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
}

// Each test gets fresh fonts and a background parent window, and the box is created as a child of
// that window.
struct GroupBoxFixture : ::testing::Test {
    prettytest::DictionaryFonts fonts;
    prettytest::BackgroundWindow parent{kParentOnScreen};
};

// Each case gives the caption size to set before Create, the row where the top edge should be
// drawn, and the half-open range of columns on that row that must stay undrawn. With no size the
// range 0 to 0 is empty, so the whole top edge is drawn on row 0. With 20 by 10 the edge drops to
// row 5, half the height, and the gap runs from column 10 up to 10 + 20 + 4 = 34. Those are the
// same offsets the captioned tests use: 10 and 14 plus the text width.
TEST_F(GroupBoxFixture, EmptyCaptionLeavesTheTopEdgeWholeUnlessGivenASize) {
    struct Case {
        const char* name;
        int width, height;
        int edgeRow;
        int gapFrom, gapTo;  // columns of the edge row left undrawn
    };
    for (const Case& c : {Case{"no size", 0, 0, 0, 0, 0}, Case{"20 x 10", 20, 10, 5, 10, 34}}) {
        SCOPED_TRACE(c.name);
        CGroupBox box;
        // The size fields are set before Create, so the paint that UpdateWindow forces already
        // uses them.
        box.m_nEmptyCaptionWidth = c.width;
        box.m_nEmptyCaptionHeight = c.height;
        ASSERT_TRUE(box.Create(u"", WS_CHILD | WS_VISIBLE, kBox, &parent, 3));
        box.UpdateWindow();
        // The scan covers columns 0 to 158 of the 160-pixel box. The rightmost column is left out,
        // so it is not held to the shadow colour.
        for (int x = 0; x < kBox.Width() - 1; ++x) {
            const bool gap = x >= c.gapFrom && x < c.gapTo;
            // A column inside the gap must not be shadow-coloured, and every other column must be.
            EXPECT_EQ(ownPixel(box, x, c.edgeRow) == kShadow, !gap) << "column " << x;
        }
        // Row Height() - 2 = 78 lies on the left edge below the top, whichever edge row the case
        // uses.
        EXPECT_EQ(ownPixel(box, 0, kBox.Height() - 2), kShadow) << "left edge";
        // The pixel one right of and one below the shadow line's start is white, which is the
        // inner line of the frame.
        EXPECT_EQ(ownPixel(box, 1, c.edgeRow + 1), RGB(255, 255, 255)) << "inner edge";
    }
}

TEST_F(GroupBoxFixture, DrawIntoTheParentLeavesTheCaptionExcluded) {
    CGroupBox box;
    ASSERT_TRUE(box.Create(u"Files", WS_CHILD | WS_VISIBLE, kBox, &parent, 3));
    CDIB canvas;
    // The canvas is the size of the parent, so the box's position in the parent is also its pixel
    // position on the canvas.
    ASSERT_TRUE(canvas.Create(kParentOnScreen.Width(), kParentOnScreen.Height()));
    PrettyUI::BitmapDC dc(nullptr, canvas.GetHandle());
    CDC& target = *dc.GetDC();
    // The caption is measured in the small font, and the previous font is selected back so the DC
    // is left as it was found.
    CGdiObject* old = target.SelectObject(CLangDictionary::Instance().GetSmallFont());
    const CSize text = target.GetTextExtent(CString(u"Files"));
    target.SelectObject(old);

    // Draw paints in the parent's coordinates and leaves the caption's area clipped out of the
    // target DC. The red fill that follows covers only what the clip still allows, so any pixel
    // that stays non-red must lie inside the caption.
    box.Draw(&target, &parent);
    target.FillSolidRect(0, 0, kParentOnScreen.Width(), kParentOnScreen.Height(), RGB(255, 0, 0));

    // This is the caption's rectangle in parent coordinates. With kBox's corner at (10, 10) it
    // runs from x = 20 to 24 + cx and from y = 10 to 10 + cy.
    const CRect caption(kBox.left + 10, kBox.top, kBox.left + 14 + text.cx, kBox.top + text.cy);
    const auto red = [&](int x, int y) { return prettytest::pictureAt(canvas, x, y) == 0xFF0000u; };
    // Both corners inside the caption escaped the fill, while the pixels just left of, right of
    // and below it were filled.
    EXPECT_FALSE(red(caption.left, caption.top));
    EXPECT_FALSE(red(caption.right - 1, caption.bottom - 1));
    EXPECT_TRUE(red(caption.left - 1, caption.top));
    EXPECT_TRUE(red(caption.right, caption.top));
    EXPECT_TRUE(red(caption.left, caption.bottom));
}

TEST_F(GroupBoxFixture, FrameWithCaptionStartsAtHalfItsHeight) {
    CGroupBox box;
    ASSERT_TRUE(box.Create(u"Files", WS_CHILD | WS_VISIBLE, kBox, &parent, 3));
    box.UpdateWindow();
    CClientDC dc(&box);
    CGdiObject* old = dc.SelectObject(CLangDictionary::Instance().GetSmallFont());
    const CSize text = dc.GetTextExtent(CString(u"Files"));
    dc.SelectObject(old);
    // The top edge sits at half the caption's height. For example, a text height of 13 puts it on
    // row 6.
    const int edge = text.cy / 2;
    // Column 2 lies left of the caption's gap, which starts at column 10.
    EXPECT_EQ(ownPixel(box, 2, edge), kShadow);
    // The middle of the caption, at 10 + cx / 2, must not carry the edge colour.
    EXPECT_NE(ownPixel(box, 10 + text.cx / 2, edge), kShadow) << "the caption breaks the edge";
    // The first column checked after the caption is 14 + cx + 1, so one column past the gap's end
    // lies between it and the gap.
    EXPECT_EQ(ownPixel(box, 14 + text.cx + 1, edge), kShadow);
}

}  // namespace
