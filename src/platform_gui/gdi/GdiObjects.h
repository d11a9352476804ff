#pragma once
// The objects behind GDI handles. They live in the platform's handle table,
// whose ids are never reused: a deleted object's handle is unknown from then
// on, and a DC keeps the objects selected into it alive, so nothing dangles.
// GDI objects and DCs may be used from any thread: every call holds one lock
// for all drawing state (`gdiMutex`).
#include <QImage>
#include <QRegion>
#include <memory>
#include <mutex>

#include "GdiTypes.h"
#include "platform/Handles.h"

namespace platform::gui {

std::mutex& gdiMutex();

class GdiObject : public platform::HandleObject {
public:
    virtual DWORD objectType() const = 0;
    bool stock = false;
};

class PenObject : public GdiObject {
public:
    PenObject(int style, COLORREF color) : style(style), color(color) {}
    DWORD objectType() const override { return OBJ_PEN; }
    bool drawsNothing() const { return style == PS_NULL; }
    int style;
    COLORREF color;
};

class BrushObject : public GdiObject {
public:
    BrushObject(UINT style, COLORREF color) : style(style), color(color) {}
    DWORD objectType() const override { return OBJ_BRUSH; }
    bool drawsNothing() const { return style == BS_NULL; }
    UINT style;
    COLORREF color;
};

class FontObject : public GdiObject {
public:
    explicit FontObject(const LOGFONTW& font) : font(font) {}
    DWORD objectType() const override { return OBJ_FONT; }
    LOGFONTW font;
};

// A 32-bit bitmap: each pixel blue, green, red and a fourth byte, which the
// drawing calls set to 0 (QImage::Format_ARGB32 in memory order).
class BitmapObject : public GdiObject {
public:
    explicit BitmapObject(QImage image) : image(std::move(image)) {}
    DWORD objectType() const override { return OBJ_BITMAP; }
    QImage image;
};

// Region coordinates and everything drawn are limited to
// [-kCoordinateLimit, kCoordinateLimit]; regions are clamped to that range.
inline constexpr int kCoordinateLimit = 1 << 27;

// More rows than this computed one by one (a slanted polygon edge or a
// corner ellipse taller than any screen) makes a region call fail instead of
// running long.
inline constexpr int64_t kMaxRegionRows = 1 << 18;

inline int clampCoordinate(int64_t v) {
    return static_cast<int>(v < -kCoordinateLimit ? -kCoordinateLimit : v > kCoordinateLimit ? kCoordinateLimit : v);
}

class RegionObject : public GdiObject {
public:
    explicit RegionObject(QRegion region) : region(std::move(region)) {}
    DWORD objectType() const override { return OBJ_REGION; }
    QRegion region;
};

HGDIOBJ registerGdiObject(std::shared_ptr<GdiObject> object);

template <class T>
std::shared_ptr<T> gdiObject(HGDIOBJ handle) {
    return platform::handleObjectAs<T>(static_cast<HANDLE>(handle));
}

// The 0x00RRGGBB pixel value of a colour (fourth byte 0) and back.
inline uint32_t pixelOf(COLORREF c) {
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF colorOf(uint32_t pixel) {
    return RGB(static_cast<BYTE>(pixel >> 16), static_cast<BYTE>(pixel >> 8), static_cast<BYTE>(pixel));
}

// A new 32-bit bitmap of the given size, every pixel 0 (black); null with
// ERROR_INVALID_PARAMETER for a size of zero or less or above 16384, with
// ERROR_NOT_ENOUGH_MEMORY when the pixels cannot be had.
HBITMAP createBitmap(int width, int height);
// A copy of the bitmap's pixels (a null image for an unknown handle).
QImage bitmapImage(HBITMAP bitmap);

// The kind of a region: NULLREGION, SIMPLEREGION or COMPLEXREGION.
int regionKind(const QRegion& region);
// The rectangle as a region, its corners clamped to the coordinate range.
QRegion clampedRegion(int64_t left, int64_t top, int64_t right, int64_t bottom);

}  // namespace platform::gui

HGDIOBJ GetStockObject(int object);
// Deletes a pen, brush, font, bitmap or region. A DC that still has the object
// selected keeps using it until it selects another; stock objects stay.
BOOL DeleteObject(HGDIOBJ object);
// OBJ_PEN, OBJ_BRUSH, OBJ_DC, OBJ_FONT, OBJ_BITMAP, OBJ_REGION; 0 for an unknown handle.
DWORD GetObjectType(HGDIOBJ object);
// Copies the object's description (LOGPEN, LOGBRUSH, LOGFONTW, BITMAP) into
// `buffer` and returns its size; with a null buffer only the size.
int GetObjectW(HGDIOBJ object, int size, void* buffer);

// PS_SOLID pens of width 0 or 1 and PS_NULL pens; other styles and widths
// fail with ERROR_INVALID_PARAMETER.
HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HFONT CreateFontIndirectW(const LOGFONTW* font);
