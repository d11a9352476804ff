/*
 * Implements the DC state and the line, shape, clip and path calls of the flat GDI interface on
 * DcObject. Each entry point looks up its DC through withDc, which reports an unknown handle and
 * holds the drawing lock while the lambda runs. Logical coordinates go through device() (viewport
 * origin plus the DC's surface offset) to bitmap pixels, and every pixel is written through a
 * Canvas built from the current state, which confines it to the bitmap, the visible area and the
 * clip. While a path is open, LineTo, Polyline, Polygon and Rectangle add figures instead of
 * drawing; StrokePath and PathToRegion consume the ended path.
 */
#include "DeviceContext.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "DcObject.h"
#include "Region.h"
#include "platform_gui/ui/WindowDC.h"

namespace platform::gui {
namespace {

// Each pixel goes through Canvas::run as a one-pixel run, so the clip rectangles, not only the box
// handed to linePixels, decide whether it is written.
void strokeSegment(Canvas& canvas, raster::Point a, raster::Point b, COLORREF color) {
    raster::linePixels(a, b, canvas.box, [&](int64_t x, int64_t y) { canvas.run(y, x, x + 1, color); });
}

// A figure of one point draws nothing; a closed figure adds the segment from its last point back
// to its first.
void strokeFigure(Canvas& canvas, const std::vector<raster::Point>& points, bool closed, COLORREF color) {
    for (size_t i = 0; i + 1 < points.size(); ++i) strokeSegment(canvas, points[i], points[i + 1], color);
    if (closed && points.size() > 1) strokeSegment(canvas, points.back(), points.front(), color);
}

// A shape given by one run per row in [top, bottom): the pen on its outline
// (pixels with a neighbour above, below, left or right outside the shape),
// the brush inside.
template <class RowOf>
void drawShape(Canvas& canvas, int64_t top, int64_t bottom, const RowOf& rowOf, const PenObject& pen,
               const BrushObject& brush) {
    // Only rows inside both the shape and the canvas box are visited, but `top` and `bottom` still
    // decide which rows are the shape's first and last.
    const int64_t from = std::max(top, canvas.box.top), to = std::min(bottom, canvas.box.bottom);
    for (int64_t y = from; y < to; ++y) {
        const raster::Run run = rowOf(y);
        if (run.empty()) continue;
        // With a null pen the brush fills the whole run, and nothing is drawn if the brush is null
        // too.
        if (pen.drawsNothing()) {
            if (!brush.drawsNothing()) canvas.run(y, run.x0, run.x1, brush.color);
            continue;
        }
        // The interior of a row is what lies one pixel in from its own ends and within the runs
        // above and below; the first and last rows have none, so they are all pen.
        int64_t inside0 = run.x0 + 1, inside1 = run.x1 - 1;
        if (y > top && y + 1 < bottom) {
            const raster::Run above = rowOf(y - 1), below = rowOf(y + 1);
            inside0 = std::max({inside0, above.x0, below.x0});
            inside1 = std::min({inside1, above.x1, below.x1});
        } else {
            inside1 = inside0;
        }
        // A row too narrow for an interior, or whose neighbours leave none, is drawn entirely in
        // the pen.
        if (inside1 <= inside0) {
            canvas.run(y, run.x0, run.x1, pen.color);
            continue;
        }
        // Example: a 4 by 3 rectangle at (0, 0) has rows 0 and 2 all pen; row 1 gets inside [1,
        // 3), so x 1 and 2 take the brush and x 0 and 3 the pen.
        if (!brush.drawsNothing()) canvas.run(y, inside0, inside1, brush.color);
        canvas.run(y, run.x0, inside0, pen.color);
        canvas.run(y, inside1, run.x1, pen.color);
    }
}

// Only an open path records; once EndPath has run, drawing calls draw again while the ended path
// waits for StrokePath or PathToRegion.
bool recording(const DcState& s) {
    return s.path.state == Path::Open;
}

void pathLineTo(DcState& s, raster::Point to) {
    Path& path = s.path;
    // A new figure starts at the current position after a MoveToEx, a closed figure or a figure
    // added whole, since those set startFigure; the position is converted with the origin in force
    // now.
    if (path.startFigure || path.figures.empty() || path.figures.back().closed) {
        path.figures.push_back({{device(s, s.position.x, s.position.y)}, false});
        path.startFigure = false;
    }
    path.figures.back().points.push_back(to);
}

std::vector<raster::Point> devicePoints(const DcState& s, const POINT* points, int count) {
    std::vector<raster::Point> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i) result.push_back(device(s, points[i].x, points[i].y));
    return result;
}

// The region kind of what is still drawable, which is what the clip calls return.
int drawableKind(const DcState& s) {
    return regionKind(drawable(s));
}

// The rectangle is converted to bitmap pixels with the origin in force now and stored that way, so
// a later SetViewportOrgEx does not move the clip. With no clip yet it is applied to everything():
// excluding (0, 0, 10, 10) leaves all but that square, intersecting leaves only the square.
int changeClip(HDC dc, int left, int top, int right, int bottom, bool exclude) {
    return withDc(dc, ERROR, [&](DcObject& o) {
        DcState& s = o.state;
        const raster::Point a = device(s, left, top), b = device(s, right, bottom);
        const QRegion rect = clampedRegion(a.x, a.y, b.x, b.y);
        const QRegion current = s.clip ? *s.clip : everything();
        s.clip = exclude ? current.subtracted(rect) : current.intersected(rect);
        return drawableKind(s);
    });
}

}  // namespace

