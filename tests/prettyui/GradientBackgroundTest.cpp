// The skin's gradients, ramps, frames and panels, pixel by pixel.
#include "prettyui/GradientBackground.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

namespace {

using PrettyUI::Helpers::IGradientBackground;

// Not a grey and none of the drawn colours, so any pixel that differs from it was drawn.
constexpr COLORREF kUntouched = RGB(1, 2, 3);

constexpr COLORREF grey(int level) {
    return RGB(level, level, level);
}

// A colour bitmap of `kUntouched` with a DC on it.
class Canvas {
public:
    Canvas(int width, int height) : m_bitmap(platform::gui::createBitmap(width, height)) {
        dc.Attach(platform::gui::createDC(m_bitmap));
        dc.FillSolidRect(0, 0, width, height, kUntouched);
    }
    // The DC is deleted before the bitmap it was made on.
    ~Canvas() {
        dc.DeleteDC();
        DeleteObject(m_bitmap);
    }
    COLORREF at(int x, int y) const { return dc.GetPixel(x, y); }
    // Pixels of column x from top down to, but not including, bottom; `row` does the same from
    // left to right.
    std::vector<COLORREF> column(int x, int top, int bottom) const {
        std::vector<COLORREF> pixels;
        for (int y = top; y < bottom; ++y) pixels.push_back(at(x, y));
        return pixels;
    }
    std::vector<COLORREF> row(int y, int left, int right) const {
        std::vector<COLORREF> pixels;
        for (int x = left; x < right; ++x) pixels.push_back(at(x, y));
        return pixels;
    }

