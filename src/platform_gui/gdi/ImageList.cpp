/*
 * Keeps each image list as a shared object in the platform handle table, holding same-sized images
 * in icon form plus a table from overlay numbers to image indices. Bitmaps that are added or
 * replaced are copied into top-down pixel arrays, cut into cells of the list's width, masked by a
 * mask bitmap or a colour, and normalised by kept() before storage. Once a list is registered, its
 * images, overlays and background are read and written only under its mutex. draw copies what it
 * needs under the lock and renders after releasing it.
 */
#include "ImageList.h"

#include <array>
#include <mutex>

#include "GdiObjects.h"
#include "platform/errors/LastError.h"
#include "platform/process/Handles.h"

using platform::IconImage;
using namespace platform::gui;

namespace {

// Overlay numbers run from 1 to this value, and the table is indexed by the number directly, so
// slot 0 stays -1.
constexpr int kOverlays = 15;

// One bit per pixel, each row padded to whole bytes; a width of 17 needs 3 bytes per row.
size_t maskRowBytes(int width) {
    return (static_cast<size_t>(width) + 7) / 8;
}

class ImageListObject : public platform::HandleObject {
public:
    ImageListObject(int cx, int cy, UINT flags) : cx(cx), cy(cy), flags(flags) { overlays.fill(-1); }

    const int cx;
    const int cy;
    const UINT flags;
    std::mutex mutex;
    std::vector<IconImage> images;
    COLORREF background = CLR_NONE;
    std::array<int, kOverlays + 1> overlays;  // overlay n -> image index, -1 when unset

    // Negative indices, including the -1 that some callers use for "append" or "all", are never
    // valid here.
    bool valid(int i) const { return i >= 0 && static_cast<size_t>(i) < images.size(); }

    // The image as the list keeps it: its size, the fourth byte only in
    // 32-bit lists, no mask without ILC_MASK.
    IconImage kept(IconImage image) const {
        if (image.width != cx || image.height != cy) image = scaledIconImage(image, cx, cy);
        image.isIcon = true;
        image.hotspotX = image.hotspotY = 0;
        // Masking with 0xFE drops the ILC_MASK bit, so a 32-bit list with a mask (0x21) still
        // keeps the fourth byte.
        if ((flags & 0xFE) != ILC_COLOR32)
            for (uint32_t& pixel : image.argb) pixel &= 0xFFFFFF;
        if (!(flags & ILC_MASK)) std::fill(image.mask.begin(), image.mask.end(), 0);
        return image;
    }
};

// Callers treat a null result as an invalid list handle.
std::shared_ptr<ImageListObject> listObject(HIMAGELIST list) {
    return platform::handleObjectAs<ImageListObject>(reinterpret_cast<HANDLE>(list));
}

// The pixels of a bitmap, top row first, as 0xXXRRGGBB (monochrome: black
// or white); empty for a handle that is no live bitmap.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> values;
};

// The rows are copied under the GDI mutex, so callers can then work on their own copy without
// holding that lock.
Pixels pixelsOf(HBITMAP handle) {
    Pixels pixels;
    const auto bitmap = gdiObject<BitmapObject>(handle);
    if (!bitmap || bitmap->deleted) return pixels;
    std::lock_guard lock(gdiMutex());
    pixels.width = bitmap->width;
    pixels.height = bitmap->height;
    pixels.values.reserve(static_cast<size_t>(pixels.width) * pixels.height);
    for (int y = 0; y < pixels.height; ++y)
        pixels.values.insert(pixels.values.end(), bitmap->row(y), bitmap->row(y) + pixels.width);
    return pixels;
}

// Cell `cell` of the strip: masked where `isMasked` says so (colours kept),
// or, with a mask colour, where the pixel has that colour (made black).
IconImage cellOf(const Pixels& image, const Pixels* mask, std::optional<COLORREF> maskColour, int cell, int cx,
                 int cy) {
    // Cell `cell` starts at column cell * cx of the strip; with cx 16, pixel x 3 of cell 2 reads
    // column 35.
    IconImage out;
    out.width = cx;
    out.height = cy;
    out.argb.assign(static_cast<size_t>(cx) * cy, 0);
    out.mask.assign(maskRowBytes(cx) * cy, 0);
    for (int y = 0; y < cy; ++y) {
        for (int x = 0; x < cx; ++x) {
            const int sx = cell * cx + x;
            // Rows below the bitmap's height stay black and masked, so a short strip leaves the
            // bottom of each image transparent.
            bool masked = y >= image.height;
            uint32_t colour = 0;
            if (!masked) {
                colour = image.values[static_cast<size_t>(y) * image.width + sx];
                // A mask colour takes precedence over the mask bitmap; only the low 24 bits of the
                // pixel are compared.
                if (maskColour) {
                    masked = (colour & 0xFFFFFF) == pixelOf(*maskColour);
                    if (masked) colour = 0;
                } else if (mask && !mask->values.empty()) {
                    // Mask pixels beyond the mask bitmap's own size count as unmasked.
                    masked = y < mask->height && sx < mask->width &&
                             monoPixel(colorOf(mask->values[static_cast<size_t>(y) * mask->width + sx]));
                }
            }
            out.argb[static_cast<size_t>(y) * cx + x] = colour;
            // Mask bits run from the most significant bit; x 10 sets bit 0x20 of byte 1 in its
            // row.
            if (masked) out.mask[y * maskRowBytes(cx) + x / 8] |= 0x80 >> (x % 8);
        }
    }
    return out;
}