namespace {

// Each new DC starts with the stock black pen, white brush and system font; the caller supplies
// the kind and the bitmap slot.
HDC newDC(DcObject::Kind kind, Selected<BitmapObject> bitmap) {
    auto object = std::make_shared<DcObject>(kind);
    object->state.pen = selected<PenObject>(GetStockObject(BLACK_PEN));
    object->state.brush = selected<BrushObject>(GetStockObject(WHITE_BRUSH));
    object->state.font = selected<FontObject>(GetStockObject(SYSTEM_FONT));
    object->state.bitmap = std::move(bitmap);
    return static_cast<HDC>(registerGdiObject(std::move(object)));
}

}  // namespace

// The window's picture is held under a null handle, so GetCurrentObject gives no bitmap for it and
// SelectObject refuses to replace it.
HDC createWindowDC(HWND window, std::shared_ptr<BitmapObject> picture, POINT surface, QRegion visible) {
    auto object = std::make_shared<DcObject>(DcObject::Window);
    object->window = window;
    object->state.pen = selected<PenObject>(GetStockObject(BLACK_PEN));
    object->state.brush = selected<BrushObject>(GetStockObject(WHITE_BRUSH));
    object->state.font = selected<FontObject>(GetStockObject(SYSTEM_FONT));
    object->state.bitmap = {nullptr, std::move(picture)};
    object->state.surface = surface;
    object->state.visible = std::move(visible);
    return static_cast<HDC>(registerGdiObject(std::move(object)));
}

HWND windowOfDC(HDC dc) {
    const auto object = gdiObject<DcObject>(dc);
    return object && object->kind == DcObject::Window ? object->window : nullptr;
}

// A memory DC that draws straight into `target`; an unknown bitmap gives null and
// ERROR_INVALID_HANDLE.
HDC createDC(HBITMAP target) {
    auto bitmap = selected<BitmapObject>(target);
    if (!bitmap.object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return newDC(DcObject::Memory, std::move(bitmap));
}

// Right and bottom edges are exclusive; an empty, inverted or fully clipped rectangle writes
// nothing but still returns TRUE.
BOOL fillSolidRect(HDC dc, const RECT& rect, COLORREF color) {
    return withDc(dc, FALSE, [&](DcObject& o) {
        Canvas canvas(o.state);
        const raster::Point a = device(o.state, rect.left, rect.top), b = device(o.state, rect.right, rect.bottom);
        canvas.fill({a.x, a.y, b.x, b.y}, color);
        return TRUE;
    });
}

}  // namespace platform::gui

using namespace platform::gui;

BOOL DeleteDC(HDC dc) {
    return platform::unregisterHandle<DcObject>(static_cast<HANDLE>(dc));
}

// The argument is only checked: null or a known DC gives a memory DC holding defaultBitmap() until
// a bitmap of the program's is selected; an unknown DC gives null.
HDC CreateCompatibleDC(HDC dc) {
    if (dc && !dcObject(dc)) return nullptr;
    return newDC(DcObject::Memory, selected<BitmapObject>(defaultBitmap()));
}

// A null window gives a new screen DC on each call, all sharing one bitmap of zero size; each is
// freed through ReleaseDC or DeleteDC.
HDC GetDC(HWND window) {
    if (window) return clientDC(window);
    // No pixels: what is drawn into the screen DC is discarded.
    static const auto screen = std::make_shared<BitmapObject>(0, 0, false, false, std::vector<uint32_t>{});
    return newDC(DcObject::Screen, {nullptr, screen});
}

