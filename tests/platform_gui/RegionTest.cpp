// Regions: GDI's edges (right and bottom excluded), the round-rect corner
// shape, polygon fill modes, combination kinds and the rectangle list.
#include <climits>
#include <cstring>
#include <vector>

#include "Surface.h"
#include "platform/errors/LastError.h"

// Lets EXPECT_EQ compare RECTs and vectors of them.
bool operator==(const RECT& a, const RECT& b) { return CRect(a).EqualRect(b); }

namespace {

// The first call, with a null buffer, returns the size needed; the second fills a buffer of that
// size, whose rectangles follow the header directly.
std::vector<RECT> rectanglesOf(const CRgn& region) {
    const int size = region.GetRegionData(nullptr, 0);
    std::vector<char> buffer(size);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    EXPECT_EQ(region.GetRegionData(data, size), size);
    EXPECT_EQ(data->rdh.dwSize, sizeof(RGNDATAHEADER));
    EXPECT_EQ(data->rdh.iType, RDH_RECTANGLES);
    std::vector<RECT> rects(data->rdh.nCount);
    std::memcpy(rects.data(), buffer.data() + sizeof(RGNDATAHEADER), rects.size() * sizeof(RECT));
    return rects;
}

TEST(GdiRegion, RectangleExcludesRightAndBottomAndListsOneRectangle) {
    CRgn region;
    // The swapped corners are normalised to (0, 0)-(10, 5).
    ASSERT_TRUE(region.CreateRectRgn(10, 5, 0, 0));  // corners in any order
    EXPECT_TRUE(region.PtInRegion(0, 0));
    EXPECT_TRUE(region.PtInRegion(9, 4));
    // x 10 and y 5 are the excluded right and bottom edges.
    EXPECT_FALSE(region.PtInRegion(10, 4));
    EXPECT_FALSE(region.PtInRegion(9, 5));
    CRect box;
    EXPECT_EQ(region.GetRgnBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, CRect(0, 0, 10, 5));
    EXPECT_EQ(rectanglesOf(region), (std::vector<RECT>{RECT{0, 0, 10, 5}}));
}

// Rounding a 101x50 rectangle with 20x20 ellipses leaves out the four corners and the points 2 in
// along the diagonals, while keeping the midpoints of the sides and the points 10 along the edges
// from a corner.
TEST(GdiRegion, RoundRect101x50With20x20Corners) {
    CRgn region;
    ASSERT_TRUE(region.CreateRoundRectRgn(0, 0, 101, 50, 20, 20));
    CRect box;
    EXPECT_EQ(region.GetRgnBox(&box), COMPLEXREGION);
    EXPECT_EQ(box, CRect(0, 0, 101, 50));
    for (const CPoint corner : {CPoint(0, 0), CPoint(100, 0), CPoint(0, 49), CPoint(100, 49), CPoint(2, 2),
                                CPoint(98, 47)}) {
        EXPECT_FALSE(region.PtInRegion(corner)) << corner.x << "," << corner.y;
    }
    for (const CPoint inside : {CPoint(50, 25), CPoint(50, 0), CPoint(50, 49), CPoint(0, 25), CPoint(100, 25),
                                CPoint(10, 0), CPoint(0, 10)}) {
        EXPECT_TRUE(region.PtInRegion(inside)) << inside.x << "," << inside.y;
    }
    EXPECT_FALSE(region.PtInRegion(101, 25));
    EXPECT_FALSE(region.PtInRegion(50, 50));
    // Every pixel must match its mirror left to right (x and 100 - x) and top to bottom (y and 49
    // - y).
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 101; ++x) {
            const bool in = region.PtInRegion(x, y);
            ASSERT_EQ(in, bool(region.PtInRegion(100 - x, y))) << x << "," << y;
            ASSERT_EQ(in, bool(region.PtInRegion(x, 49 - y))) << x << "," << y;
        }
    }
    // The first row leaves out 7 pixels at each end, the tenth row none.
    EXPECT_FALSE(region.PtInRegion(6, 0));
    EXPECT_TRUE(region.PtInRegion(7, 0));
    EXPECT_TRUE(region.PtInRegion(0, 9));
}