// Appends every whole cell of the strip and returns the index of the first one. A strip 50 wide in
// a 16-wide list gives 3 images, and its last 2 columns are dropped.
int addCells(HIMAGELIST list, HBITMAP image, HBITMAP mask, std::optional<COLORREF> maskColour) {
    const auto object = listObject(list);
    if (!object) return -1;
    const Pixels pixels = pixelsOf(image);
    const Pixels maskPixels = mask ? pixelsOf(mask) : Pixels();
    const int cells = pixels.width / object->cx;
    // An image that is unreadable or narrower than one cell gives zero cells; a mask handle that
    // is not a live bitmap also fails.
    if (cells == 0 || (mask && maskPixels.values.empty())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::lock_guard lock(object->mutex);
    // The first index is read under the same lock as the appends, so the new images have
    // consecutive indices even when other threads add images.
    const int first = static_cast<int>(object->images.size());
    for (int cell = 0; cell < cells; ++cell)
        object->images.push_back(object->kept(cellOf(pixels, &maskPixels, maskColour, cell, object->cx, object->cy)));
    return first;
}

// Copies the image and any overlay under the lock, then draws without holding it. The overlay is
// drawn with no background fill.
BOOL draw(HIMAGELIST list, int i, HDC dc, int x, int y, int dx, int dy, COLORREF background, UINT style) {
    const auto object = listObject(list);
    if (!object) return FALSE;
    IconImage image, overlay;
    std::optional<COLORREF> fill;
    bool withOverlay = false;
    {
        std::lock_guard lock(object->mutex);
        if (!object->valid(i)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        image = object->images[static_cast<size_t>(i)];
        const COLORREF chosen = background == CLR_DEFAULT ? object->background : background;
        // The background is filled only for ILD_NORMAL draws of lists with ILC_MASK; the top byte
        // of the colour is dropped.
        if (!(style & ILD_TRANSPARENT) && chosen != CLR_NONE && (object->flags & ILC_MASK)) fill = chosen & 0xFFFFFF;
        // Bits 8 to 11 of the style give the overlay number; INDEXTOOVERLAYMASK(3) is 0x300, which
        // gives 3.
        const UINT n = (style & ILD_OVERLAYMASK) >> 8;
        if (n >= 1 && object->valid(object->overlays[n])) {
            overlay = object->images[static_cast<size_t>(object->overlays[n])];
            withOverlay = true;
        }
    }
    // A positive dx crops to at most the image width; dx 10 on a 16-wide image draws 10 columns,
    // and 0 or less draws all of them.
    const int width = dx > 0 ? std::min(dx, image.width) : image.width;
    const int height = dy > 0 ? std::min(dy, image.height) : image.height;
    // Copies the top-left width x height and rebuilds the mask at the narrower row stride; the
    // whole image is returned as it is when nothing is cut.
    const auto part = [&](const IconImage& whole) {
        if (width == whole.width && height == whole.height) return whole;
        IconImage cut;
        cut.width = width;
        cut.height = height;
        cut.mask.assign(maskRowBytes(width) * height, 0);
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                cut.argb.push_back(whole.argb[static_cast<size_t>(row) * whole.width + column]);
                if (isMasked(whole, column, row))
                    cut.mask[row * maskRowBytes(width) + column / 8] |= 0x80 >> (column % 8);
            }
        }
        return cut;
    };
    IconDrawing how;
    how.background = fill;
    // If the image itself fails to draw, the overlay is not drawn.
    if (!drawIconImage(dc, x, y, width, height, part(image), how)) return FALSE;
    return withOverlay ? drawIconImage(dc, x, y, width, height, part(overlay)) : TRUE;
}

}  // namespace

namespace platform::gui {

bool imageListImage(HIMAGELIST list, int i, IconImage& image) {
    const auto object = listObject(list);
    if (!object) return false;
    std::lock_guard lock(object->mutex);
    if (!object->valid(i)) return false;
    image = object->images[static_cast<size_t>(i)];
    return true;
}

}  // namespace platform::gui

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
    if (cx <= 0 || cy <= 0 || cx > kMaxBitmapSide || cy > kMaxBitmapSide || initial < 0 || grow < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<ImageListObject>(cx, cy, flags);
    // The reservation is capped, so a large `initial` cannot reserve a huge block up front; `grow`
    // is only validated.
    object->images.reserve(static_cast<size_t>(std::min(initial, 1024)));
    return reinterpret_cast<HIMAGELIST>(platform::registerHandle(std::move(object)));
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    return platform::unregisterHandle<ImageListObject>(reinterpret_cast<HANDLE>(list));
}