// Returns 0 for an unknown DC and for a memory DC released with a null window, which stays alive;
// window DCs, or any DC with a window given, go to releaseWindowDC, and a screen DC is deleted,
// giving 1.
int ReleaseDC(HWND window, HDC dc) {
    const auto object = gdiObject<DcObject>(dc);
    if (!object) return 0;
    if (window || object->kind == DcObject::Window) return releaseWindowDC(window, dc);
    if (object->kind != DcObject::Screen) return 0;
    return DeleteDC(dc) ? 1 : 0;
}

// The handle is checked before the DC, so an unknown object fails with ERROR_INVALID_HANDLE
// whatever dc is. A region goes to SelectClipRgn and its kind comes back cast to a handle; other
// objects replace the matching slot, which keeps both the handle and a shared pointer to the
// object.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle) {
    const auto object = gdiObject<GdiObject>(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (object->objectType() == OBJ_REGION) {
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(dc, static_cast<HRGN>(handle))));
    }
    return withDc(dc, HGDIOBJ{}, [&](DcObject& o) -> HGDIOBJ {
        const auto swap = [&](auto& slot, auto typed) -> HGDIOBJ {
            const HGDIOBJ previous = slot.handle;
            slot = {handle, typed};
            return previous;
        };
        DcState& s = o.state;
        if (auto pen = std::dynamic_pointer_cast<PenObject>(object)) return swap(s.pen, pen);
        if (auto brush = std::dynamic_pointer_cast<BrushObject>(object)) return swap(s.brush, brush);
        if (auto font = std::dynamic_pointer_cast<FontObject>(object)) return swap(s.font, font);
        if (auto bitmap = std::dynamic_pointer_cast<BitmapObject>(object)) {
            // Only a memory DC draws into a bitmap of the program's.
            if (o.kind != DcObject::Memory) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            return swap(s.bitmap, bitmap);
        }
        // Objects with no slot, such as a DC handle, are refused.
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    });
}

// For window and screen DCs the bitmap slot holds a null handle, so OBJ_BITMAP gives null.
HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    return withDc(dc, HGDIOBJ{}, [&](DcObject& o) -> HGDIOBJ {
        switch (type) {
            case OBJ_PEN: return o.state.pen.handle;
            case OBJ_BRUSH: return o.state.brush.handle;
            case OBJ_FONT: return o.state.font.handle;
            case OBJ_BITMAP: return o.state.bitmap.handle;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    });
}

// A point outside the drawable area writes nothing and gives CLR_INVALID. Otherwise the result is
// the colour asked for with its top byte cleared (0x02123456 gives 0x00123456), not the value
// stored, which in a monochrome bitmap is black or white.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    return withDc(dc, CLR_INVALID, [&](DcObject& o) {
        Canvas canvas(o.state);
        const raster::Point p = device(o.state, x, y);
        if (!canvas.contains(p.x, p.y)) return CLR_INVALID;
        canvas.run(p.y, p.x, p.x + 1, color);
        return color & 0x00FFFFFF;
    });
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF color) {
    return SetPixel(dc, x, y, color) != CLR_INVALID ? TRUE : FALSE;
}

// Reads only inside the drawable area, so a pixel hidden by the clip reads as CLR_INVALID though
// the bitmap holds it.
COLORREF GetPixel(HDC dc, int x, int y) {
    return withDc(dc, CLR_INVALID, [&](DcObject& o) {
        Canvas canvas(o.state);
        const raster::Point p = device(o.state, x, y);
        return canvas.contains(p.x, p.y) ? colorOf(canvas.read(p.x, p.y)) : CLR_INVALID;
    });
}

// Positions are kept in logical coordinates. While recording, moving ends the current figure, so
// the next LineTo starts a new one here.
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
    return withDc(dc, FALSE, [&](DcObject& o) {
        if (previous) *previous = o.state.position;
        o.state.position = {x, y};
        if (recording(o.state)) o.state.path.startFigure = true;
        return TRUE;
    });
}

BOOL GetCurrentPositionEx(HDC dc, LPPOINT position) {
    return withDc(dc, FALSE, [&](DcObject& o) {
        if (!position) return FALSE;
        *position = o.state.position;
        return TRUE;
    });
}

