/*
 * Converts between icon images (ARGB pixels plus a 1-bit mask of ceil(width/8) bytes per row,
 * leftmost pixel in the high bit) and GDI bitmaps, scales them by nearest-pixel replication, and
 * draws them into a DC's selected bitmap. DrawIconEx reads the icon, picks an image through
 * iconImageAt (own size, then sizes kept by setIconSizes, then a scaled copy), optionally fills
 * the area, and hands off to drawIconImage, which works under withDc. Kept sizes live in one map
 * guarded by sizesMutex, separate from the drawing lock that CreateIconIndirect takes to read
 * bitmap pixels.
 */
#include "Icons.h"

#include <map>

#include "DcObject.h"
#include "DeviceContext.h"

using namespace platform::gui;

namespace {

constexpr int kDefaultIconSize = 32;

// One bit per pixel rounded up to whole bytes, with no further padding: width 10 gives 2.
size_t maskRowBytes(int width) {
    return (static_cast<size_t>(width) + 7) / 8;
}

// Kept images of shared icons, which are never destroyed.
std::mutex sizesMutex;
// Built on first call; every read and write of the map holds sizesMutex, and entries are never
// erased.
std::map<HICON, std::vector<platform::IconImage>>& keptSizes() {
    static std::map<HICON, std::vector<platform::IconImage>> sizes;
    return sizes;
}

// The source index nearest to the centre of destination index i.
int nearest(int64_t i, int64_t size, int64_t sourceSize) {
    // 64-bit arithmetic keeps (2i+1) * sourceSize from overflowing. For i in [0, size) the result
    // stays in [0, sourceSize): stretching 4 to 8, i = 3 gives 7 * 4 / 16 = 1; shrinking 8 to 4, i
    // = 1 gives 3 * 8 / 8 = 3.
    return static_cast<int>((2 * i + 1) * sourceSize / (2 * size));
}

std::shared_ptr<BitmapObject> liveBitmap(HBITMAP handle) {
    auto bitmap = gdiObject<BitmapObject>(handle);
    // A deleted bitmap can still be in the handle table while a DC holds it, so the flag is
    // checked too; both cases report ERROR_INVALID_HANDLE.
    if (!bitmap || bitmap->deleted) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return bitmap;
}

HBITMAP registeredBitmap(int width, int height, bool mono, std::vector<uint32_t> pixels) {
    // makeBitmap checks the size and sets its own error on failure; the zeroed pixels it makes are
    // then replaced by the caller's, which must number width x height.
    auto bitmap = makeBitmap(width, height, mono);
    if (!bitmap) return nullptr;
    bitmap->pixels = std::move(pixels);
    return static_cast<HBITMAP>(registerGdiObject(std::move(bitmap)));
}

}  // namespace

