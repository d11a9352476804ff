#include "Raster.h"

#include <algorithm>
#include <cstdint>

namespace platform::gui::raster {
namespace {

using Wide = __int128;

int64_t absolute(int64_t v) { return v < 0 ? -v : v; }

Wide floorDiv(Wide n, Wide d) {  // d > 0
    Wide q = n / d;
    if (n % d != 0 && n < 0) --q;
    return q;
}

Wide ceilDiv(Wide n, Wide d) {  // d > 0
    Wide q = n / d;
    if (n % d != 0 && n > 0) ++q;
    return q;
}

// Joins equal consecutive rows into bands before they reach the sink.
class BandMerger {
public:
    explicit BandMerger(const BandSink& sink) : sink_(sink) {}
    ~BandMerger() { flush(); }

    void add(int64_t top, int64_t bottom, Runs runs) {
        if (pending_ && bottom_ == top && runs_ == runs) {
            bottom_ = bottom;
            return;
        }
        flush();
        pending_ = true;
        top_ = top;
        bottom_ = bottom;
        runs_ = std::move(runs);
    }

private:
    void flush() {
        if (pending_ && !runs_.empty()) sink_(top_, bottom_, runs_);
        pending_ = false;
    }

    const BandSink& sink_;
    // The band not yet handed on: rows top_ to bottom_ with the same runs.
    bool pending_ = false;
    int64_t top_ = 0, bottom_ = 0;
    Runs runs_;
};

struct Edge {
    Point a, b;  // a.y < b.y
    int direction;
    bool vertical() const { return a.x == b.x; }
};

// The first pixel column at or right of the edge on row y: pixels are sampled
// at their integer coordinates, as lines are, so a filled polygon meets its
// outline without a gap.
int64_t crossing(const Edge& e, int64_t y) {
    const Wide d = e.b.y - e.a.y;
    return static_cast<int64_t>(ceilDiv(Wide(e.a.x) * d + Wide(y - e.a.y) * (e.b.x - e.a.x), d));
}

Runs polygonRow(const std::vector<const Edge*>& active, int fillMode, int64_t y) {
    std::vector<std::pair<int64_t, int>> crossings;
    crossings.reserve(active.size());
    for (const Edge* e : active) crossings.emplace_back(crossing(*e, y), e->direction);
    std::sort(crossings.begin(), crossings.end());
    Runs runs;
    int winding = 0;
    int64_t start = 0;
    for (size_t i = 0; i < crossings.size(); ++i) {
        const bool wasInside = fillMode == 2 ? winding != 0 : (i % 2) == 1;
        winding += crossings[i].second;
        const bool inside = fillMode == 2 ? winding != 0 : (i % 2) == 0;
        if (!wasInside && inside) {
            start = crossings[i].first;
        } else if (wasInside && !inside && crossings[i].first > start) {
            if (!runs.empty() && runs.back().x1 >= start) {
                runs.back().x1 = std::max(runs.back().x1, crossings[i].first);
            } else {
                runs.push_back({start, crossings[i].first});
            }
        }
    }
    return runs;
}

}  // namespace

void linePixels(Point a, Point b, const Box& box, const std::function<void(int64_t, int64_t)>& plot) {
    const int64_t dx = b.x - a.x, dy = b.y - a.y;
    if ((dx == 0 && dy == 0) || box.empty()) return;
    const bool xMajor = absolute(dx) >= absolute(dy);
    const int64_t major = xMajor ? absolute(dx) : absolute(dy);
    const int64_t minor = xMajor ? absolute(dy) : absolute(dx);
    const int majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const int64_t majorStart = xMajor ? a.x : a.y;
    const int64_t minorStart = xMajor ? a.y : a.x;
    const int64_t boxMajor0 = xMajor ? box.left : box.top, boxMajor1 = xMajor ? box.right : box.bottom;
    const int64_t boxMinor0 = xMajor ? box.top : box.left, boxMinor1 = xMajor ? box.bottom : box.right;
    // Only the steps whose major coordinate lies in the box.
    int64_t from, to;
    if (majorStep > 0) {
        from = std::max<int64_t>(0, boxMajor0 - majorStart);
        to = std::min<int64_t>(major, boxMajor1 - majorStart);
    } else {
        from = std::max<int64_t>(0, majorStart - boxMajor1 + 1);
        to = std::min<int64_t>(major, majorStart - boxMajor0 + 1);
    }
    for (int64_t i = from; i < to; ++i) {
        // The ideal minor offset i * minor / major, rounded to the nearest
        // pixel; an exact half goes toward the start point.
        const int64_t offset = static_cast<int64_t>(floorDiv(Wide(2) * i * minor + major - 1, Wide(2) * major));
        const int64_t m = minorStart + minorStep * offset;
        if (m < boxMinor0 || m >= boxMinor1) continue;
        const int64_t M = majorStart + majorStep * i;
        if (xMajor) {
            plot(M, m);
        } else {
            plot(m, M);
        }
    }
}

bool polygonBands(const std::vector<std::vector<Point>>& figures, int fillMode, int64_t rowFrom, int64_t rowTo,
                  int64_t maxRows, const BandSink& sink) {
    if (rowFrom >= rowTo) return true;
    std::vector<Edge> edges;
    std::vector<int64_t> events{rowFrom, rowTo};
    for (const auto& figure : figures) {
        if (figure.size() < 2) continue;
        for (size_t i = 0; i < figure.size(); ++i) {
            const Point p = figure[i], q = figure[(i + 1) % figure.size()];
            if (p.y == q.y) continue;
            edges.push_back(p.y < q.y ? Edge{p, q, 1} : Edge{q, p, -1});
            events.push_back(std::clamp(p.y, rowFrom, rowTo));
            events.push_back(std::clamp(q.y, rowFrom, rowTo));
        }
    }
    std::sort(events.begin(), events.end());
    events.erase(std::unique(events.begin(), events.end()), events.end());

    // Between two events the same edges are active; only intervals with a
    // slanted edge need a computation per row.
    struct Interval {
        int64_t top, bottom;
        std::vector<const Edge*> active;
        bool slanted;
    };
    std::vector<Interval> intervals;
    int64_t rowsToCompute = 0;
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        Interval interval{events[i], events[i + 1], {}, false};
        for (const Edge& e : edges) {
            if (e.a.y <= interval.top && e.b.y >= interval.bottom) {
                interval.active.push_back(&e);
                interval.slanted = interval.slanted || !e.vertical();
            }
        }
        if (interval.active.empty()) continue;
        rowsToCompute += interval.slanted ? interval.bottom - interval.top : 1;
        if (rowsToCompute > maxRows) return false;
        intervals.push_back(std::move(interval));
    }
    BandMerger merger(sink);
    for (const Interval& interval : intervals) {
        if (!interval.slanted) {
            merger.add(interval.top, interval.bottom, polygonRow(interval.active, fillMode, interval.top));
            continue;
        }
        for (int64_t y = interval.top; y < interval.bottom; ++y) {
            merger.add(y, y + 1, polygonRow(interval.active, fillMode, y));
        }
    }
    return true;
}

