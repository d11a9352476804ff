/*
 * Implements GDI region handles on top of QRegion. Each handle names a RegionObject in the shared
 * GDI object table; a call looks the object up first and then reads or replaces its QRegion while
 * holding gdiMutex. Non-rectangular shapes are rasterized by the raster module into horizontal
 * bands. RegionBuilder passes those bands through clampCoordinate, merges them and turns them into
 * a QRegion, which is then registered as a new handle. The Win32-named calls that take a handle
 * set ERROR_INVALID_HANDLE when it is unknown, and those that report a shape return regionKind of
 * the result.
 */
#include "Region.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "GdiObjects.h"
#include "Raster.h"
#include "platform/errors/LastError.h"

namespace platform::gui {

// The region is copied while the lock is held, so the caller gets a snapshot that later edits to
// the handle do not change. An unknown handle gives an empty region without setting an error.
QRegion regionOf(HRGN region) {
    const auto object = gdiObject<RegionObject>(region);
    if (!object) return {};
    std::lock_guard lock(gdiMutex());
    return object->region;
}

// The region is moved into a new RegionObject whose shared pointer is registered; the returned
// handle refers to that entry.
HRGN createRegion(QRegion region) {
    return static_cast<HRGN>(registerGdiObject(std::make_shared<RegionObject>(std::move(region))));
}

}  // namespace platform::gui

using namespace platform::gui;

