// The drawing state of a DC: defaults, selection with the previous object
// returned, and SaveDC/RestoreDC of all of it.
#include "Surface.h"

namespace {

using guitest::kBlue;
using guitest::kGreen;
using guitest::kRed;
using guitest::rows;
using guitest::Surface;

// A fresh Surface's DC starts with black text on a white, opaque background and both the current
// position and the viewport origin at (0,0). The first SelectObject of each type hands back the
// stock default of that type, and the results are compared by handle.
TEST(GdiDcState, StartsWithTheDefaults) {
    Surface s(2, 2);
    EXPECT_EQ(s.dc.GetTextColor(), guitest::kBlack);
    EXPECT_EQ(s.dc.GetBkColor(), guitest::kWhite);
    EXPECT_EQ(s.dc.GetBkMode(), OPAQUE);
    EXPECT_EQ(s.dc.GetCurrentPosition(), CPoint(0, 0));
    EXPECT_EQ(s.dc.GetViewportOrg(), CPoint(0, 0));
    CPen pen(PS_SOLID, 1, kRed);
    CBrush brush(kRed);
    CFont font;
    LOGFONTW description;
    description.lfHeight = -12;
    ASSERT_TRUE(font.CreateFontIndirect(&description));
    EXPECT_EQ(s.dc.SelectObject(&pen)->GetSafeHandle(), GetStockObject(BLACK_PEN));
    EXPECT_EQ(s.dc.SelectObject(&brush)->GetSafeHandle(), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(s.dc.SelectObject(&font)->GetSafeHandle(), GetStockObject(SYSTEM_FONT));
    // Selecting the pen that is already in the DC returns that same pen as the previous object.
    EXPECT_EQ(s.dc.SelectObject(&pen)->GetSafeHandle(), pen.GetSafeHandle());
}

// Selecting one font changes only the font slot. Pen and brush stay the stock defaults, and the
// bitmap slot holds the Surface's own target.
TEST(GdiDcState, CurrentObjectIsTheOneSelectedOfThatType) {
    Surface s(2, 2);
    CFont font;
    LOGFONTW description;
    description.lfHeight = -12;
    ASSERT_TRUE(font.CreateFontIndirect(&description));
    s.dc.SelectObject(&font);
    EXPECT_EQ(GetCurrentObject(s.dc, OBJ_FONT), font.GetSafeHandle());
    EXPECT_EQ(GetCurrentObject(s.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(s.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetCurrentObject(s.dc, OBJ_BITMAP), s.bitmap());
    // OBJ_DC is not a slot that anything is selected into, so it yields nullptr, as a null DC does
    // for any type.
    EXPECT_EQ(GetCurrentObject(s.dc, OBJ_DC), nullptr);
    EXPECT_EQ(GetCurrentObject(nullptr, OBJ_FONT), nullptr);
    // The stock font is put back so the DC no longer refers to `font` when it is destroyed at the
    // end of the scope.
    s.dc.SelectStockObject(SYSTEM_FONT);
}

TEST(GdiDcState, SetterReturnsThePreviousValue) {
    Surface s(2, 2);
    EXPECT_EQ(s.dc.SetTextColor(kRed), guitest::kBlack);
    EXPECT_EQ(s.dc.SetTextColor(kBlue), kRed);
    EXPECT_EQ(s.dc.SetBkColor(kGreen), guitest::kWhite);
    EXPECT_EQ(s.dc.SetBkMode(TRANSPARENT), OPAQUE);
    // The unknown mode 7 is refused with 0 and leaves the mode unchanged, which the next check
    // confirms.
    EXPECT_EQ(s.dc.SetBkMode(7), 0) << "no such mode";
    EXPECT_EQ(s.dc.GetBkMode(), TRANSPARENT);
}

// Level 1 saves a red pen, a green brush, red transparent text, the position (1,1) and a clip of x
// < 3. Level 2 saves a blue pen, the null brush, blue opaque text, the position (4,4), the
// viewport origin (1,0) and no clip.
TEST(GdiDcState, SaveAndRestoreRoundTripEverything) {
    Surface s(6, 5);
    CPen red(PS_SOLID, 1, kRed), blue(PS_SOLID, 1, kBlue);
    CBrush green(kGreen);
    s.dc.SelectObject(&red);
    s.dc.SelectObject(&green);
    s.dc.SetTextColor(kRed);
    s.dc.SetBkMode(TRANSPARENT);
    s.dc.MoveTo(1, 1);
    s.dc.IntersectClipRect(0, 0, 3, 5);
    EXPECT_EQ(s.dc.SaveDC(), 1);

    s.dc.SelectObject(&blue);
    s.dc.SelectStockObject(NULL_BRUSH);
    s.dc.SetTextColor(kBlue);
    s.dc.SetBkMode(OPAQUE);
    s.dc.MoveTo(4, 4);
    s.dc.SetViewportOrg(1, 0);
    s.dc.SelectClipRgn(nullptr);
    EXPECT_EQ(s.dc.SaveDC(), 2);
    // This change comes after the second save, so restoring -1 must undo it.
    s.dc.SelectStockObject(NULL_PEN);

    // -1 restores the most recent level, 2, and pops it.
    EXPECT_TRUE(s.dc.RestoreDC(-1));
    EXPECT_EQ(s.dc.GetTextColor(), kBlue);
    EXPECT_EQ(s.dc.GetViewportOrg(), CPoint(1, 0));

    EXPECT_TRUE(s.dc.RestoreDC(1));
    EXPECT_EQ(s.dc.GetTextColor(), kRed);
    EXPECT_EQ(s.dc.GetBkMode(), TRANSPARENT);
    EXPECT_EQ(s.dc.GetCurrentPosition(), CPoint(1, 1));
    EXPECT_EQ(s.dc.GetViewportOrg(), CPoint(0, 0));
    // The red pen, the green brush and the clip are back.
    s.dc.LineTo(5, 1);
    // Trace: the line from (1,1) to (5,1) is clipped to x < 3 and leaves ".rr..." on row 1. The
    // rectangle's red outline runs along x = 0 and x = 4 and along y = 2 and y = 4, with a green
    // inside. Clipped to columns 0 to 2, that gives "rrr", "rgg", "rrr".
    s.dc.Rectangle(0, 2, 5, 5);
    EXPECT_EQ(s.picture(), rows({"......", ".rr...", "rrr...", "rgg...", "rrr..."}));

    // Restoring level 1 popped it, so the stack is empty. Any level then fails, and SaveDC numbers
    // from 1 again.
    EXPECT_FALSE(s.dc.RestoreDC(1)) << "the level was used up";
    EXPECT_FALSE(s.dc.RestoreDC(0));
    EXPECT_FALSE(s.dc.RestoreDC(-1));
    EXPECT_EQ(s.dc.SaveDC(), 1);
}

// The line from (0,0) to (4,0) is recorded before SaveDC, so restoring brings it back after
// AbortPath. Stroked with the default black pen, it paints columns 0 to 3 of row 0; the end point
// is not drawn.
TEST(GdiDcState, RestoringAPathStateKeepsTheRecordedFigures) {
    Surface s(6, 5);
    s.dc.BeginPath();
    s.dc.MoveTo(0, 0);
    s.dc.LineTo(4, 0);
    const int level = s.dc.SaveDC();
    s.dc.AbortPath();
    ASSERT_TRUE(s.dc.RestoreDC(level));
    ASSERT_TRUE(s.dc.EndPath());
    ASSERT_TRUE(s.dc.StrokePath());
    EXPECT_EQ(s.picture(), rows({"####..", "......", "......", "......", "......"}));
}

// The selected bitmap is where drawing lands. The red pixel goes into `other`, and the Surface's
// own picture stays blank.
TEST(GdiDcState, SelectedBitmapIsTheTargetAndCanBeSwapped) {
    Surface s(3, 2);
    const HBITMAP other = platform::gui::createBitmap(3, 2);
    const HGDIOBJ previous = SelectObject(s.dc, other);
    EXPECT_EQ(previous, s.bitmap());
    s.dc.SetPixel(0, 0, kRed);
    EXPECT_EQ(s.picture(), rows({"...", "..."}));
    // The top byte is masked off, so only the 24 colour bits written by SetPixel are compared.
    EXPECT_EQ(platform::gui::bitmapImage(other).pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    // The original bitmap is put back before `other` is deleted, so the bitmap being deleted is
    // not the one in the DC.
    SelectObject(s.dc, previous);
    DeleteObject(other);
}

}  // namespace