namespace platform::gui {

bool isMasked(const IconImage& image, int x, int y) {
    // Pixel 10 of a row is byte 1, bit 0x80 >> 2 = 0x20. A mask too short for the pixel counts as
    // unmasked.
    const size_t at = static_cast<size_t>(y) * maskRowBytes(image.width) + static_cast<size_t>(x) / 8;
    return at < image.mask.size() && (image.mask[at] & (0x80 >> (x % 8)));
}

IconImage scaledIconImage(const IconImage& image, int width, int height) {
    // Starts from a copy so the flag and hot spot carry over unscaled.
    IconImage scaled = image;
    scaled.width = width;
    scaled.height = height;
    scaled.argb.assign(static_cast<size_t>(width) * height, 0);
    scaled.mask.assign(maskRowBytes(width) * height, 0);
    // A source of no pixels yields all-zero colours and a clear mask.
    if (image.width <= 0 || image.height <= 0) return scaled;
    for (int y = 0; y < height; ++y) {
        const int sy = nearest(y, height, image.height);
        for (int x = 0; x < width; ++x) {
            const int sx = nearest(x, width, image.width);
            const size_t from = static_cast<size_t>(sy) * image.width + sx;
            // Colour data shorter than the source size reads as 0.
            scaled.argb[static_cast<size_t>(y) * width + x] = from < image.argb.size() ? image.argb[from] : 0;
            if (isMasked(image, sx, sy)) scaled.mask[y * maskRowBytes(width) + x / 8] |= 0x80 >> (x % 8);
        }
    }
    return scaled;
}

void setIconSizes(HICON icon, std::vector<IconImage> images) {
    std::lock_guard lock(sizesMutex);
    // Replaces any list set earlier for the same handle.
    keptSizes()[icon] = std::move(images);
}

bool iconImageAt(HICON icon, int width, int height, IconImage& image) {
    // False only when the handle is no icon. The own-size case returns before the lock is taken.
    if (!platform::iconImage(icon, image)) return false;
    if (image.width == width && image.height == height) return true;
    {
        std::lock_guard lock(sizesMutex);
        const auto kept = keptSizes().find(icon);
        if (kept != keptSizes().end()) {
            for (const IconImage& other : kept->second) {
                // The first kept image of the exact size wins; the lock is released before any
                // scaling, which always starts from the icon's own image.
                if (other.width == width && other.height == height) {
                    image = other;
                    return true;
                }
            }
        }
    }
    image = scaledIconImage(image, width, height);
    return true;
}

BOOL drawIconImage(HDC dc, int x, int y, int width, int height, const IconImage& image, const IconDrawing& how) {
    // With argb holding at least width x height entries, every index the loop forms (sx, sy below
    // the image size) is in range.
    if (width < 0 || height < 0 || image.width <= 0 || image.height <= 0 ||
        image.argb.size() < static_cast<size_t>(image.width) * image.height) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return withDc(dc, FALSE, [&](DcObject& target) -> BOOL {
        // A screen DC reports success but nothing is drawn.
        if (target.kind == DcObject::Screen) return TRUE;
        const BitmapObject& selected = *target.state.bitmap.object;
        // A memory DC still on its stock 1x1 default bitmap, or on a deleted one, has nowhere to
        // draw.
        if (selected.stock || selected.deleted) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        Canvas canvas(target.state);
        BitmapObject& out = canvas.bitmap();
        const raster::Point origin = device(target.state, x, y);
        // The destination rectangle in device pixels, cut to the canvas box; the spans then give
        // only columns inside it, so column - origin.x and row - origin.y are never negative.
        const raster::Box box{std::max(origin.x, canvas.box.left), std::max(origin.y, canvas.box.top),
                              std::min(origin.x + width, canvas.box.right),
                              std::min(origin.y + height, canvas.box.bottom)};
        if (box.empty()) return TRUE;
        const uint32_t background = how.background ? pixelOf(*how.background) : 0;
        canvas.spans(box, [&](int64_t row, int64_t x0, int64_t x1) {
            const int sy = nearest(row - origin.y, height, image.height);
            uint32_t* pixels = out.row(static_cast<int>(row));
            for (int64_t column = x0; column < x1; ++column) {
                const int sx = nearest(column - origin.x, width, image.width);
                const bool masked = isMasked(image, sx, sy);
                const uint32_t colour = image.argb[static_cast<size_t>(sy) * image.width + sx] & 0xFFFFFF;
                uint32_t result;
                if (how.background) {
                    result = masked ? background : colour;
                } else if (how.mask && how.image) {
                    // GDI's AND-then-XOR would leave such a pixel unchanged; skipping it also
                    // keeps its fourth byte, which the masking below would clear.
                    if (masked && colour == 0) continue;
                    // A masked pixel is XORed with the colour (destination 0x00FF0000 with colour
                    // 0x000000FF gives 0x00FF00FF); an unmasked one was ANDed to 0 and takes the
                    // colour.
                    result = ((masked ? pixels[column] : 0u) ^ colour) & 0xFFFFFF;
                } else if (how.mask) {
                    if (masked) continue;
                    result = 0;
                } else {
                    result = colour;
                }
                pixels[column] = out.mono ? monoPixel(colorOf(result)) : result;
            }
        });
        return TRUE;
    });
}

}  // namespace platform::gui

