// Clipping (regions, excluded and intersected rectangles, the viewport
// origin) and paths of straight segments.
#include "Surface.h"

namespace {

using guitest::kBlue;
using guitest::kRed;
using guitest::rows;
using guitest::Surface;

// Builds one closed right triangle: a top edge from (0,0) to (8,0), a diagonal down to (0,8), and
// CloseFigure adds the left edge back to the start. The tests record it inside a path, and the
// same figure serves both as a clip region and as a stroke.
void triangleFigure(CDC& dc) {
    dc.MoveTo(0, 0);
    dc.LineTo(8, 0);
    dc.LineTo(0, 8);
    dc.CloseFigure();
}

TEST(GdiPath, RegionOfAPathClipsDrawingAndStrokeRunsOnItsEdges) {
    Surface s(10, 8);
    ASSERT_TRUE(s.dc.BeginPath());
    triangleFigure(s.dc);
    // Between BeginPath and EndPath the segments are only recorded, so the bitmap stays blank.
    EXPECT_EQ(s.picture(), rows({"..........", "..........", "..........", "..........", "..........",
                                 "..........", "..........", ".........."}))
        << "a path records instead of drawing";
    ASSERT_TRUE(s.dc.EndPath());
    CRgn region;
    ASSERT_TRUE(region.CreateFromPath(&s.dc));
    // A triangle is not a rectangle, so selecting it as the clip reports COMPLEXREGION.
    EXPECT_EQ(s.dc.SelectClipRgn(&region), COMPLEXREGION);
    s.dc.FillSolidRect(0, 0, 10, 8, kRed);
    // Only pixels strictly inside the diagonal survive the fill: row y keeps columns 0 to 7-y. For
    // example, row 0 keeps 8 pixels and row 7 keeps 1.
    EXPECT_EQ(s.picture(), rows({"rrrrrrrr..", "rrrrrrr...", "rrrrrr....", "rrrrr.....", "rrrr......",
                                 "rrr.......", "rr........", "r........."}));

    // Removing the clip lets drawing reach the whole bitmap again, which is reported as
    // SIMPLEREGION.
    EXPECT_EQ(s.dc.SelectClipRgn(nullptr), SIMPLEREGION);
    s.dc.BeginPath();
    triangleFigure(s.dc);
    s.dc.EndPath();
    ASSERT_TRUE(s.dc.StrokePath());
    // The stroke paints both ends of each closed edge. Row 0 runs from x 0 to 8, which is 9
    // pixels, and the diagonal x+y=8 lands just outside the red fill, while the interior stays
    // red.
    EXPECT_EQ(s.picture(), rows({"#########.", "#rrrrrr#..", "#rrrrr#...", "#rrrr#....", "#rrr#.....",
                                 "#rr#......", "#r#.......", "##........"}));
    EXPECT_FALSE(s.dc.StrokePath()) << "stroking discards the path";
}

TEST(GdiPath, OpenFiguresCloseForTheRegionAndStayOpenForTheStroke) {
    Surface s(6, 5);
    s.dc.BeginPath();
    const POINT open[] = {{0, 0}, {4, 0}, {4, 4}};
    s.dc.Polyline(open, 3);
    s.dc.EndPath();
    s.dc.StrokePath();
    // The open polyline strokes only its two segments and leaves its final point (4,4) unpainted,
    // as the blank row 4 shows. No closing segment back to (0,0) is drawn.
    EXPECT_EQ(s.picture(), rows({"#####.", "....#.", "....#.", "....#.", "......"}));

    s.dc.BeginPath();
    s.dc.Polyline(open, 3);
    s.dc.EndPath();
    CRgn region;
    // The region closes the figure implicitly from (4,4) back to (0,0). (3,1) lies above that
    // diagonal, so it is inside; (1,3) lies below it, so it is outside.
    ASSERT_TRUE(region.CreateFromPath(&s.dc));
    EXPECT_TRUE(region.PtInRegion(3, 1));
    EXPECT_FALSE(region.PtInRegion(1, 3));
}

TEST(GdiPath, CallsOutOfOrderFail) {
    Surface s(6, 5);
    EXPECT_FALSE(s.dc.EndPath());
    EXPECT_FALSE(s.dc.CloseFigure());
    EXPECT_EQ(PathToRegion(s.dc), nullptr);
    s.dc.BeginPath();
    EXPECT_FALSE(s.dc.CloseFigure()) << "no figure yet";
    EXPECT_FALSE(s.dc.RoundRect(0, 0, 5, 5, 2, 2)) << "paths hold straight segments only";
    EXPECT_EQ(PathToRegion(s.dc), nullptr) << "the path is still open";
    EXPECT_FALSE(s.dc.StrokePath());
    // This rectangle is recorded into the open path, not drawn. AbortPath then drops the path, so
    // EndPath has nothing left to end.
    s.dc.Rectangle(0, 0, 3, 3);
    EXPECT_TRUE(s.dc.AbortPath());
    EXPECT_FALSE(s.dc.EndPath());
    s.dc.Rectangle(0, 0, 3, 3);
    // The rectangle drawn after the abort paints its outline over pixels 0 to 2 of the exclusive
    // 0..3 bounds.
    EXPECT_EQ(s.picture(), rows({"###...", "#.#...", "###...", "......", "......"}));
}

TEST(GdiClip, ExcludeClipRectLeavesAHoleAndIntersectNarrows) {
    Surface s(8, 6);
    EXPECT_EQ(s.dc.ExcludeClipRect(2, 2, 5, 4), COMPLEXREGION);
    s.dc.FillSolidRect(0, 0, 8, 6, kRed);
    // The hole covers columns 2 to 4 and rows 2 to 3, because the right and bottom bounds are
    // exclusive. GetClipBox still reports the whole bitmap as the bounding box.
    EXPECT_EQ(s.picture(), rows({"rrrrrrrr", "rrrrrrrr", "rr...rrr", "rr...rrr", "rrrrrrrr", "rrrrrrrr"}));
    CRect box;
    EXPECT_EQ(s.dc.GetClipBox(&box), COMPLEXREGION);
    EXPECT_EQ(box, CRect(0, 0, 8, 6));

    EXPECT_EQ(s.dc.IntersectClipRect(1, 1, 7, 5), COMPLEXREGION);
    s.dc.FillSolidRect(0, 0, 8, 6, kBlue);
    // The clip is now columns 1 to 6 and rows 1 to 4, with the hole kept, so blue lands only
    // inside that frame.
    EXPECT_EQ(s.picture(), rows({"rrrrrrrr", "rbbbbbbr", "rb...bbr", "rb...bbr", "rbbbbbbr", "rrrrrrrr"}));
    EXPECT_EQ(s.dc.GetClipBox(&box), COMPLEXREGION);
    EXPECT_EQ(box, CRect(1, 1, 7, 5));
    // Clipping also governs reads: the pixel exists in the bitmap, but the hole makes GetPixel
    // fail.
    EXPECT_EQ(s.dc.GetPixel(3, 3), CLR_INVALID) << "inside the hole";

    EXPECT_EQ(s.dc.SelectClipRgn(nullptr), SIMPLEREGION);
    EXPECT_EQ(s.dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, CRect(0, 0, 8, 6));
    // A rectangle with right < left and bottom < top intersects to an empty clip, so the next fill
    // changes nothing.
    EXPECT_EQ(s.dc.IntersectClipRect(5, 5, 1, 1), NULLREGION) << "an inverted rectangle leaves nothing";
    s.dc.FillSolidRect(0, 0, 8, 6, kBlue);
    EXPECT_EQ(s.dc.GetClipBox(&box), NULLREGION);
    EXPECT_EQ(s.picture(), rows({"rrrrrrrr", "rbbbbbbr", "rb...bbr", "rb...bbr", "rbbbbbbr", "rrrrrrrr"}));
}

TEST(GdiClip, SelectedRegionIsACopyInDeviceCoordinates) {
    Surface s(6, 5);
    CRgn region;
    region.CreateRectRgn(0, 0, 2, 2);
    s.dc.SelectClipRgn(&region);
    // The clip keeps the region's shape from the moment it was selected, so this offset has no
    // effect on drawing.
    region.OffsetRgn(3, 3);  // changes the region, not the clip
    s.dc.SetViewportOrg(1, 1);
    s.dc.FillSolidRect(-5, -5, 20, 20, kRed);
    EXPECT_EQ(s.picture(), rows({"rr....", "rr....", "......", "......", "......"}));
    CRect box;
    EXPECT_EQ(s.dc.GetClipBox(&box), SIMPLEREGION);
    // The clip stays on device pixels 0..2. Seen through the viewport origin (1,1), those become
    // logical (-1,-1)-(1,1).
    EXPECT_EQ(box, CRect(-1, -1, 1, 1)) << "the clip box is given in logical coordinates";
}

TEST(GdiOrigin, ShiftsEveryPrimitiveAndLogicalClipRectangles) {
    Surface s(6, 5);
    EXPECT_EQ(s.dc.SetViewportOrg(2, 1), CPoint(0, 0));
    // Logical (0,0,3,2) plus origin (2,1) gives a device clip of columns 2 to 4 and rows 1 to 2,
    // as the picture shows.
    s.dc.IntersectClipRect(0, 0, 3, 2);
    s.dc.FillSolidRect(-10, -10, 100, 100, kRed);
    EXPECT_EQ(s.dc.SetPixel(0, 0, kBlue), kBlue);
    // Logical (3,0) maps to device (5,1), one column past the clip.
    EXPECT_EQ(s.dc.SetPixel(3, 0, kBlue), CLR_INVALID) << "outside the clip";
    EXPECT_EQ(s.picture(), rows({"......", "..brr.", "..rrr.", "......", "......"}));
    EXPECT_EQ(s.dc.GetPixel(0, 0), kBlue);
    // Logical (-2,-1) is device (0,0). That pixel is inside the bitmap but outside the clip.
    EXPECT_EQ(s.dc.GetPixel(-2, -1), CLR_INVALID);
    // OffsetViewportOrg returns the origin as it was before the shift.
    EXPECT_EQ(s.dc.OffsetViewportOrg(-2, -1), CPoint(2, 1));
    EXPECT_EQ(s.dc.GetViewportOrg(), CPoint(0, 0));
}

TEST(GdiPixel, OutsideTheBitmapIsInvalid) {
    Surface s(3, 2);
    // With a 3x2 bitmap, x 3 and y 2 are each one past the last column or row, and -1 is before
    // the first.
    EXPECT_EQ(s.dc.SetPixel(3, 0, kRed), CLR_INVALID);
    EXPECT_EQ(s.dc.SetPixel(0, -1, kRed), CLR_INVALID);
    EXPECT_EQ(s.dc.GetPixel(0, 2), CLR_INVALID);
    // SetPixelV reports success as a bool rather than returning the colour it set.
    EXPECT_TRUE(s.dc.SetPixelV(2, 1, kRed));
    EXPECT_EQ(s.dc.GetPixel(2, 1), kRed);
    EXPECT_EQ(s.picture(), rows({"...", "..r"}));
}

}  // namespace
