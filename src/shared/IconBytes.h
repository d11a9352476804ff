#pragma once
// Icons kept as bytes (the ".i" format of the icon cache, stored inside
// backups): the colour bitmap record, then the mask bitmap record, nothing
// between or around them. Each record is a 24-byte little-endian header
// (type, width, height, bytes per row, planes, bits per pixel, a pointer
// field written as 0 and never used) and bytes-per-row x height pixel
// bytes, rows from the top. A colour record holds 32-bit pixels (blue,
// green, red, alpha); a monochrome record (1 bit per pixel) holds rows
// padded to a multiple of 2 bytes, most significant bit first, a set bit
// transparent.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/text/WinTypes.h"

// One bitmap record as read back.
struct StoredBitmap {
    int32_t type = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t widthBytes = 0;
    uint16_t planes = 0;
    uint16_t bitsPixel = 0;
    uint32_t bitsPointer = 0;
    std::vector<BYTE> bits;

    bool isEmpty() const { return width == 0 || height == 0; }
};

// Appends the icon's two records; an icon handle that is not an icon
// appends nothing.
void SplitIconToBitmaps(HICON icon, std::vector<BYTE>* out);
// A new icon (owned by the caller) from the records at offset 0; null when
// they do not describe an icon.
void CreateIconFromBitmaps(const std::vector<BYTE>& bytes, HICON* out);
// Replaces `bitmap` by the record at `offset` and returns the offset after
// it. Returns 0 and leaves the bitmap empty when the record's header or bits
// do not lie wholly inside the bytes or do not describe a bitmap of 1 or 32
// bits per pixel.
size_t ReadBitmapBytes(StoredBitmap& bitmap, const std::vector<BYTE>& bytes, size_t offset);
