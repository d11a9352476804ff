/*
 * Creates the pens, brushes, fonts and bitmaps behind GDI handles, registers them in the shared
 * handle table as shared pointers, and answers queries and deletions on those handles. Stock
 * objects and the default bitmap are built once on first request and flagged stock, so
 * DeleteObject reports success but keeps them registered. Handles are resolved through
 * gdiObject<T>, and mutable object state such as bitmap pixels and the deleted flag is read or
 * written under the one mutex from gdiMutex().
 */
#include "GdiObjects.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/errors/LastError.h"

namespace platform::gui {

// A function-local static, so the mutex is constructed on first use whatever order the static
// initialisers of other files run in.
std::mutex& gdiMutex() {
    static std::mutex mutex;
    return mutex;
}

HGDIOBJ registerGdiObject(std::shared_ptr<GdiObject> object) { return platform::registerHandle(std::move(object)); }

namespace {

LOGFONTW stockFont(LONG height, LONG weight) {
    LOGFONTW font;
    font.lfHeight = height;
    font.lfWeight = weight;
    const std::u16string face = u"Tahoma";
    std::copy(face.begin(), face.end(), font.lfFaceName);
    return font;
}

// Any index not listed gives null, which leaves that slot of GetStockObject's table empty.
std::shared_ptr<GdiObject> makeStock(int index) {
    switch (index) {
    case WHITE_BRUSH: return std::make_shared<BrushObject>(BS_SOLID, RGB(255, 255, 255));
    case LTGRAY_BRUSH: return std::make_shared<BrushObject>(BS_SOLID, RGB(192, 192, 192));
    case GRAY_BRUSH: return std::make_shared<BrushObject>(BS_SOLID, RGB(128, 128, 128));
    case DKGRAY_BRUSH: return std::make_shared<BrushObject>(BS_SOLID, RGB(64, 64, 64));
    case BLACK_BRUSH: return std::make_shared<BrushObject>(BS_SOLID, RGB(0, 0, 0));
    case NULL_BRUSH: return std::make_shared<BrushObject>(BS_NULL, 0);
    case WHITE_PEN: return std::make_shared<PenObject>(PS_SOLID, RGB(255, 255, 255));
    case BLACK_PEN: return std::make_shared<PenObject>(PS_SOLID, RGB(0, 0, 0));
    case NULL_PEN: return std::make_shared<PenObject>(PS_NULL, 0);
    // By the height rules in Fonts.h, 16 asks for a 16-pixel cell (ascent + descent) and -11 for
    // an 11-pixel em.
    case SYSTEM_FONT: return std::make_shared<FontObject>(stockFont(16, FW_BOLD));
    case DEFAULT_GUI_FONT: return std::make_shared<FontObject>(stockFont(-11, FW_NORMAL));
    default: return nullptr;
    }
}

}  // namespace

// Example: RGB(128, 128, 128) sums to 384 and becomes white; RGB(127, 127, 128) sums to 382 and
// becomes black.
uint32_t monoPixel(COLORREF color) {
    // The nearer of black and white in RGB distance: white when the channels
    // add up to more than half of 3 x 255.
    return GetRValue(color) + GetGValue(color) + GetBValue(color) > 382 ? 0xFFFFFFu : 0u;
}

// The stride reported to callers, not the storage, which keeps one uint32_t per pixel: monochrome
// rows are padded to 16-bit words, so width 17 gives (17 + 15) / 16 * 2 = 4 bytes, while 32-bit
// rows take 4 bytes per pixel.
LONG bitmapWidthBytes(const BitmapObject& bitmap) {
    return bitmap.mono ? (bitmap.width + 15) / 16 * 2 : bitmap.width * 4;
}

uint32_t BitmapObject::pixelFor(COLORREF color) const { return mono ? monoPixel(color) : pixelOf(color); }

// The pixel count is multiplied in size_t, so kMaxBitmapSide squared cannot overflow int; every
// pixel starts at 0.
std::shared_ptr<BitmapObject> makeBitmap(int width, int height, bool mono, bool bottomUp) {
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
        return std::make_shared<BitmapObject>(width, height, mono, bottomUp, std::move(pixels));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// Built on the first call; flagged stock so DeleteObject never unregisters it.
HBITMAP defaultBitmap() {
    static const HBITMAP handle = [] {
        auto bitmap = makeBitmap(1, 1, true);
        bitmap->stock = true;
        return static_cast<HBITMAP>(registerGdiObject(std::move(bitmap)));
    }();
    return handle;
}

HBITMAP createBitmap(int width, int height) {
    auto bitmap = makeBitmap(width, height, false);
    return bitmap ? static_cast<HBITMAP>(registerGdiObject(std::move(bitmap))) : nullptr;
}

// The copy is taken under the mutex, so pixels cannot change part-way through; a handle that is
// not a bitmap gives an empty image.
QImage bitmapImage(HBITMAP bitmap) {
    const auto object = gdiObject<BitmapObject>(bitmap);
    if (!object) return {};
    std::lock_guard lock(gdiMutex());
    QImage image(object->width, object->height, QImage::Format_ARGB32);
    for (int y = 0; y < object->height; ++y) {
        std::copy_n(object->row(y), object->width, reinterpret_cast<uint32_t*>(image.scanLine(y)));
    }
    return image;
}

int regionKind(const QRegion& region) {
    if (region.isEmpty()) return NULLREGION;
    return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Clamping comes before the emptiness test, so an empty or inverted rectangle, even with
// out-of-range coordinates, yields an empty region.
QRegion clampedRegion(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    const int l = clampCoordinate(left), t = clampCoordinate(top);
    const int r = clampCoordinate(right), b = clampCoordinate(bottom);
    if (r <= l || b <= t) return {};
    return QRegion(l, t, r - l, b - t);
}

}  // namespace platform::gui

using namespace platform::gui;

// The table holds DEFAULT_GUI_FONT + 1 slots; indices outside it or on an empty slot fail with
// ERROR_INVALID_PARAMETER.
HGDIOBJ GetStockObject(int index) {
    // Made once, never deleted; the handles stay valid for the process.
    static const auto table = [] {
        std::array<HGDIOBJ, DEFAULT_GUI_FONT + 1> handles{};
        for (int i = 0; i <= DEFAULT_GUI_FONT; ++i) {
            if (auto object = makeStock(i)) {
                object->stock = true;
                handles[i] = registerGdiObject(std::move(object));
            }
        }
        return handles;
    }();
    if (index < 0 || index > DEFAULT_GUI_FONT || !table[index]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return table[index];
}

// The deleted flag is set under the mutex before unregistering, so any holder of the shared
// pointer still sees the bitmap as deleted afterwards.
BOOL DeleteObject(HGDIOBJ handle) {
    const auto object = gdiObject<GdiObject>(handle);
    if (!object || object->objectType() == OBJ_DC) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->stock) return TRUE;
    if (auto* bitmap = dynamic_cast<BitmapObject*>(object.get())) {
        std::lock_guard lock(gdiMutex());
        bitmap->deleted = true;
    }
    return platform::unregisterHandle<GdiObject>(static_cast<HANDLE>(handle));
}

DWORD GetObjectType(HGDIOBJ handle) {
    const auto object = gdiObject<GdiObject>(handle);
    return object ? object->objectType() : 0;
}

namespace {

// With a null buffer only the needed size is returned; a buffer smaller than T gives 0 and
// ERROR_INVALID_PARAMETER without copying anything.
template <class T>
int copyOut(const T& value, int size, void* buffer) {
    if (!buffer) return sizeof(T);
    if (size < static_cast<int>(sizeof(T))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::memcpy(buffer, &value, sizeof(T));
    return sizeof(T);
}

}  // namespace

int GetObjectW(HGDIOBJ handle, int size, void* buffer) {
    const auto object = gdiObject<GdiObject>(handle);
    if (!object) return 0;
    std::lock_guard lock(gdiMutex());
    // The width is reported as 1, or 0 for a pen that draws nothing.
    if (const auto* pen = dynamic_cast<const PenObject*>(object.get())) {
        return copyOut(LOGPEN{static_cast<UINT>(pen->style), POINT{pen->drawsNothing() ? 0 : 1, 0}, pen->color}, size,
                       buffer);
    }
    if (const auto* brush = dynamic_cast<const BrushObject*>(object.get())) {
        return copyOut(LOGBRUSH{brush->style, brush->color, 0}, size, buffer);
    }
    if (const auto* font = dynamic_cast<const FontObject*>(object.get())) return copyOut(font->font, size, buffer);
    if (const auto* bitmap = dynamic_cast<const BitmapObject*>(object.get())) {
        BITMAP info;
        info.bmWidth = bitmap->width;
        info.bmHeight = bitmap->height;
        info.bmWidthBytes = bitmapWidthBytes(*bitmap);
        info.bmPlanes = 1;
        info.bmBitsPixel = bitmap->mono ? 1 : 32;
        return copyOut(info, size, buffer);
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

HPEN CreatePen(int style, int width, COLORREF color) {
    // Only solid and null pens of width 0 or 1 are accepted.
    if ((style != PS_SOLID && style != PS_NULL) || width < 0 || width > 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HPEN>(registerGdiObject(std::make_shared<PenObject>(style, color)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    // The top byte of the colour is dropped, keeping only its RGB channels.
    return static_cast<HBRUSH>(registerGdiObject(std::make_shared<BrushObject>(BS_SOLID, color & 0x00FFFFFF)));
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LOGFONTW copy = *font;
    // The last slot is forced to 0, so the stored face name always ends within LF_FACESIZE
    // whatever the caller passed.
    copy.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(registerGdiObject(std::make_shared<FontObject>(copy)));
}
