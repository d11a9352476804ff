// Seeded random primitives with coordinates anywhere in the 32-bit range:
// nothing may be written outside the bitmap (the sanitizer tree watches the
// pixel buffer) or outside a fixed clip rectangle, and every call returns in
// bounded time.
#include <climits>
#include <random>

#include "Surface.h"

namespace {

using guitest::Surface;

// All choices come from one seeded mt19937, so a given seed always replays the same sequence of
// calls.
class RandomCalls {
public:
    explicit RandomCalls(unsigned seed) : random_(seed) {}

    // Half the time a small value from -10 to 49, near and on a small surface; a quarter of the
    // time one of the fixed extremes; a quarter any 32-bit value as an int.
    int coordinate() {
        static const int far[] = {INT_MIN, INT_MAX, INT_MIN + 1, INT_MAX - 1, 1 << 27, -(1 << 27), (1 << 27) + 1,
                                  1 << 30, -(1 << 30), 100000, -100000};
        switch (pick(4)) {
        case 0: return far[pick(std::size(far))];
        case 1: return static_cast<int>(random_());
        default: return static_cast<int>(pick(60)) - 10;
        }
    }
    COLORREF colour() { return RGB(pick(256), pick(256), pick(256)); }
    // n must not be zero.
    size_t pick(size_t n) { return random_() % n; }
    std::vector<POINT> points() {
        // Between 1 and 6 points, so Polyline and Polygon may get a single point.
        std::vector<POINT> result(1 + pick(6));
        for (POINT& p : result) p = {coordinate(), coordinate()};
        return result;
    }
    CRect rect() { return CRect(coordinate(), coordinate(), coordinate(), coordinate()); }

    // One drawing call; with `clipCalls` also calls that change the clip
    // region, the origin or the saved states.
    void drawOne(CDC& dc, bool clipCalls) {
        // The pen and brush are locals; the stock objects selected at the end take them out of the
        // DC before they are destroyed.
        CBrush brush(colour());
        CPen pen(PS_SOLID, 1, colour());
        dc.SelectObject(&pen);
        dc.SelectObject(&brush);
        const CRect r = rect();
        const auto pts = points();
        // Cases 0 to 12 only draw or read; clipCalls widens the range to 20, adding cases 13 to
        // 19.
        switch (pick(clipCalls ? 20 : 13)) {
        case 0: dc.SetPixel(coordinate(), coordinate(), colour()); break;
        case 1:
            dc.MoveTo(coordinate(), coordinate());
            dc.LineTo(coordinate(), coordinate());
            break;
        case 2: dc.Polyline(pts.data(), int(pts.size())); break;
        case 3: dc.Polygon(pts.data(), int(pts.size())); break;
        case 4: dc.Rectangle(&r); break;
        case 5: dc.RoundRect(&r, CPoint(coordinate(), coordinate())); break;
        case 6: dc.FillRect(&r, &brush); break;
        case 7: dc.FrameRect(&r, &brush); break;
        case 8: dc.Draw3dRect(r.left, r.top, coordinate(), coordinate(), colour(), colour()); break;
        case 9: dc.FillSolidRect(r.left, r.top, coordinate(), coordinate(), colour()); break;
        case 10: dc.GetPixel(coordinate(), coordinate()); break;
        case 11:
            dc.SelectStockObject(NULL_PEN);
            dc.Rectangle(&r);
            break;
        case 12: {
            dc.BeginPath();
            dc.MoveTo(coordinate(), coordinate());
            for (const POINT& p : pts) dc.LineTo(p);
            dc.CloseFigure();
            dc.Polygon(pts.data(), int(pts.size()));
            dc.EndPath();
            // The path is either stroked or turned into a region.
            if (pick(2)) {
                dc.StrokePath();
            } else {
                CRgn region;
                region.CreateFromPath(&dc);
            }
            break;
        }
        case 13: dc.ExcludeClipRect(&r); break;
        case 14: dc.IntersectClipRect(&r); break;
        case 15: {
            CRgn region, other;
            if (pick(2)) {
                region.CreateRoundRectRgn(r.left, r.top, r.right, r.bottom, coordinate(), coordinate());
            } else {
                region.CreatePolygonRgn(pts.data(), int(pts.size()), pick(2) ? ALTERNATE : WINDING);
            }
            other.CreateRectRgnIndirect(&r);
            if (region.GetSafeHandle()) {
                // 1 to 5 covers RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF and RGN_COPY.
                region.CombineRgn(&region, &other, 1 + int(pick(5)));
                region.OffsetRgn(coordinate(), coordinate());
            }
            // If the region could not be made, nullptr is selected instead, which removes the
            // clip.
            dc.SelectClipRgn(region.GetSafeHandle() ? &region : nullptr);
            break;
        }
        case 16: dc.SelectClipRgn(nullptr); break;
        case 17: dc.SetViewportOrg(coordinate(), coordinate()); break;
        case 18: dc.SaveDC(); break;
        // -1 restores the latest saved state and 1 the first; either can fail when nothing is
        // saved.
        case 19: dc.RestoreDC(pick(2) ? -1 : 1); break;
        }
        dc.SelectStockObject(BLACK_PEN);
        dc.SelectStockObject(WHITE_BRUSH);
    }

private:
    std::mt19937 random_;
};

// 4000 calls on a 37x23 surface, with clip, origin and saved-state changes mixed in, after which
// the surface must still report fourthBytesClear.
TEST(GdiRandomDrawing, FarCoordinatesWriteNothingOutOfRange) {
    RandomCalls calls(20240611);
    Surface s(37, 23);
    for (int i = 0; i < 4000; ++i) calls.drawOne(s.dc, true);
    EXPECT_TRUE(s.fourthBytesClear());
}

TEST(GdiRandomDrawing, NothingLandsOutsideTheClipRectangle) {
    RandomCalls calls(77);
    Surface s(37, 23);
    // The clip covers x 5 to 29 and y 4 to 18 and is set before any call; with clipCalls false, no
    // call can change it.
    s.dc.IntersectClipRect(5, 4, 30, 19);
    for (int i = 0; i < 3000; ++i) calls.drawOne(s.dc, false);
    const std::string picture = s.picture();
    int changedInside = 0;
    for (int y = 0; y < 23; ++y) {
        for (int x = 0; x < 37; ++x) {
            // Rows of picture() are 38 characters apart, one more than the width.
            const char pixel = picture[y * 38 + x];
            const bool inside = x >= 5 && x < 30 && y >= 4 && y < 19;
            if (!inside) {
                ASSERT_EQ(pixel, '.') << x << "," << y;
            }
            changedInside += inside && pixel != '.';
        }
    }
    // Guards against the check passing only because nothing was drawn.
    EXPECT_GT(changedInside, 0) << "the calls did draw";
}

}  // namespace
