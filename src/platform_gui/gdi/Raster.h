#pragma once
// Pixel geometry of the drawing layer, independent of any target: which
// pixels a line, a polygon or a rounded rectangle covers. Coordinates are
// 64-bit device coordinates, so no caller-given value can overflow; every
// loop runs only over the rows and columns asked for, however far away the
// figure's corners lie. The rules are those written in docs/architecture.md
// ("GDI-style drawing").
#include <cstdint>
#include <functional>
#include <vector>

namespace platform::gui::raster {

struct Point {
    int64_t x = 0;
    int64_t y = 0;
};

// A half-open box of device pixels.
struct Box {
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
};

// Pixels [x0, x1) of one row.
struct Run {
    int64_t x0 = 0;
    int64_t x1 = 0;
    bool empty() const { return x1 <= x0; }
    bool operator==(const Run&) const = default;
};
using Runs = std::vector<Run>;

// Receives rows [top, bottom) that all cover the same runs (sorted, disjoint,
// not touching); consecutive equal rows arrive as one band, empty rows never.
using BandSink = std::function<void(int64_t top, int64_t bottom, const Runs& runs)>;

// The pixels of the line from a to b, the end point b excluded, that lie in
// `box`, in order from a.
void linePixels(Point a, Point b, const Box& box, const std::function<void(int64_t x, int64_t y)>& plot);

// The pixels inside the closed figures (ALTERNATE: odd crossings, WINDING:
// non-zero winding), for the rows in [rowFrom, rowTo). Pixel (x, y) is inside
// when the point (x, y) is; a point on a left or top edge counts as inside, on
// a right or bottom edge as outside.
// False, with nothing sent, when more than `maxRows` rows would have to be
// computed one by one.
bool polygonBands(const std::vector<std::vector<Point>>& figures, int fillMode, int64_t rowFrom, int64_t rowTo,
                  int64_t maxRows, const BandSink& sink);

// A rectangle [left, right) x [top, bottom) whose corners are quarter ellipses
// of `ellipseWidth` x `ellipseHeight` (each limited to the rectangle's size
// and to 2^31 - 1; zero or less gives square corners).
class RoundRectShape {
public:
    RoundRectShape(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t ellipseWidth,
                   int64_t ellipseHeight);
    int64_t top() const { return top_; }
    int64_t bottom() const { return bottom_; }
    // The run of row y (empty outside the shape).
    Run row(int64_t y) const;
    // The shape's rows in [rowFrom, rowTo) as bands; false as polygonBands.
    bool bands(int64_t rowFrom, int64_t rowTo, int64_t maxRows, const BandSink& sink) const;

private:
    int64_t inset(int64_t rowFromEdge) const;

    int64_t left_, top_, right_, bottom_, width_, height_;
};

}  // namespace platform::gui::raster
