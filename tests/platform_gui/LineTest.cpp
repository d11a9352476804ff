// Lines and polylines: integer steps along the longer axis, the nearest pixel
// across it (an exact half goes toward the start point), the end point never
// drawn. Far-away end points draw exactly the part that lies on the bitmap.
#include <climits>

#include "Surface.h"

namespace {

using guitest::rows;
using guitest::Surface;

// One drawing case: a line from `from` to `to` on a 6 by 5 surface, and the picture expected
// afterwards as one string of five rows.
struct LineCase {
    const char* name;
    POINT from, to;
    std::string expected;
};

// Lets gtest print only the case name, instead of the raw bytes, when a parameterised case fails.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class Lines : public ::testing::TestWithParam<LineCase> {};

TEST_P(Lines, DrawTheirPixelsWithoutTheEndPoint) {
    const LineCase& c = GetParam();
    Surface s(6, 5);
    // LineTo draws from the current position, so MoveTo sets the start point.
    s.dc.MoveTo(c.from);
    EXPECT_TRUE(s.dc.LineTo(c.to));
    EXPECT_EQ(s.picture(), c.expected);
    // The position moves to the end point even though that pixel is left blank.
    EXPECT_EQ(s.dc.GetCurrentPosition(), CPoint(c.to));
    EXPECT_TRUE(s.fourthBytesClear());
}

// In "shallow", x steps 0 to 5 along the longer axis with y = x/3 rounded: 0, 0, 1, 1, 1, 2. That
// puts x 0-1 in row 0, x 2-4 in row 1 and x 5 in row 2, and x = 6 is the undrawn end. In "steep
// backwards", y is the longer axis and both halves (x = 2.5 at y = 3, x = 1.5 at y = 1) go toward
// the start, to 3 and 2.
INSTANTIATE_TEST_SUITE_P(
    Gdi, Lines,
    ::testing::Values(
        LineCase{"horizontal", {1, 1}, {5, 1}, rows({"......", ".####.", "......", "......", "......"})},
        LineCase{"leftwards", {4, 2}, {0, 2}, rows({"......", "......", ".####.", "......", "......"})},
        LineCase{"vertical", {2, 0}, {2, 4}, rows({"..#...", "..#...", "..#...", "..#...", "......"})},
        LineCase{"diagonal", {0, 0}, {4, 4}, rows({"#.....", ".#....", "..#...", "...#..", "......"})},
        LineCase{"diagonal up", {4, 4}, {0, 0}, rows({"......", ".#....", "..#...", "...#..", "....#."})},
        LineCase{"shallow", {0, 0}, {6, 2}, rows({"##....", "..###.", ".....#", "......", "......"})},
        // The ideal line passes midway at x = 2: the pixel nearer the start wins.
        LineCase{"tie from the left", {0, 0}, {4, 1}, rows({"###...", "...#..", "......", "......", "......"})},
        LineCase{"tie from the right", {4, 1}, {0, 0}, rows({".#....", "..###.", "......", "......", "......"})},
        LineCase{"steep backwards", {3, 4}, {1, 0}, rows({"......", "..#...", "..#...", "...#..", "...#.."})},
        LineCase{"single pixel", {2, 2}, {3, 2}, rows({"......", "......", "..#...", "......", "......"})},
        LineCase{"zero length", {2, 2}, {2, 2}, rows({"......", "......", "......", "......", "......"})},
        LineCase{"far horizontal", {INT_MIN, 3}, {INT_MAX, 3}, rows({"......", "......", "......", "######", "......"})},
        LineCase{"far diagonal", {-1000000000, -1000000000}, {1000000000, 1000000000},
                 rows({"#.....", ".#....", "..#...", "...#..", "....#."})},
        LineCase{"wholly outside", {-50, -3}, {90, -1}, rows({"......", "......", "......", "......", "......"})}),
    [](const auto& info) {
        // gtest test names may hold only letters, digits and underscores, so spaces become
        // underscores.
        std::string name = info.param.name;
        for (char& ch : name) {
            if (ch == ' ') ch = '_';
        }
        return name;
    });

TEST(GdiPolyline, LeavesItsLastPointBlankAndKeepsThePosition) {
    Surface s(6, 5);
    s.dc.MoveTo(5, 4);
    // Polyline starts at points[0], not at the current position (5, 4), and stops before its last
    // point (4, 3).
    const POINT points[] = {{0, 0}, {4, 0}, {4, 3}};
    EXPECT_TRUE(s.dc.Polyline(points, 3));
    EXPECT_EQ(s.picture(), rows({"#####.", "....#.", "....#.", "......", "......"}));
    EXPECT_EQ(s.dc.GetCurrentPosition(), CPoint(5, 4));
    // A single point makes no segment, so Polyline answers FALSE.
    EXPECT_FALSE(s.dc.Polyline(points, 1));
}

TEST(GdiPolyline, ConsecutiveLineToCallsMeetWithoutGapOrDoubleEnd) {
    Surface s(6, 5);
    CPen red(PS_SOLID, 1, guitest::kRed);
    s.dc.SelectObject(&red);
    s.dc.MoveTo(0, 4);
    // This line stops short of (0, 0) and the next one starts there, so the corner is drawn once
    // and (5, 0) not at all. The picture marks red pixels r.
    s.dc.LineTo(0, 0);
    s.dc.LineTo(5, 0);
    EXPECT_EQ(s.picture(), rows({"rrrrr.", "r.....", "r.....", "r.....", "r....."}));
}

TEST(GdiPen, NullPenDrawsNothingButMovesThePosition) {
    Surface s(6, 5);
    s.dc.SelectStockObject(NULL_PEN);
    s.dc.MoveTo(0, 0);
    s.dc.LineTo(5, 4);
    EXPECT_EQ(s.picture(), rows({"......", "......", "......", "......", "......"}));
    EXPECT_EQ(s.dc.GetCurrentPosition(), CPoint(5, 4));
}

}  // namespace