// A square whose corners lie at 0 and 10 covers 0 to 9 only and lists as one rectangle, just as
// CreateRectRgn would.
TEST(GdiRegion, PolygonExcludesItsRightAndBottomEdges) {
    CRgn square;
    const POINT corners[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    ASSERT_TRUE(square.CreatePolygonRgn(corners, 4, ALTERNATE));
    EXPECT_EQ(rectanglesOf(square), (std::vector<RECT>{RECT{0, 0, 10, 10}}));

    CRgn triangle;
    const POINT points[] = {{0, 0}, {8, 0}, {0, 8}};
    ASSERT_TRUE(triangle.CreatePolygonRgn(points, 3, ALTERNATE));
    // Row y holds the points left of the slanted right edge x = 8 - y.
    for (int y = -1; y <= 9; ++y) {
        for (int x = -1; x <= 9; ++x) {
            ASSERT_EQ(bool(triangle.PtInRegion(x, y)), x >= 0 && y >= 0 && x + y < 8) << x << "," << y;
        }
    }
}

// The square traced twice has a winding count of 2 inside: ALTERNATE fills only where the count is
// odd, so the region is empty, while WINDING fills where it is non-zero, giving the 4x4 square.
TEST(GdiRegion, FillModesDifferOnAFigureThatWindsTwice) {
    const POINT twice[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}, {0, 4}};
    CRgn alternate, winding;
    ASSERT_TRUE(alternate.CreatePolygonRgn(twice, 8, ALTERNATE));
    ASSERT_TRUE(winding.CreatePolygonRgn(twice, 8, WINDING));
    CRect box;
    EXPECT_EQ(alternate.GetRgnBox(&box), NULLREGION);
    EXPECT_EQ(winding.GetRgnBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, CRect(0, 0, 4, 4));
}

// The result is null when empty, simple when it is one rectangle and complex otherwise; for
// example the stacked halves merge into the single square, removing (5, -5)-(15, 15) leaves (0,
// 0)-(5, 10), and 9 is no combine mode.
TEST(GdiRegion, CombineReportsTheKindOfItsResult) {
    struct Case {
        const char* name;
        RECT a, b;
        int mode, kind;
    };
    const RECT square{0, 0, 10, 10};
    const Case cases[] = {
        {"and overlapping", square, {5, 5, 15, 15}, RGN_AND, SIMPLEREGION},
        {"and apart", square, {20, 20, 30, 30}, RGN_AND, NULLREGION},
        {"or overlapping", square, {5, 5, 15, 15}, RGN_OR, COMPLEXREGION},
        {"or equal", square, square, RGN_OR, SIMPLEREGION},
        {"or stacked halves", {0, 0, 10, 5}, {0, 5, 10, 10}, RGN_OR, SIMPLEREGION},
        {"diff corner", square, {5, 5, 15, 15}, RGN_DIFF, COMPLEXREGION},
        {"diff all", square, {-1, -1, 11, 11}, RGN_DIFF, NULLREGION},
        {"diff side", square, {5, -5, 15, 15}, RGN_DIFF, SIMPLEREGION},
        {"xor equal", square, square, RGN_XOR, NULLREGION},
        {"xor overlapping", square, {5, 5, 15, 15}, RGN_XOR, COMPLEXREGION},
        {"copy", square, {}, RGN_COPY, SIMPLEREGION},
        {"unknown mode", square, square, 9, ERROR},
    };
    for (const Case& c : cases) {
        CRgn a, b, result;
        a.CreateRectRgnIndirect(&c.a);
        b.CreateRectRgnIndirect(&c.b);
        // The destination must already be a region; an empty one will do.
        result.CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(result.CombineRgn(&a, &b, c.mode), c.kind) << c.name;
    }
}