// The current position moves to (x, y) whether the segment is drawn, recorded or skipped for a
// null pen.
BOOL LineTo(HDC dc, int x, int y) {
    return withDc(dc, FALSE, [&](DcObject& o) {
        DcState& s = o.state;
        const raster::Point to = device(s, x, y);
        if (recording(s)) {
            pathLineTo(s, to);
        } else if (!s.pen.object->drawsNothing()) {
            Canvas canvas(s);
            strokeSegment(canvas, device(s, s.position.x, s.position.y), to, s.pen.object->color);
        }
        s.position = {x, y};
        return TRUE;
    });
}

// Checked before the DC lookup; the current position is neither used nor changed. Recording adds
// the points as one open figure and ends it, so a following LineTo starts another.
BOOL Polyline(HDC dc, const POINT* points, int count) {
    if (!points || count < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return withDc(dc, FALSE, [&](DcObject& o) {
        DcState& s = o.state;
        auto figure = devicePoints(s, points, count);
        if (recording(s)) {
            s.path.figures.push_back({std::move(figure), false});
            s.path.startFigure = true;
        } else if (!s.pen.object->drawsNothing()) {
            Canvas canvas(s);
            strokeFigure(canvas, figure, false, s.pen.object->color);
        }
        return TRUE;
    });
}

// The interior is filled with the ALTERNATE rule first and the outline stroked afterwards, so the
// pen lies on top of the brush; while recording the points become one closed figure.
BOOL Polygon(HDC dc, const POINT* points, int count) {
    if (!points || count < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return withDc(dc, FALSE, [&](DcObject& o) {
        DcState& s = o.state;
        auto figure = devicePoints(s, points, count);
        if (recording(s)) {
            s.path.figures.push_back({std::move(figure), true});
            s.path.startFigure = true;
            return TRUE;
        }
        Canvas canvas(s);
        if (!s.brush.object->drawsNothing()) {
            const COLORREF color = s.brush.object->color;
            raster::polygonBands({figure}, ALTERNATE, canvas.box.top, canvas.box.bottom,
                                 std::numeric_limits<int64_t>::max(),
                                 [&](int64_t top, int64_t bottom, const raster::Runs& runs) {
                                     for (int64_t y = top; y < bottom; ++y) {
                                         for (const raster::Run& run : runs) canvas.run(y, run.x0, run.x1, color);
                                     }
                                 });
        }
        if (!s.pen.object->drawsNothing()) strokeFigure(canvas, figure, true, s.pen.object->color);
        return TRUE;
    });
}

// An empty or inverted rectangle draws and records nothing but returns TRUE. While recording, the
// four corners go in as one closed figure, top-left first and clockwise on screen.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    return withDc(dc, FALSE, [&](DcObject& o) {
        DcState& s = o.state;
        const raster::Point a = device(s, left, top), b = device(s, right, bottom);
        if (b.x <= a.x || b.y <= a.y) return TRUE;
        if (recording(s)) {
            s.path.figures.push_back({{a, {b.x, a.y}, b, {a.x, b.y}}, true});
            s.path.startFigure = true;
            return TRUE;
        }
        // With a null pen the filled area loses its last column and row: (0, 0, 4, 3) fills 3 by 2
        // pixels, while with a pen the outline covers 4 by 3 and the brush the 2 by 1 inside.
        const int64_t shrink = s.pen.object->drawsNothing() ? 1 : 0;
        const raster::Run run{a.x, b.x - shrink};
        Canvas canvas(s);
        drawShape(
            canvas, a.y, b.y - shrink, [&](int64_t) { return run; }, *s.pen.object, *s.brush.object);
        return TRUE;
    });
}

// Fails with ERROR_NOT_SUPPORTED while recording, before the arguments are looked at; otherwise
// drawn like Rectangle, including the smaller area with a null pen.
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
    return withDc(dc, FALSE, [&](DcObject& o) {
        DcState& s = o.state;
        if (recording(s)) {
            // Paths hold straight segments only.
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        const raster::Point a = device(s, left, top), b = device(s, right, bottom);
        if (b.x <= a.x || b.y <= a.y) return TRUE;
        const int64_t shrink = s.pen.object->drawsNothing() ? 1 : 0;
        const raster::RoundRectShape shape(a.x, a.y, b.x - shrink, b.y - shrink, width, height);
        Canvas canvas(s);
        drawShape(
            canvas, shape.top(), shape.bottom(), [&](int64_t y) { return shape.row(y); }, *s.pen.object,
            *s.brush.object);
        return TRUE;
    });
}

