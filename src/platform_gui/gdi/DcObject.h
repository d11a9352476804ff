#pragma once
// The object behind an HDC and the pixel writer that every drawing call goes
// through. Internal to the drawing layer (blits and text share it with the
// primitives); program code uses DeviceContext.h and CDC.h.
#include <algorithm>
#include <optional>
#include <vector>

#include "GdiObjects.h"
#include "Raster.h"
#include "platform/errors/LastError.h"
#include "platform/messages/WindowHook.h"

namespace platform::gui {

template <class T>
struct Selected {
    HGDIOBJ handle = nullptr;
    std::shared_ptr<T> object;
};

struct Figure {
    std::vector<raster::Point> points;
    bool closed = false;
};

struct Path {
    enum State { None, Open, Ended };
    State state = None;
    std::vector<Figure> figures;
    bool startFigure = true;
};

struct DcState {
    Selected<PenObject> pen;
    Selected<BrushObject> brush;
    Selected<FontObject> font;
    Selected<BitmapObject> bitmap;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    POINT position;
    POINT origin;
    // Where device (0, 0) lies in the bitmap: a window's client DC starts
    // inside its frame. Fixed for the DC's life.
    POINT surface;
    // The part of the bitmap a window DC may draw on (bitmap coordinates):
    // the client area, or what a paint is updating. Fixed for the DC's life.
    std::optional<QRegion> visible;
    std::optional<QRegion> clip;  // bitmap coordinates
    Path path;
};

class DcObject : public GdiObject {
public:
    // A memory DC draws into the bitmap selected into it; the screen DC has
    // no pixels of its own, so what is drawn into it is discarded; a window
    // DC draws into its window's picture.
    enum Kind { Memory, Screen, Window };
    explicit DcObject(Kind kind) : kind(kind) {}
    DWORD objectType() const override { return OBJ_DC; }
    const Kind kind;
    HWND window = nullptr;  // of a window DC
    DcState state;
    std::vector<DcState> saved;
};

template <class T>
Selected<T> selected(HGDIOBJ handle) {
    return {handle, gdiObject<T>(handle)};
}

// Logical coordinates to bitmap pixels.
inline raster::Point device(const DcState& s, int64_t x, int64_t y) {
    return {x + s.origin.x + s.surface.x, y + s.origin.y + s.surface.y};
}

inline QRegion everything() {
    return QRegion(-kCoordinateLimit, -kCoordinateLimit, 2 * kCoordinateLimit, 2 * kCoordinateLimit);
}

inline QRegion drawable(const DcState& s) {
    QRegion area(s.bitmap.object->bounds());
    if (s.visible) area = area.intersected(*s.visible);
    return s.clip ? s.clip->intersected(area) : area;
}

// The pixels a primitive may write: the clip region within the bitmap, as
// its rectangles (sorted top to bottom in bands). Colours are stored as the
// bitmap's kind demands (monochrome: the nearer of black and white).
class Canvas {
public:
    explicit Canvas(DcState& s) : bitmap_(*s.bitmap.object) {
        const QRegion area = drawable(s);
        rects_.assign(area.begin(), area.end());
        const QRect b = area.boundingRect();
        if (!area.isEmpty()) box = {b.x(), b.y(), int64_t{b.x()} + b.width(), int64_t{b.y()} + b.height()};
    }

    raster::Box box;

    // Calls visit(y, x0, x1) for each row piece of `area` that may be written.
    template <class Visit>
    void spans(const raster::Box& area, const Visit& visit) const {
        for (const QRect& r : rects_) {
            const int64_t left = std::max<int64_t>(area.left, r.x());
            const int64_t right = std::min<int64_t>(area.right, int64_t{r.x()} + r.width());
            const int64_t top = std::max<int64_t>(area.top, r.y());
            const int64_t bottom = std::min<int64_t>(area.bottom, int64_t{r.y()} + r.height());
            if (right <= left) continue;
            for (int64_t y = top; y < bottom; ++y) visit(y, left, right);
        }
    }

    void fill(const raster::Box& area, COLORREF color) {
        const uint32_t value = bitmap_.pixelFor(color);
        spans(area, [&](int64_t y, int64_t x0, int64_t x1) { write(y, x0, x1, value); });
    }

    void run(int64_t y, int64_t x0, int64_t x1, COLORREF color) {
        if (y < box.top || y >= box.bottom || x1 <= x0) return;
        const uint32_t value = bitmap_.pixelFor(color);
        auto it = std::partition_point(rects_.begin(), rects_.end(),
                                       [y](const QRect& r) { return int64_t{r.y()} + r.height() <= y; });
        for (; it != rects_.end() && it->y() <= y; ++it) {
            write(y, std::max<int64_t>(x0, it->x()), std::min<int64_t>(x1, int64_t{it->x()} + it->width()), value);
        }
    }

    bool contains(int64_t x, int64_t y) const {
        if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return false;
        return std::any_of(rects_.begin(), rects_.end(), [&](const QRect& r) {
            return x >= r.x() && x < int64_t{r.x()} + r.width() && y >= r.y() && y < int64_t{r.y()} + r.height();
        });
    }

    uint32_t read(int64_t x, int64_t y) const { return bitmap_.row(static_cast<int>(y))[x]; }

    BitmapObject& bitmap() { return bitmap_; }

private:
    // [x0, x1) of row y, already inside one clip rectangle (which lies inside
    // the bitmap).
    void write(int64_t y, int64_t x0, int64_t x1, uint32_t value) {
        if (x1 <= x0) return;
        uint32_t* row = bitmap_.row(static_cast<int>(y));
        std::fill(row + x0, row + x1, value);
    }

    BitmapObject& bitmap_;
    std::vector<QRect> rects_;
};

inline std::shared_ptr<DcObject> dcObject(HDC dc) {
    auto object = gdiObject<DcObject>(dc);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// Runs `action` on the DC under the drawing lock; `failed` for an unknown DC.
template <class Result, class Action>
Result withDc(HDC dc, Result failed, Action action) {
    const auto object = dcObject(dc);
    if (!object) return failed;
    std::lock_guard lock(gdiMutex());
    return action(*object);
}

}  // namespace platform::gui