TEST(GdiRegion, CombineIntoOneOfItsSourcesAndWithAStaleHandle) {
    CRgn a, b;
    a.CreateRectRgn(0, 0, 10, 10);
    b.CreateRectRgn(5, 0, 15, 10);
    // The destination can also be a source: over the same rows, 0 to 10 joined with 5 to 15 gives
    // one rectangle, 0 to 15.
    EXPECT_EQ(a.CombineRgn(&a, &b, RGN_OR), SIMPLEREGION);
    CRect box;
    a.GetRgnBox(&box);
    EXPECT_EQ(box, CRect(0, 0, 15, 10));
    const HRGN stale = HRGN(b);
    b.DeleteObject();
    // The raw API given the deleted handle fails with ERROR and sets the last error.
    EXPECT_EQ(CombineRgn(a, a, stale, RGN_AND), ERROR);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The union of (0, 0)-(4, 4) and (6, 2)-(8, 6) is cut into bands at y 2 and 4: the band from 2 to
// 4 holds two rectangles, left before right.
TEST(GdiRegion, RegionDataListsBandsTopToBottomLeftToRight) {
    CRgn a, b, both;
    a.CreateRectRgn(0, 0, 4, 4);
    b.CreateRectRgn(6, 2, 8, 6);
    both.CreateRectRgn(0, 0, 0, 0);
    both.CombineRgn(&a, &b, RGN_OR);
    const std::vector<RECT> expected = {{0, 0, 4, 2}, {0, 2, 4, 4}, {6, 2, 8, 4}, {6, 4, 8, 6}};
    EXPECT_EQ(rectanglesOf(both), expected);
    std::vector<char> small(sizeof(RGNDATAHEADER));
    // Room for the header alone is too small for four rectangles, so GetRegionData returns 0.
    EXPECT_EQ(both.GetRegionData(reinterpret_cast<RGNDATA*>(small.data()), int(small.size())), 0);
}

// An offset of INT_MAX would leave the coordinate range, so it returns ERROR and the box stays at
// (-2, 3)-(2, 7); EqualRgn then tells apart regions of the same shape at different positions.
TEST(GdiRegion, OffsetMovesAndRefusesToLeaveTheCoordinateRange) {
    CRgn region;
    region.CreateRectRgn(0, 0, 4, 4);
    EXPECT_EQ(region.OffsetRgn(-2, 3), SIMPLEREGION);
    CRect box;
    region.GetRgnBox(&box);
    EXPECT_EQ(box, CRect(-2, 3, 2, 7));
    EXPECT_EQ(region.OffsetRgn(INT_MAX, 0), ERROR);
    region.GetRgnBox(&box);
    EXPECT_EQ(box, CRect(-2, 3, 2, 7));
    CRgn same;
    same.CreateRectRgn(-2, 3, 2, 7);
    EXPECT_TRUE(region.EqualRgn(&same));
    same.OffsetRgn(1, 0);
    EXPECT_FALSE(region.EqualRgn(&same));
}

// A rectangle over the whole int range is clamped to plus or minus 2^27, so (0, 0) and (-(1 <<
// 27), (1 << 27) - 1) still lie inside it.
TEST(GdiRegion, FarCoordinatesAreClampedOrRefusedNeverOverflowed) {
    CRgn huge;
    ASSERT_TRUE(huge.CreateRectRgn(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
    EXPECT_TRUE(huge.PtInRegion(0, 0));
    EXPECT_TRUE(huge.PtInRegion(-(1 << 27), (1 << 27) - 1));
    CRect box;
    huge.GetRgnBox(&box);
    EXPECT_EQ(box, CRect(-(1 << 27), -(1 << 27), 1 << 27, 1 << 27));

    // A slanted edge billions of rows tall cannot be computed: refused.
    const POINT spike[] = {{0, 0}, {10, INT_MAX}, {-10, INT_MIN}};
    CRgn refused;
    EXPECT_FALSE(refused.CreatePolygonRgn(spike, 3, ALTERNATE));
    // A corner ellipse INT_MAX tall is refused for the same reason, while with 20x20 corners the
    // far edges are vertical and the region is made.
    EXPECT_FALSE(refused.CreateRoundRectRgn(0, INT_MIN, 100, INT_MAX, 50, INT_MAX));
    // Far vertical edges are cheap and kept.
    CRgn tall;
    ASSERT_TRUE(tall.CreateRoundRectRgn(0, INT_MIN, 100, INT_MAX, 20, 20));
    EXPECT_TRUE(tall.PtInRegion(50, 0));
}

}  // namespace