namespace {

// QRect stores a width and height, so the exclusive edges are x + width and y + height: QRect(2,
// 3, 4, 5) becomes RECT{2, 3, 6, 8}.
RECT rectOf(const QRect& r) { return RECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

// Collects bands (sorted and merged) into a region; bands that become equal
// when clamped to the coordinate range are merged again.
class RegionBuilder {
public:
    raster::BandSink sink() {
        // The lambda captures this, so the builder must outlive the band computation that calls
        // it. Bands and runs that clamping leaves empty are dropped.
        return [this](int64_t top, int64_t bottom, const raster::Runs& runs) {
            const int t = clampCoordinate(top), b = clampCoordinate(bottom);
            if (b <= t) return;
            std::vector<std::pair<int, int>> spans;
            for (const raster::Run& run : runs) {
                const int l = clampCoordinate(run.x0), r = clampCoordinate(run.x1);
                if (r > l) spans.emplace_back(l, r);
            }
            if (spans.empty()) return;
            // A band that starts where the previous one ends and has the same spans extends it.
            // For example, [0, 2) and [2, 4), both spanning (1, 5), become one band [0, 4), which
            // keeps the rectangle count down.
            if (!bands_.empty() && bands_.back().bottom == t && bands_.back().spans == spans) {
                bands_.back().bottom = b;
            } else {
                bands_.push_back({t, b, std::move(spans)});
            }
        };
    }
    QRegion region() const {
        std::vector<QRect> rects;
        for (const Band& band : bands_) {
            // One QRect is made per span per band, with width and height taken from the exclusive
            // edges.
            for (const auto& [l, r] : band.spans) rects.emplace_back(l, band.top, r - l, band.bottom - band.top);
        }
        QRegion region;
        region.setRects(rects.data(), static_cast<int>(rects.size()));
        return region;
    }

private:
    struct Band {
        int top, bottom;
        std::vector<std::pair<int, int>> spans;
    };
    std::vector<Band> bands_;
};

// Sets the error but still returns the null pointer, so each caller picks its own failure value.
std::shared_ptr<RegionObject> regionObject(HRGN region) {
    auto object = gdiObject<RegionObject>(region);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

}  // namespace

HRGN platform::gui::regionFromFigures(const std::vector<std::vector<raster::Point>>& figures, int mode) {
    RegionBuilder builder;
    // Rows are limited to kMaxRegionRows across the clamped range; when polygonBands fails, the
    // call reports ERROR_NOT_ENOUGH_MEMORY and creates no handle.
    if (!raster::polygonBands(figures, mode, -kCoordinateLimit, kCoordinateLimit, kMaxRegionRows, builder.sink())) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return createRegion(builder.region());
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    // Ordering the corners first makes (10, 10, 0, 0) give the same region as (0, 0, 10, 10).
    return createRegion(clampedRegion(std::min(left, right), std::min(top, bottom), std::max(left, right),
                                      std::max(top, bottom)));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
    // The corners are clamped and ordered before the shape is built; the corner width and height
    // are passed on as given.
    const auto clamp = [](int v) { return std::clamp(v, -kCoordinateLimit, kCoordinateLimit); };
    const raster::RoundRectShape shape(clamp(std::min(left, right)), clamp(std::min(top, bottom)),
                                       clamp(std::max(left, right)), clamp(std::max(top, bottom)), width, height);
    RegionBuilder builder;
    if (!shape.bands(shape.top(), shape.bottom(), kMaxRegionRows, builder.sink())) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return createRegion(builder.region());
}

HRGN CreatePolygonRgn(const POINT* points, int count, int mode) {
    // At least two points are needed. They are copied into a single figure so the shared polygon
    // path handles them.
    if (!points || count < 2 || (mode != ALTERNATE && mode != WINDING)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<raster::Point> figure;
    for (int i = 0; i < count; ++i) figure.push_back({points[i].x, points[i].y});
    return regionFromFigures({figure}, mode);
}

int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode) {
    const auto target = regionObject(destination);
    const auto a = regionObject(source1);
    // With RGN_COPY the second source is never looked up, so it may hold any value. The
    // destination may also be one of the sources, because each result is computed in full before
    // it is assigned.
    const auto b = mode == RGN_COPY ? a : regionObject(source2);
    if (!target || !a || !b) return ERROR;
    std::lock_guard lock(gdiMutex());
    switch (mode) {
    case RGN_AND: target->region = a->region.intersected(b->region); break;
    case RGN_OR: target->region = a->region.united(b->region); break;
    case RGN_XOR: target->region = a->region.xored(b->region); break;
    case RGN_DIFF: target->region = a->region.subtracted(b->region); break;
    case RGN_COPY: target->region = a->region; break;
    // An unknown mode is only detected after the handles check out, so a bad handle reports
    // ERROR_INVALID_HANDLE first.
    default: SetLastError(ERROR_INVALID_PARAMETER); return ERROR;
    }
    return regionKind(target->region);
}

int OffsetRgn(HRGN region, int dx, int dy) {
    const auto object = regionObject(region);
    if (!object) return ERROR;
    std::lock_guard lock(gdiMutex());
    // An empty region always moves successfully and stays empty.
    if (!object->region.isEmpty()) {
        // A move that would carry a corner out of the coordinate range fails
        // and leaves the region as it was.
        const QRect box = object->region.boundingRect();
        // The corners are computed in 64 bits so the test itself cannot overflow: a box (0, 0, 10,
        // 10) moved by kCoordinateLimit has right = kCoordinateLimit + 10 and is refused.
        const int64_t left = int64_t{box.x()} + dx, top = int64_t{box.y()} + dy;
        const int64_t right = left + box.width(), bottom = top + box.height();
        if (left < -kCoordinateLimit || top < -kCoordinateLimit || right > kCoordinateLimit ||
            bottom > kCoordinateLimit) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return ERROR;
        }
        object->region.translate(dx, dy);
    }
    return regionKind(object->region);
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    const auto object = regionObject(region);
    if (!object) return FALSE;
    std::lock_guard lock(gdiMutex());
    // The old region is replaced whatever its shape, with the same corner ordering and
    // clampedRegion call as CreateRectRgn.
    object->region = clampedRegion(std::min(left, right), std::min(top, bottom), std::max(left, right),
                                   std::max(top, bottom));
    return TRUE;
}

BOOL PtInRegion(HRGN region, int x, int y) {
    const auto object = regionObject(region);
    if (!object) return FALSE;
    std::lock_guard lock(gdiMutex());
    // Containment follows QRegion, where a pixel on a rectangle's right or bottom edge lies
    // outside it.
    return object->region.contains(QPoint(x, y)) ? TRUE : FALSE;
}

int GetRgnBox(HRGN region, LPRECT box) {
    const auto object = regionObject(region);
    if (!object || !box) return ERROR;
    // An empty region reports an all-zero box rather than QRegion's bounding rectangle.
    std::lock_guard lock(gdiMutex());
    *box = object->region.isEmpty() ? RECT{} : rectOf(object->region.boundingRect());
    return regionKind(object->region);
}

BOOL EqualRgn(HRGN a, HRGN b) {
    const auto first = regionObject(a);
    const auto second = regionObject(b);
    if (!first || !second) return ERROR;
    std::lock_guard lock(gdiMutex());
    // Comparing by symmetric difference makes regions with the same pixels equal even when they
    // were built from different rectangles.
    return first->region.xored(second->region).isEmpty() ? TRUE : FALSE;
}

DWORD GetRegionData(HRGN region, DWORD size, LPRGNDATA data) {
    const auto object = regionObject(region);
    if (!object) return 0;
    std::lock_guard lock(gdiMutex());
    std::vector<RECT> rects;
    // The byte count is worked out before data is checked, so a null data pointer returns the size
    // without writing anything. A buffer that is too small gets no bytes at all.
    for (const QRect& r : object->region) rects.push_back(rectOf(r));
    const DWORD needed = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    if (!data) return needed;
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(rects.size());
    data->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    data->rdh.rcBound = object->region.isEmpty() ? RECT{} : rectOf(object->region.boundingRect());
    if (!rects.empty()) {
        // The RECT array sits directly after the header; a region of three rectangles needs the
        // header size plus three RECTs, which matches needed.
        std::memcpy(reinterpret_cast<char*>(data) + sizeof(RGNDATAHEADER), rects.data(), rects.size() * sizeof(RECT));
    }
    return needed;
}