RoundRectShape::RoundRectShape(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t ellipseWidth,
                               int64_t ellipseHeight)
    : left_(left), top_(top), right_(right), bottom_(bottom) {
    // Below 2^31 each, so that the corner arithmetic stays within 128 bits.
    constexpr int64_t kLargest = INT32_MAX;
    width_ = std::clamp<int64_t>(ellipseWidth, 0, std::clamp<int64_t>(right - left, 0, kLargest));
    height_ = std::clamp<int64_t>(ellipseHeight, 0, std::clamp<int64_t>(bottom - top, 0, kLargest));
}

// How many pixels row k (counted from the nearer of top and bottom) leaves out
// at each end: the first column from the nearer side whose pixel centre lies
// inside the corner ellipse. Computed for one quadrant and mirrored, so the
// shape is symmetric about both axes.
int64_t RoundRectShape::inset(int64_t k) const {
    if (width_ <= 0 || height_ <= 0 || k >= (height_ + 1) / 2) return 0;
    const Wide w = width_, h = height_;
    const Wide dy = h - 2 * Wide(k) - 1;
    const auto inside = [&](Wide i) {
        const Wide dx = w - 2 * i - 1;
        return dx * dx * h * h + dy * dy * w * w <= w * w * h * h;
    };
    int64_t lo = 0, hi = (width_ - 1) / 2;  // column hi is always inside
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (inside(mid)) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

Run RoundRectShape::row(int64_t y) const {
    if (y < top_ || y >= bottom_ || right_ <= left_) return {};
    const int64_t in = inset(std::min(y - top_, bottom_ - 1 - y));
    return {left_ + in, right_ - in};
}

bool RoundRectShape::bands(int64_t rowFrom, int64_t rowTo, int64_t maxRows, const BandSink& sink) const {
    const int64_t from = std::max(rowFrom, top_), to = std::min(rowTo, bottom_);
    if (from >= to || right_ <= left_) return true;
    const int64_t cornerRows = (height_ + 1) / 2;
    if (std::min(to - from, 2 * cornerRows + 1) > maxRows) return false;
    BandMerger merger(sink);
    for (int64_t y = from; y < to;) {
        const int64_t k = std::min(y - top_, bottom_ - 1 - y);
        // Rows between the corners are all the full width.
        const int64_t next = k >= cornerRows ? std::min(to, bottom_ - cornerRows) : y + 1;
        merger.add(y, next, Runs{row(y)});
        y = next;
    }
    return true;
}

}  // namespace platform::gui::raster