// The rectangle and brush are checked before the DC, and a brush that draws nothing returns 1
// without the DC being looked up. The brush is not selected; only its colour is used.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    const auto object = gdiObject<BrushObject>(brush);
    if (!rect || !object) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (object->drawsNothing()) return 1;
    return fillSolidRect(dc, *rect, object->color);
}

// A border one pixel wide along the inside of the rectangle: (0, 0, 4, 3) gives rows 0 and 2 and
// columns 0 and 3, the corners written twice with the same value.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    const auto object = gdiObject<BrushObject>(brush);
    if (!rect || !object) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return withDc(dc, 0, [&](DcObject& o) {
        const raster::Point a = device(o.state, rect->left, rect->top);
        const raster::Point b = device(o.state, rect->right, rect->bottom);
        if (b.x <= a.x || b.y <= a.y || object->drawsNothing()) return 1;
        Canvas canvas(o.state);
        const COLORREF color = object->color;
        canvas.fill({a.x, a.y, b.x, a.y + 1}, color);
        canvas.fill({a.x, b.y - 1, b.x, b.y}, color);
        canvas.fill({a.x, a.y, a.x + 1, b.y}, color);
        canvas.fill({b.x - 1, a.y, b.x, b.y}, color);
        return 1;
    });
}

// Returns the previous colour, or CLR_INVALID for an unknown DC; the value is stored as given.
COLORREF SetTextColor(HDC dc, COLORREF color) {
    return withDc(dc, CLR_INVALID, [&](DcObject& o) { return std::exchange(o.state.textColor, color); });
}

COLORREF GetTextColor(HDC dc) {
    return withDc(dc, CLR_INVALID, [&](DcObject& o) { return o.state.textColor; });
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    return withDc(dc, CLR_INVALID, [&](DcObject& o) { return std::exchange(o.state.bkColor, color); });
}

COLORREF GetBkColor(HDC dc) {
    return withDc(dc, CLR_INVALID, [&](DcObject& o) { return o.state.bkColor; });
}

// Modes other than TRANSPARENT and OPAQUE are refused before the DC is looked up; 0 then means
// failure.
int SetBkMode(HDC dc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return withDc(dc, 0, [&](DcObject& o) { return std::exchange(o.state.bkMode, mode); });
}

int GetBkMode(HDC dc) {
    return withDc(dc, 0, [&](DcObject& o) { return o.state.bkMode; });
}

// Only later conversions see the new origin: clip regions and recorded path points already hold
// bitmap pixels and do not move.
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous) {
    return withDc(dc, FALSE, [&](DcObject& o) {
        if (previous) *previous = o.state.origin;
        o.state.origin = {x, y};
        return TRUE;
    });
}

// The sum is formed in 64 bits before it is narrowed back to LONG.
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous) {
    return withDc(dc, FALSE, [&](DcObject& o) {
        if (previous) *previous = o.state.origin;
        o.state.origin = {static_cast<LONG>(int64_t{o.state.origin.x} + dx),
                          static_cast<LONG>(int64_t{o.state.origin.y} + dy)};
        return TRUE;
    });
}

BOOL GetViewportOrgEx(HDC dc, LPPOINT origin) {
    return withDc(dc, FALSE, [&](DcObject& o) {
        if (!origin) return FALSE;
        *origin = o.state.origin;
        return TRUE;
    });
}

// The copy includes the selections, colours, clip and any path; the result is the new depth, 1 for
// the first save.
int SaveDC(HDC dc) {
    return withDc(dc, 0, [&](DcObject& o) {
        o.saved.push_back(o.state);
        return static_cast<int>(o.saved.size());
    });
}

BOOL RestoreDC(HDC dc, int savedDC) {
    return withDc(dc, FALSE, [&](DcObject& o) {
        // A negative savedDC counts back from the latest save: with 3 saved, -1 is level 3 and -3
        // level 1, while 0, -4 or 4 fail.
        const int64_t level = savedDC < 0 ? static_cast<int64_t>(o.saved.size()) + 1 + savedDC : savedDC;
        if (savedDC == 0 || level < 1 || level > static_cast<int64_t>(o.saved.size())) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The chosen level is restored and removed with every later one, so with 3 saved,
        // RestoreDC(dc, 2) leaves 1.
        o.state = std::move(o.saved[level - 1]);
        o.saved.resize(level - 1);
        return TRUE;
    });
}