    CDC dc;

private:
    HBITMAP m_bitmap;
};

struct Sample {
    int x, y;
    COLORREF colour;
};

void expectSamples(const Canvas& canvas, std::initializer_list<Sample> samples) {
    for (const Sample& s : samples)
        EXPECT_EQ(canvas.at(s.x, s.y), s.colour) << "at (" << s.x << ", " << s.y << ")";
}

TEST(GradientBackground, InterpolateFloorsAndSurvivesAnEmptyRange) {
    struct Case {
        int from, to, range, position, expected;
    };
    // Worked case: 10 to 0 over 3 at position 1 is 10 - 10 / 3 = 6.67, floored to 6, where
    // truncating the step would give 7. A range of 0 or less returns `from`, the position is not
    // clamped to the range, and the last case shows that a result past the int range comes out as
    // INT_MAX.
    const Case cases[] = {
        {0, 100, 10, 5, 50},     {0, 10, 3, 1, 3},   {10, 0, 3, 1, 6},   {0, -10, 3, 1, -4},
        {20, 40, 4, 4, 40},      {20, 40, 4, 0, 20}, {7, 99, 0, 5, 7},   {7, 99, -3, 5, 7},
        {0, 255, 1, INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IGradientBackground::Interpolate(c.from, c.to, c.range, c.position), c.expected)
            << c.from << " to " << c.to << ", " << c.position << " of " << c.range;
    }
}

TEST(GradientBackground, VerticalGradientShadesDownwardsFromTheFirstRow) {
    struct Case {
        const char* name;
        int y1, y2;
        COLORREF first, second;
        std::vector<COLORREF> rows0to5;
    };
    const COLORREF u = kUntouched;
    // Only column 1 is drawn, from row y1 for |y2 - y1| rows downwards, and the row at the far end
    // is left out. In the first case rows 1 to 4 take 0 + 8 * k / 4 = 0, 2, 4, 6; in the second
    // each channel is floored on its own, so red going from 0 to 10 over 3 rows gives 0, 3, 6.
    const Case cases[] = {
        {"one row per step", 1, 5, grey(0), grey(8), {u, grey(0), grey(2), grey(4), grey(6), u}},
        {"channels floored apart", 0, 3, RGB(0, 30, 10), RGB(10, 0, 10),
         {RGB(0, 30, 10), RGB(3, 20, 10), RGB(6, 10, 10), u, u, u}},
        {"y2 above y1 still goes down", 2, 0, grey(10), grey(20), {u, u, grey(10), grey(15), u, u}},
        {"y1 equal to y2 draws nothing", 3, 3, grey(0), grey(8), {u, u, u, u, u, u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(3, 6);
        IGradientBackground::DrawVerticalGradient(&canvas.dc, 1, c.y1, c.y2, c.first, c.second);
        EXPECT_EQ(canvas.column(1, 0, 6), c.rows0to5);
        EXPECT_EQ(canvas.column(0, 0, 6), std::vector<COLORREF>(6, u));
        EXPECT_EQ(canvas.column(2, 0, 6), std::vector<COLORREF>(6, u));
    }
}

TEST(GradientBackground, LinesIncludeBothEnds) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        std::vector<POINT> drawn;
    };
    const Case cases[] = {
        {"across", 1, 1, 3, 1, {{1, 1}, {2, 1}, {3, 1}}},
        {"backwards", 3, 2, 1, 2, {{1, 2}, {2, 2}, {3, 2}}},
        {"down", 0, 0, 0, 2, {{0, 0}, {0, 1}, {0, 2}}},
        {"a point", 2, 3, 2, 3, {{2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole 5 x 5 canvas is checked, so any pixel past either end or beside the line would
        // show.
        Canvas canvas(5, 5);
        IGradientBackground::DrawLine(&canvas.dc, c.x1, c.y1, c.x2, c.y2, grey(9));
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) {
                const bool drawn = std::any_of(c.drawn.begin(), c.drawn.end(),
                                               [&](const POINT& p) { return p.x == x && p.y == y; });
                EXPECT_EQ(canvas.at(x, y), drawn ? grey(9) : kUntouched) << "at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(GradientBackground, GradientRowsRunFromTopToBottomLessOne) {
    Canvas canvas(6, 7);
    // Rows top to bottom - 1 take 0 + 40 * k / 4, so rows 1 to 4 are 0, 10, 20, 30, and each row
    // spans left to right inclusive; unlike the vertical gradient, a bottom at or above the top
    // draws nothing.
    IGradientBackground::DrawGradientRows(&canvas.dc, 1, 1, 4, 5, grey(0), grey(40));
    EXPECT_EQ(canvas.column(2, 0, 7), (std::vector<COLORREF>{kUntouched, grey(0), grey(10), grey(20), grey(30),
                                                              kUntouched, kUntouched}));
    EXPECT_EQ(canvas.row(4, 0, 6),
              (std::vector<COLORREF>{kUntouched, grey(30), grey(30), grey(30), grey(30), kUntouched}))
        << "left to right inclusive";

    Canvas empty(6, 7);
    IGradientBackground::DrawGradientRows(&empty.dc, 1, 5, 4, 5, grey(0), grey(40));
    IGradientBackground::DrawGradientRows(&empty.dc, 1, 5, 4, 2, grey(0), grey(40));
    EXPECT_EQ(empty.column(2, 0, 7), std::vector<COLORREF>(7, kUntouched));
}

TEST(GradientBackground, GreyRampsHaveTheirRowsWhateverTheBottom) {
    const std::vector<int> ramp = {115, 129, 142, 153, 164, 173, 176, 180, 183, 187, 191, 195, 199, 203,
                                   207, 211, 215, 219, 223, 226, 230, 233, 235, 225, 139, 162, 183, 199};
    const std::vector<int> shortRamp = {115, 128, 143, 156, 169, 182, 188, 193};
    struct Case {
        const char* name;
        void (*draw)(CDC*, int, int, int, int);
        const std::vector<int>& levels;
    };
    // The tables fix the row count: 28 rows and 8 rows from top 2, whether the bottom equals the
    // top or lies past the canvas. Column 3 is drawn; columns 0 and 4 are not.
    for (const Case& c : {Case{"grey ramp", IGradientBackground::DrawGreyRamp, ramp},
                          Case{"short grey ramp", IGradientBackground::DrawShortGreyRamp, shortRamp}}) {
        for (const int bottom : {2, 100}) {
            SCOPED_TRACE(std::string(c.name) + ", bottom " + std::to_string(bottom));
            Canvas canvas(5, 32);
            c.draw(&canvas.dc, 1, 2, 3, bottom);
            std::vector<COLORREF> expected(2, kUntouched);
            for (const int level : c.levels) expected.push_back(grey(level));
            expected.resize(32, kUntouched);
            EXPECT_EQ(canvas.column(3, 0, 32), expected);
            EXPECT_EQ(canvas.column(4, 0, 32), std::vector<COLORREF>(32, kUntouched));
            EXPECT_EQ(canvas.column(0, 0, 32), std::vector<COLORREF>(32, kUntouched));
        }
    }
}

TEST(GradientBackground, FrameLinesShadeTheirEdges) {
    Canvas canvas(12, 10);
    // Together the two calls shade columns 1, 2, 8 and 9, and the shade rises with y: at row 9 the
    // outer column is 0x63 + 9 * 35 / 10 = 99 + 31 = 130 and the inner one is 0x84 + 99 / 10 =
    // 141. Columns 0, 3 and 10 stay untouched.
    IGradientBackground::DrawLeftFrameLine(&canvas.dc, 1, 0, 9, 10);
    IGradientBackground::DrawFrameLine(&canvas.dc, 1, 0, 9, 10);
    expectSamples(canvas, {{1, 0, grey(0x63)}, {2, 0, grey(0x84)}, {8, 0, grey(0x84)}, {9, 0, grey(0x63)},
                           {1, 9, grey(0x63 + 9 * 35 / 10)}, {2, 9, grey(0x84 + 9 * 11 / 10)},
                           {0, 0, kUntouched}, {3, 0, kUntouched}, {10, 0, kUntouched}});
}

TEST(GradientBackground, PanelAtSamplePoints) {
    Canvas canvas(54, 64);
    // Where the dialog background draws its right frame, the panel draws ramp and body instead;
    // its body rises from 0xC7 by 56 levels over its 32 rows (28 to 59), which is 1.75 a row,
    // floored.
    IGradientBackground::DrawPanel(&canvas.dc, 0, 0, 50, 60);
    expectSamples(canvas, {
                              {0, 0, grey(0x63)},        // left frame, outer
                              {1, 0, grey(0x7D)},        // left frame, inner
                              {0, 59, grey(177)},        // 0x63 + 59 * 80 / 60
                              {1, 59, grey(217)},        // 0x7D + 59 * 94 / 60
                              {2, 0, grey(115)},         // grey ramp from left + 2 ...
                              {50, 0, grey(115)},        // ... to right inclusive
                              {2, 27, grey(199)},        // its last row
                              {2, 28, grey(0xC7)},       // the body's first row
                              {30, 29, grey(200)},       // 199 + 1.75
                              {30, 59, grey(253)},       // 199 + 31 * 1.75
                              {49, 30, grey(0xC7 + 3)},  // 199 + 2 * 1.75
                              {3, 60, grey(0xE3)},       // bottom line from left + 3 ...
                              {48, 60, grey(0xE3)},      // ... to right - 2
                              {2, 60, kUntouched},
                              {49, 60, kUntouched},
                              {51, 0, kUntouched},
                              {20, 61, kUntouched},
                          });
}

TEST(GradientBackground, DialogBackgroundAtSamplePoints) {
    Canvas canvas(54, 64);
    // Unlike the panel, this background repeats the left frame at right - 1 and right, stops the
    // short 8-row ramp at right - 2, and spreads the same 56 levels over 52 body rows (8 to 59).
    IGradientBackground::DrawDialogBackground(&canvas.dc, 0, 0, 50, 60);
    expectSamples(canvas, {
                              {0, 0, grey(0x63)},
                              {1, 0, grey(0x7D)},
                              {49, 0, grey(0x7D)},  // right frame, inner
                              {50, 0, grey(0x63)},  // right frame, outer
                              {49, 59, grey(217)},
                              {50, 59, grey(177)},
                              {2, 0, grey(115)},   // short ramp from left + 2 ...
                              {48, 0, grey(115)},  // ... to right - 2
                              {2, 7, grey(193)},
                              {2, 8, grey(0xC7)},  // body from top + 8
                              {25, 59, grey(253)},  // 199 + 51 * 56 / 52
                              {3, 60, grey(0xE3)},
                              {48, 60, grey(0xE3)},
                              {51, 0, kUntouched},
                          });
}

TEST(GradientBackground, WithoutADCNothingHappens) {
    // Each call must return without drawing; the test passes as long as they all come back.
    IGradientBackground::DrawPanel(nullptr, 0, 0, 10, 10);
    IGradientBackground::DrawDialogBackground(nullptr, 0, 0, 10, 10);
    IGradientBackground::DrawLine(nullptr, 0, 0, 3, 3, 0);
}

}  // namespace
