// Filled shapes: right and bottom edges excluded, the pen's border inside the
// shape, the brush inside the border; empty or inverted rectangles draw
// nothing.
#include <climits>
#include <functional>

#include "Surface.h"

namespace {

using guitest::kBlue;
using guitest::kRed;
using guitest::rows;
using guitest::Surface;

// The picture of a fresh 6x5 Surface, which its constructor fills white; each empty-rectangle case
// must leave exactly this.
const std::string kBlank6x5 = rows({"......", "......", "......", "......", "......"});

TEST(GdiRectangle, PenBorderInsideAndBrushWithin) {
    Surface s(6, 5);
    CBrush red(kRed);
    s.dc.SelectObject(&red);
    // Rectangle(1, 1, 5, 4) covers columns 1 to 4 and rows 1 to 3. The default pen draws black '#'
    // on the outermost of those pixels, so the red brush shows only in columns 2 and 3 of row 2.
    EXPECT_TRUE(s.dc.Rectangle(1, 1, 5, 4));
    EXPECT_EQ(s.picture(), rows({"......", ".####.", ".#rr#.", ".####.", "......"}));
}

TEST(GdiRectangle, NullPenFillsOneColumnAndRowLess) {
    Surface s(6, 5);
    CBrush red(kRed);
    s.dc.SelectObject(&red);
    s.dc.SelectStockObject(NULL_PEN);
    // With no pen, the brush fills one column and one row less than the rectangle: columns 1 to 3
    // and rows 1 to 2, a 3x2 block rather than 4x3.
    s.dc.Rectangle(1, 1, 5, 4);
    EXPECT_EQ(s.picture(), rows({"......", ".rrr..", ".rrr..", "......", "......"}));
}

TEST(GdiRectangle, NullBrushDrawsOnlyTheBorder) {
    Surface s(6, 5);
    // The bitmap is painted blue first so the untouched inside reads 'b', telling a hollow shape
    // from a white fill.
    s.dc.FillSolidRect(0, 0, 6, 5, kBlue);
    s.dc.SelectStockObject(NULL_BRUSH);
    s.dc.Rectangle(0, 0, 4, 4);
    EXPECT_EQ(s.picture(), rows({"####bb", "#bb#bb", "#bb#bb", "####bb", "bbbbbb"}));
}

TEST(GdiFillRect, ExcludesRightColumnAndBottomRow) {
    Surface s(6, 5);
    CBrush red(kRed);
    const CRect rect(1, 1, 5, 4);
    // FillRect uses no pen, so the whole 4x3 area of columns 1 to 4 and rows 1 to 3 turns red.
    s.dc.FillRect(&rect, &red);
    EXPECT_EQ(s.picture(), rows({"......", ".rrrr.", ".rrrr.", ".rrrr.", "......"}));
}

TEST(GdiFillRect, SolidFillAlsoSetsTheBackgroundColour) {
    Surface s(6, 5);
    // FillSolidRect takes a width and height, not a far corner: 5x5 from (4, 3) runs past the 6x5
    // bitmap, so only the 2x2 pixels at columns 4 to 5 and rows 3 to 4 show.
    s.dc.FillSolidRect(4, 3, 5, 5, kBlue);
    EXPECT_EQ(s.picture(), rows({"......", "......", "......", "....bb", "....bb"}));
    EXPECT_EQ(s.dc.GetBkColor(), kBlue);
}

TEST(GdiFrameRect, OnePixelFrameOnTheOutermostPixels) {
    Surface s(6, 5);
    CBrush black(guitest::kBlack);
    const CRect rect(0, 0, 5, 4);
    // The frame lies on columns 0 and 4 and rows 0 and 3, the last pixels inside the excluded
    // right and bottom edges.
    s.dc.FrameRect(&rect, &black);
    EXPECT_EQ(s.picture(), rows({"#####.", "#...#.", "#...#.", "#####.", "......"}));
}

TEST(GdiDraw3dRect, TopLeftStripsThenBottomRightStripsWithTheirCorners) {
    Surface s(6, 5);
    // Draw3dRect takes a width and height of 5x4. The right and bottom strips are drawn second and
    // take both shared corners, so (4, 0) and (0, 3) are blue. The last colour used stays as the
    // background colour.
    s.dc.Draw3dRect(0, 0, 5, 4, kRed, kBlue);
    EXPECT_EQ(s.picture(), rows({"rrrrb.", "r...b.", "r...b.", "bbbbb.", "......"}));
    EXPECT_EQ(s.dc.GetBkColor(), kBlue);
}

TEST(GdiRoundRect, FiveByFiveCornersExactPixels) {
    Surface s(9, 7);
    CBrush red(kRed);
    s.dc.SelectObject(&red);
    // At this size the 5x5 corner ellipses cut only the four corner pixels, and the border keeps
    // to the bitmap's edge.
    EXPECT_TRUE(s.dc.RoundRect(0, 0, 9, 7, 5, 5));
    const std::string expected = rows({".#######.", "#rrrrrrr#", "#rrrrrrr#", "#rrrrrrr#", "#rrrrrrr#",
                                       "#rrrrrrr#", ".#######."});
    EXPECT_EQ(s.picture(), expected);
}

TEST(GdiRoundRect, CornersAreSymmetricAboutBothAxes) {
    // Two of these corner sizes exceed a side of the 23x16 bitmap (20x20 and 7x30), so clamped or
    // oversized corners must stay symmetric too.
    for (const CSize corner : {CSize(5, 5), CSize(12, 8), CSize(20, 20), CSize(7, 30)}) {
        Surface s(23, 16);
        CBrush red(kRed);
        s.dc.SelectObject(&red);
        s.dc.RoundRect(0, 0, 23, 16, corner.cx, corner.cy);
        const std::string picture = s.picture();
        EXPECT_EQ(picture, guitest::mirrored(picture, true)) << corner.cx << "x" << corner.cy;
        EXPECT_EQ(picture, guitest::mirrored(picture, false)) << corner.cx << "x" << corner.cy;
        // picture[0] is the top-left pixel.
        EXPECT_EQ(picture[0], '.') << "the corner pixel lies outside";
    }
}

TEST(GdiRoundRect, LargerCornersCutDeeper) {
    Surface s(12, 10);
    s.dc.SelectStockObject(NULL_BRUSH);
    // 8x8 corners cut two pixels deep: row 0 starts at column 2, row 1 at column 1, and rows 2 to
    // 7 reach the edge.
    s.dc.RoundRect(0, 0, 12, 10, 8, 8);
    EXPECT_EQ(s.picture(), rows({"..########..", ".#........#.", "#..........#", "#..........#", "#..........#",
                                 "#..........#", "#..........#", "#..........#", ".#........#.", "..########.."}));
}

TEST(GdiPolygon, FillsInsideThenOutlinesTheClosedFigureWithoutGaps) {
    Surface s(7, 6);
    CBrush red(kRed);
    s.dc.SelectObject(&red);
    // Unlike the fill, the outline covers whole edges: row 0 is black through column 6, and column
    // 0 through row 5, including the closing edge from (0, 5) back to (0, 0).
    const POINT triangle[] = {{0, 0}, {6, 0}, {0, 5}};
    EXPECT_TRUE(s.dc.Polygon(triangle, 3));
    EXPECT_EQ(s.picture(), rows({"#######", "#rrrr#.", "#rr##..", "#r#....", "##.....", "#......"}));
}

// Each call gets an empty or inverted rectangle and must leave the bitmap alone.
struct EmptyCase {
    // Printed with a failure so the failing case can be told apart.
    const char* name;
    std::function<void(CDC&)> draw;
};

TEST(GdiEmptyRectangles, DrawNothing) {
    CBrush red(kRed);
    // The red brush is selected before each call, so any pixel a case wrongly fills would show as
    // 'r'. The cases include corners at the int limits.
    const std::vector<EmptyCase> cases = {
        {"Rectangle inverted", [](CDC& dc) { dc.Rectangle(5, 4, 1, 1); }},
        {"Rectangle empty", [](CDC& dc) { dc.Rectangle(2, 2, 2, 4); }},
        {"RoundRect inverted", [](CDC& dc) { dc.RoundRect(5, 4, 0, 0, 3, 3); }},
        {"FillRect inverted",
         [&](CDC& dc) {
             const CRect r(5, 4, 0, 0);
             dc.FillRect(&r, &red);
         }},
        {"FrameRect inverted",
         [&](CDC& dc) {
             const CRect r(5, 1, 0, 3);
             dc.FrameRect(&r, &red);
         }},
        {"FillSolidRect negative size", [](CDC& dc) { dc.FillSolidRect(5, 4, -3, -3, kRed); }},
        {"Draw3dRect negative size", [](CDC& dc) { dc.Draw3dRect(5, 4, -4, -3, kRed, kBlue); }},
        {"Rectangle far inverted", [](CDC& dc) { dc.Rectangle(INT_MAX, INT_MAX, INT_MIN, INT_MIN); }},
    };
    for (const EmptyCase& c : cases) {
        // A fresh surface for each case keeps one case's pixels from hiding another's.
        Surface s(6, 5);
        s.dc.SelectObject(&red);
        c.draw(s.dc);
        EXPECT_EQ(s.picture(), kBlank6x5) << c.name;
    }
}

TEST(GdiFarCoordinates, ShapesCoveringTheBitmapFillIt) {
    Surface s(6, 5);
    CBrush red(kRed);
    s.dc.SelectObject(&red);
    // Coordinates at the int limits must give a shape covering the whole bitmap, not overflow into
    // an empty one. The border lies far outside, so every pixel is brush red.
    s.dc.Rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    const std::string allRed = rows({"rrrrrr", "rrrrrr", "rrrrrr", "rrrrrr", "rrrrrr"});
    EXPECT_EQ(s.picture(), allRed);
    // The bitmap is repainted white between shapes so each check sees only the next shape's
    // pixels.
    s.dc.FillSolidRect(0, 0, 6, 5, guitest::kWhite);
    s.dc.RoundRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX);
    EXPECT_EQ(s.picture(), allRed);
    s.dc.FillSolidRect(0, 0, 6, 5, guitest::kWhite);
    const POINT huge[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}};
    s.dc.Polygon(huge, 4);
    EXPECT_EQ(s.picture(), allRed);
}

}  // namespace