HICON CreateIconIndirect(const ICONINFO* info) {
    if (!info || !info->hbmMask || !info->hbmColor) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Both handles are resolved before the drawing lock is taken; liveBitmap sets the error.
    const auto colour = liveBitmap(info->hbmColor);
    const auto mask = liveBitmap(info->hbmMask);
    if (!colour || !mask) return nullptr;
    platform::IconImage image;
    {
        std::lock_guard lock(gdiMutex());
        // The sizes are compared under the lock, as are the pixel reads that follow.
        if (colour->width != mask->width || colour->height != mask->height) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        image.width = colour->width;
        image.height = colour->height;
        image.isIcon = info->fIcon != FALSE;
        image.hotspotX = static_cast<int>(info->xHotspot);
        image.hotspotY = static_cast<int>(info->yHotspot);
        image.argb.reserve(static_cast<size_t>(image.width) * image.height);
        image.mask.assign(maskRowBytes(image.width) * image.height, 0);
        for (int y = 0; y < image.height; ++y) {
            const uint32_t* colours = colour->row(y);
            const uint32_t* masks = mask->row(y);
            for (int x = 0; x < image.width; ++x) {
                // A monochrome colour bitmap's pixels are opaque black and white.
                image.argb.push_back(colour->mono ? (colours[x] | 0xFF000000u) : colours[x]);
                // The mask pixel is reduced to the nearer of black and white, so a colour mask
                // works too: 0xC0C0C0 counts as white and sets the bit.
                if (monoPixel(colorOf(masks[x]))) image.mask[y * maskRowBytes(image.width) + x / 8] |= 0x80 >> (x % 8);
            }
        }
    }
    // The icon is made after the lock is released.
    return platform::createIcon(image);
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
    platform::IconImage image;
    if (!info || !platform::iconImage(icon, image)) {
        SetLastError(info ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<uint32_t> masks(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            masks[static_cast<size_t>(y) * image.width + x] = isMasked(image, x, y) ? 0xFFFFFFu : 0u;
    // registeredBitmap takes the vector whole, so the colours are brought to exactly width x
    // height, padded with 0 or cut.
    image.argb.resize(masks.size());
    const HBITMAP colour = registeredBitmap(image.width, image.height, false, image.argb);
    const HBITMAP mask = colour ? registeredBitmap(image.width, image.height, true, std::move(masks)) : nullptr;
    // When the mask cannot be made, the colour bitmap already registered is deleted so that
    // neither handle escapes; `info` is written only on success.
    if (!mask) {
        DeleteObject(colour);
        return FALSE;
    }
    info->fIcon = image.isIcon ? TRUE : FALSE;
    info->xHotspot = static_cast<DWORD>(image.hotspotX);
    info->yHotspot = static_cast<DWORD>(image.hotspotY);
    info->hbmColor = colour;
    info->hbmMask = mask;
    return TRUE;
}

HICON CopyIcon(HICON icon) {
    platform::IconImage image;
    if (!platform::iconImage(icon, image)) return nullptr;
    // Images kept by setIconSizes are keyed by handle and are not carried over here.
    return platform::createIcon(image);
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT /*step*/, HBRUSH flickerFreeBrush,
                UINT flags) {
    platform::IconImage own;
    // Read only to learn the icon's own size; iconImageAt reads it again for the chosen size.
    if (!platform::iconImage(icon, own)) return FALSE;
    if (width == 0) width = (flags & DI_DEFAULTSIZE) ? kDefaultIconSize : own.width;
    if (height == 0) height = (flags & DI_DEFAULTSIZE) ? kDefaultIconSize : own.height;
    platform::IconImage image;
    if (width <= 0 || height <= 0 || !iconImageAt(icon, width, height, image)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (flickerFreeBrush) {
        const RECT area{x, y, x + width, y + height};
        // Filled whenever a brush is given, even when the flags then draw nothing; the fill's
        // result is not checked.
        FillRect(dc, &area, flickerFreeBrush);
    }
    IconDrawing how;
    how.mask = (flags & DI_MASK) != 0;
    how.image = (flags & DI_IMAGE) != 0;
    if (!how.mask && !how.image) return TRUE;
    return drawIconImage(dc, x, y, width, height, image, how);
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    // Zero sizes without DI_DEFAULTSIZE mean the icon's own size.
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}
