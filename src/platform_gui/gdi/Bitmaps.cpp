/*
 * Creates GDI bitmaps and moves their bits in and out of BitmapObjects, which hold one 32-bit word
 * per pixel; the byte path writes monochrome pixels as 0 or 0xFFFFFF. transferDeviceBits serves
 * both directions of the device-dependent byte layout: it reads out when given mutable bytes and
 * writes in when given const ones. GetDIBits and SetDIBits share the checks in dibTransfer and the
 * row order from rowOfScanLine. Registered bitmaps' pixels are read and written under gdiMutex(),
 * and new bitmaps come from makeBitmap and get a handle from registerGdiObject.
 */
#include "Bitmaps.h"

#include <cstring>
#include <type_traits>

#include "DcObject.h"

using namespace platform::gui;

namespace {

size_t byteCount(const BitmapObject& bitmap) {
    return static_cast<size_t>(bitmapWidthBytes(bitmap)) * static_cast<size_t>(bitmap.height);
}

// Copies device-dependent bits between the bitmap and `bytes` (at most
// `count` of them, whole rows or a part of the last); returns the bytes done.
// Reading expects `bytes` cleared.
template <class Bytes>
size_t transferDeviceBits(BitmapObject& bitmap, Bytes* bytes, size_t count) {
    // A const Bytes means bytes go into the bitmap; a mutable one means they come out of it.
    constexpr bool kRead = !std::is_const_v<Bytes>;
    const size_t stride = static_cast<size_t>(bitmapWidthBytes(bitmap));
    // Never goes past the bitmap's own byte count, whatever the caller asks for.
    count = std::min(count, byteCount(bitmap));
    for (size_t offset = 0; offset < count; ++offset) {
        uint32_t* row = bitmap.row(static_cast<int>(offset / stride));
        const size_t column = offset % stride;
        if (bitmap.mono) {
            // Each byte covers 8 pixels starting at column * 8; bits past the width are padding
            // and are skipped, so on reading they stay 0 as cleared.
            for (size_t bit = 0, x = column * 8; bit < 8 && x < static_cast<size_t>(bitmap.width); ++bit, ++x) {
                const BYTE mask = static_cast<BYTE>(0x80 >> bit);
                if constexpr (kRead) {
                    // Any nonzero pixel reads as a 1 (white) bit.
                    if (row[x]) bytes[offset] |= mask;
                } else {
                    row[x] = (bytes[offset] & mask) ? 0xFFFFFFu : 0u;
                }
            }
            continue;
        }
        // Four bytes per pixel, lowest byte first: column 6 is pixel 1, shift 16.
        const size_t x = column / 4;
        const int shift = static_cast<int>(column % 4) * 8;
        if constexpr (kRead) {
            bytes[offset] = static_cast<BYTE>(row[x] >> shift);
        } else {
            // Only the one byte is replaced, so a count ending inside a pixel leaves that pixel's
            // other bytes as they were.
            row[x] = (row[x] & ~(0xFFu << shift)) | (static_cast<uint32_t>(bytes[offset]) << shift);
        }
    }
    return count;
}

// Validates a 32-bit BI_RGB header; the absolute height in `height`.
bool validDibHeader(const BITMAPINFO* info, int64_t& height) {
    if (!info) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Negated in 64 bits so that the most negative biHeight does not overflow.
    height = h.biHeight < 0 ? -int64_t{h.biHeight} : int64_t{h.biHeight};
    return h.biSize >= sizeof(BITMAPINFOHEADER) && h.biPlanes == 1 && h.biBitCount == 32 &&
           h.biCompression == BI_RGB && h.biWidth > 0 && height > 0;
}

// The bitmap row of DIB scan line `line` (scan line 0 lies first in memory:
// the bottom row of a bottom-up DIB).
int rowOfScanLine(const BitmapObject& bitmap, const BITMAPINFO& info, int64_t line) {
    return static_cast<int>(info.bmiHeader.biHeight < 0 ? line : bitmap.height - 1 - line);
}

// Checks what GetDIBits and SetDIBits share; the scan lines to copy in
// `first` and `count`, or false with the last error set.
bool dibTransfer(HDC dc, const BitmapObject* bitmap, UINT start, UINT lines, const BITMAPINFO* info, UINT usage,
                 int64_t& count) {
    int64_t height = 0;
    if (!dcObject(dc) || !bitmap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (usage != DIB_RGB_COLORS || !validDibHeader(info, height) || info->bmiHeader.biWidth != bitmap->width ||
        height != bitmap->height) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    count = std::max<int64_t>(0, std::min<int64_t>(lines, int64_t{bitmap->height} - start));
    return true;
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32) || width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // No new object is made; the stock bitmap's handle is returned.
    if (width == 0 || height == 0) return defaultBitmap();
    auto bitmap = makeBitmap(width, height, bitsPerPixel == 1);
    if (!bitmap) return nullptr;
    if (bits) {
        // The bits go in before registerGdiObject gives the bitmap a handle.
        transferDeviceBits(*bitmap, static_cast<const BYTE*>(bits), byteCount(*bitmap));
    }
    return static_cast<HBITMAP>(registerGdiObject(std::move(bitmap)));
}

HBITMAP CreateBitmapIndirect(const BITMAP* bitmap) {
    if (!bitmap || bitmap->bmType != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // bmWidthBytes is not read; the bits are taken in the layout CreateBitmap uses.
    return CreateBitmap(bitmap->bmWidth, bitmap->bmHeight, bitmap->bmPlanes, bitmap->bmBitsPixel, bitmap->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    const auto object = dcObject(dc);
    if (!object) return nullptr;
    if (width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (width == 0 || height == 0) return defaultBitmap();
    bool mono = false;
    {
        std::lock_guard lock(gdiMutex());
        // Only a memory DC whose selected bitmap is monochrome gives monochrome; every other DC
        // gives colour.
        mono = object->kind == DcObject::Memory && object->state.bitmap.object->mono;
    }
    auto bitmap = makeBitmap(width, height, mono);
    return bitmap ? static_cast<HBITMAP>(registerGdiObject(std::move(bitmap))) : nullptr;
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
    // Cleared first, so every failure leaves *bits null.
    if (bits) *bits = nullptr;
    // A null DC is accepted, but a non-null one must be a DC.
    if (dc && !dcObject(dc)) return nullptr;
    int64_t height = 0;
    if (usage != DIB_RGB_COLORS || section || offset != 0 || !validDibHeader(info, height) ||
        height > kMaxBitmapSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = makeBitmap(info->bmiHeader.biWidth, static_cast<int>(height), false, info->bmiHeader.biHeight > 0);
    if (!bitmap) return nullptr;
    // Points into the bitmap object's own pixel storage.
    if (bits) *bits = bitmap->pixels.data();
    return static_cast<HBITMAP>(registerGdiObject(std::move(bitmap)));
}

LONG GetBitmapBits(HBITMAP handle, LONG count, void* bits) {
    const auto bitmap = gdiObject<BitmapObject>(handle);
    if (!bitmap) return 0;
    std::lock_guard lock(gdiMutex());
    // Null bits make this a size query.
    if (!bits) return static_cast<LONG>(byteCount(*bitmap));
    if (count <= 0) return 0;
    auto* bytes = static_cast<BYTE*>(bits);
    // Cleared up to what will be written, since monochrome reading only ORs bits in.
    std::memset(bytes, 0, std::min(static_cast<size_t>(count), byteCount(*bitmap)));
    return static_cast<LONG>(transferDeviceBits(*bitmap, bytes, static_cast<size_t>(count)));
}

LONG SetBitmapBits(HBITMAP handle, DWORD count, const void* bits) {
    const auto bitmap = gdiObject<BitmapObject>(handle);
    if (!bitmap || !bits) return 0;
    std::lock_guard lock(gdiMutex());
    return static_cast<LONG>(transferDeviceBits(*bitmap, static_cast<const BYTE*>(bits), count));
}

int GetDIBits(HDC dc, HBITMAP handle, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
    const auto bitmap = gdiObject<BitmapObject>(handle);
    if (!bits && info && bitmap && dcObject(dc)) {
        // Only the header is asked for.
        BITMAPINFOHEADER& h = info->bmiHeader;
        // A bit count of 0 asks for the bitmap's own format, 1 or 32 bits, with biSizeImage set to
        // its device-dependent byte count.
        if (h.biBitCount == 0) {
            h.biWidth = bitmap->width;
            h.biHeight = bitmap->height;
            h.biPlanes = 1;
            h.biBitCount = bitmap->mono ? 1 : 32;
            h.biCompression = BI_RGB;
            h.biSizeImage = static_cast<DWORD>(byteCount(*bitmap));
            return bitmap->height;
        }
        int64_t height = 0;
        if (!validDibHeader(info, height)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Otherwise the header must describe 32-bit BI_RGB, and biSizeImage is the bitmap's width
        // times its height at 4 bytes a pixel.
        h.biSizeImage = static_cast<DWORD>(int64_t{bitmap->width} * 4 * bitmap->height);
        return bitmap->height;
    }
    int64_t count = 0;
    if (!dibTransfer(dc, bitmap.get(), start, lines, info, usage, count)) return 0;
    if (!bits) return 0;
    std::lock_guard lock(gdiMutex());
    auto* out = static_cast<uint32_t*>(bits);
    for (int64_t line = 0; line < count; ++line) {
        const uint32_t* row = bitmap->row(rowOfScanLine(*bitmap, *info, start + line));
        // Each output line is width pixels long, so scan line n starts n * width words into bits.
        std::memcpy(out + line * bitmap->width, row, static_cast<size_t>(bitmap->width) * 4);
    }
    return static_cast<int>(count);
}

int SetDIBits(HDC dc, HBITMAP handle, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage) {
    const auto bitmap = gdiObject<BitmapObject>(handle);
    int64_t count = 0;
    if (!dibTransfer(dc, bitmap.get(), start, lines, info, usage, count)) return 0;
    if (!bits) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(gdiMutex());
    const auto* in = static_cast<const uint32_t*>(bits);
    for (int64_t line = 0; line < count; ++line) {
        uint32_t* row = bitmap->row(rowOfScanLine(*bitmap, *info, start + line));
        const uint32_t* source = in + line * bitmap->width;
        for (int x = 0; x < bitmap->width; ++x) {
            // For a monochrome target, colorOf then monoPixel pick black or white; a colour bitmap
            // takes the word as given.
            row[x] = bitmap->mono ? monoPixel(colorOf(source[x])) : source[x];
        }
    }
    return static_cast<int>(count);
}