// The region is in device coordinates and is shifted only by the surface offset, not by the
// viewport origin; a null region removes the clip. The region handle is checked before the DC.
int SelectClipRgn(HDC dc, HRGN region) {
    std::optional<QRegion> clip;
    if (region) {
        if (!gdiObject<RegionObject>(region)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return ERROR;
        }
        clip = regionOf(region);
    }
    return withDc(dc, ERROR, [&](DcObject& o) {
        if (clip) clip->translate(o.state.surface.x, o.state.surface.y);
        o.state.clip = std::move(clip);
        return drawableKind(o.state);
    });
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    return changeClip(dc, left, top, right, bottom, true);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    return changeClip(dc, left, top, right, bottom, false);
}

// A null box fails before the DC lookup. The box bounds the whole drawable area, bitmap and
// visible area included, converted back to logical coordinates; an empty area gives an all-zero
// box.
int GetClipBox(HDC dc, LPRECT box) {
    if (!box) return ERROR;
    return withDc(dc, ERROR, [&](DcObject& o) {
        const QRegion area = drawable(o.state);
        *box = RECT{};
        if (!area.isEmpty()) {
            const QRect b = area.boundingRect();
            const POINT origin{o.state.origin.x + o.state.surface.x, o.state.origin.y + o.state.surface.y};
            *box = RECT{static_cast<LONG>(int64_t{b.x()} - origin.x), static_cast<LONG>(int64_t{b.y()} - origin.y),
                        static_cast<LONG>(int64_t{b.x()} + b.width() - origin.x),
                        static_cast<LONG>(int64_t{b.y()} + b.height() - origin.y)};
        }
        return regionKind(area);
    });
}

// Any earlier path, open or ended, is discarded.
BOOL BeginPath(HDC dc) {
    return withDc(dc, FALSE, [&](DcObject& o) {
        o.state.path = Path{Path::Open, {}, true};
        return TRUE;
    });
}

// Only an open path can be ended; ending twice fails.
BOOL EndPath(HDC dc) {
    return withDc(dc, FALSE, [&](DcObject& o) {
        if (!recording(o.state)) return FALSE;
        o.state.path.state = Path::Ended;
        return TRUE;
    });
}

BOOL AbortPath(HDC dc) {
    return withDc(dc, FALSE, [&](DcObject& o) {
        o.state.path = Path{};
        return TRUE;
    });
}

BOOL CloseFigure(HDC dc) {
    return withDc(dc, FALSE, [&](DcObject& o) {
        Path& path = o.state.path;
        // Fails when nothing is recording, no figure exists, the last one is already closed, or a
        // MoveToEx or a figure added whole has ended it.
        if (!recording(o.state) || path.figures.empty() || path.figures.back().closed || path.startFigure) {
            return FALSE;
        }
        path.figures.back().closed = true;
        path.startFigure = true;
        return TRUE;
    });
}

// The ended path is consumed even when the pen draws nothing; figures are stroked at the pixels
// recorded, whatever the origin is now.
BOOL StrokePath(HDC dc) {
    return withDc(dc, FALSE, [&](DcObject& o) {
        DcState& s = o.state;
        if (s.path.state != Path::Ended) return FALSE;
        const Path path = std::exchange(s.path, Path{});
        if (s.pen.object->drawsNothing()) return TRUE;
        Canvas canvas(s);
        for (const Figure& figure : path.figures)
            strokeFigure(canvas, figure.points, figure.closed, s.pen.object->color);
        return TRUE;
    });
}

// Consumes the ended path, removing only the surface offset, so the region keeps the origin in
// force when each point was recorded. Any failure, an unknown DC included, ends in
// ERROR_INVALID_PARAMETER and null; the region is built after the drawing lock is released.
HRGN PathToRegion(HDC dc) {
    std::vector<std::vector<raster::Point>> figures;
    const BOOL ended = withDc(dc, FALSE, [&](DcObject& o) {
        if (o.state.path.state != Path::Ended) return FALSE;
        // Figures are kept in bitmap pixels; the region is in device coordinates.
        const POINT surface = o.state.surface;
        for (Figure& figure : std::exchange(o.state.path, Path{}).figures) {
            for (raster::Point& p : figure.points) p = {p.x - surface.x, p.y - surface.y};
            figures.push_back(std::move(figure.points));
        }
        return TRUE;
    });
    if (!ended) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return regionFromFigures(figures, ALTERNATE);
}
