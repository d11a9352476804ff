#pragma once
// The objects behind GDI handles. They live in the platform's handle table,
// whose ids are never reused: a deleted object's handle is unknown from then
// on, and a DC keeps the objects selected into it alive, so nothing dangles.
// GDI objects and DCs may be used from any thread: every call holds one lock
// for all drawing state (`gdiMutex`).
#include <QFont>
#include <QImage>
#include <QRegion>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "GdiTypes.h"
#include "platform/process/Handles.h"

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
    // The Qt font, made on first use (under the drawing lock).
    std::optional<QFont> qt;
};

// A bitmap of one of GDI's two kinds. Colour: each pixel blue, green, red and
// a fourth byte, which bitmaps carry (the bits calls and DIB sections read and
// write it) and which every blit ignores; drawing calls set it to 0, text
// leaves it alone. Monochrome: each pixel is stored as 0x000000 (bit 0) or
// 0xFFFFFF (bit 1), so that the drawing code works on both kinds alike.
// Rows lie bottom-up in memory for a DIB section of positive height, as the
// program addresses its bits directly.
class BitmapObject : public GdiObject {
public:
    BitmapObject(int width, int height, bool mono, bool bottomUp, std::vector<uint32_t> pixels)
        : width(width), height(height), mono(mono), bottomUp(bottomUp), pixels(std::move(pixels)) {}
    DWORD objectType() const override { return OBJ_BITMAP; }

    uint32_t* row(int y) { return pixels.data() + static_cast<size_t>(bottomUp ? height - 1 - y : y) * width; }
    const uint32_t* row(int y) const {
        return pixels.data() + static_cast<size_t>(bottomUp ? height - 1 - y : y) * width;
    }
    QRect bounds() const { return QRect(0, 0, width, height); }
    // The stored value of a colour drawn into this bitmap: for monochrome the
    // nearer of black and white.
    uint32_t pixelFor(COLORREF color) const;

    const int width;
    const int height;
    const bool mono;
    const bool bottomUp;
    // Set by DeleteObject: a DC that still holds the bitmap blits nothing from
    // or into it.
    bool deleted = false;
    std::vector<uint32_t> pixels;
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

// Bitmap sides are limited to this, so that no byte count of a bitmap can
// overflow (16384 x 16384 x 4 bytes is below 2^31).
inline constexpr int kMaxBitmapSide = 16384;

// A new bitmap of the given size and kind, every pixel 0 (black); null with
// ERROR_INVALID_PARAMETER for a size of zero or less or above kMaxBitmapSide,
// with ERROR_NOT_ENOUGH_MEMORY when the pixels cannot be had.
std::shared_ptr<BitmapObject> makeBitmap(int width, int height, bool mono, bool bottomUp = false);
// GDI's default bitmap of a memory DC: a stock 1x1 monochrome bitmap.
HBITMAP defaultBitmap();
// A new 32-bit colour bitmap as makeBitmap, registered.
HBITMAP createBitmap(int width, int height);
// A copy of the bitmap's pixels top row first, each 0xXXRRGGBB with the
// fourth byte as stored (a null image for an unknown handle).
QImage bitmapImage(HBITMAP bitmap);
// Bytes per row of the bitmap's device-dependent bits (GetBitmapBits):
// width x 4 for colour, monochrome rows of 1 bit per pixel padded to 2 bytes.
LONG bitmapWidthBytes(const BitmapObject& bitmap);
// The nearer of black (0) and white (0xFFFFFF) to the colour.
uint32_t monoPixel(COLORREF color);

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
// A font from the LOGFONT fields given one by one.
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName);