int ImageList_GetImageCount(HIMAGELIST list) {
    const auto object = listObject(list);
    if (!object) return 0;
    std::lock_guard lock(object->mutex);
    return static_cast<int>(object->images.size());
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    const auto object = listObject(list);
    // cx and cy are const, so they are read without the lock.
    if (!object || !cx || !cy) return FALSE;
    *cx = object->cx;
    *cy = object->cy;
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    return addCells(list, image, mask, {});
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
    return addCells(list, image, nullptr, mask & 0xFFFFFF);
}

int ImageList_ReplaceIcon(HIMAGELIST list, int i, HICON icon) {
    const auto object = listObject(list);
    if (!object) return -1;
    IconImage image;
    // The icon is fetched at the list's size before the lock is taken; a failure returns -1
    // without setting an error here.
    if (!iconImageAt(icon, object->cx, object->cy, image)) return -1;
    std::lock_guard lock(object->mutex);
    // -1 appends and returns the new image's index.
    if (i == -1) {
        object->images.push_back(object->kept(std::move(image)));
        return static_cast<int>(object->images.size()) - 1;
    }
    if (!object->valid(i)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    object->images[static_cast<size_t>(i)] = object->kept(std::move(image));
    return i;
}

BOOL ImageList_Replace(HIMAGELIST list, int i, HBITMAP image, HBITMAP mask) {
    const auto object = listObject(list);
    if (!object) return FALSE;
    const Pixels pixels = pixelsOf(image);
    const Pixels maskPixels = mask ? pixelsOf(mask) : Pixels();
    // The bitmap must be at least one cell wide; only its first cell is used, and no mask colour
    // applies.
    if (pixels.width < object->cx || (mask && maskPixels.values.empty())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(object->mutex);
    if (!object->valid(i)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    object->images[static_cast<size_t>(i)] = object->kept(cellOf(pixels, &maskPixels, {}, 0, object->cx, object->cy));
    return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST list, int i) {
    const auto object = listObject(list);
    if (!object) return FALSE;
    std::lock_guard lock(object->mutex);
    // -1 empties the list and forgets every overlay.
    if (i == -1) {
        object->images.clear();
        object->overlays.fill(-1);
        return TRUE;
    }
    if (!object->valid(i)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    object->images.erase(object->images.begin() + i);
    // Overlays keep naming the same images. With overlays set to images 2 and 5, removing image 2
    // unsets the first and moves the second to 4.
    for (int& overlay : object->overlays) {
        if (overlay == i)
            overlay = -1;
        else if (overlay > i)
            --overlay;
    }
    return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
    const auto object = listObject(list);
    if (!object) return CLR_NONE;
    std::lock_guard lock(object->mutex);
    // Returns the previous colour; the new one is stored without checks.
    return std::exchange(object->background, color);
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
    const auto object = listObject(list);
    if (!object) return CLR_NONE;
    std::lock_guard lock(object->mutex);
    return object->background;
}

BOOL ImageList_SetOverlayImage(HIMAGELIST list, int image, int overlay) {
    const auto object = listObject(list);
    if (!object) return FALSE;
    std::lock_guard lock(object->mutex);
    // A later call for the same overlay number overwrites it, and one image may serve as several
    // overlays.
    if (overlay < 1 || overlay > kOverlays || !object->valid(image)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    object->overlays[static_cast<size_t>(overlay)] = image;
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int i, HDC dc, int x, int y, UINT style) {
    // A size of 0 draws the whole image, and CLR_DEFAULT selects the list's background colour.
    return draw(list, i, dc, x, y, 0, 0, CLR_DEFAULT, style);
}

BOOL ImageList_DrawEx(HIMAGELIST list, int i, HDC dc, int x, int y, int dx, int dy, COLORREF background,
                      COLORREF /*foreground*/, UINT style) {
    return draw(list, i, dc, x, y, dx, dy, background, style);
}

// `flags` is ignored; the icon is made from a copy of the stored image.
HICON ImageList_GetIcon(HIMAGELIST list, int i, UINT /*flags*/) {
    IconImage image;
    if (!imageListImage(list, i, image)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return platform::createIcon(image);
}

// Any list already held is destroyed first, so calling Create again does not leave the earlier
// handle registered.
BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
    DeleteImageList();
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr;
}

BOOL CImageList::DeleteImageList() {
    if (!m_hImageList) return FALSE;
    // The member is cleared before destroying, so a second call returns FALSE instead of
    // destroying the handle again.
    return ImageList_Destroy(std::exchange(m_hImageList, nullptr));
}
