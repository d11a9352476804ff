/*
 * Stores an icon as two bitmap records, colour then mask, and rebuilds an icon from them.
 * SplitIconToBitmaps takes pixels and mask from the platform icon provider and appends a header
 * and rows for each record. ReadBitmapBytes parses one bounds-checked record and returns where the
 * next one starts. CreateIconFromBitmaps chains two such reads from offset 0, then hands the
 * pixels and an unpadded mask to platform::createIcon.
 */
#include "IconBytes.h"

#include "platform/shell/IconProvider.h"

namespace {

// The header holds type, width, height and bytes per row (4 bytes each), then planes and bits per
// pixel (2 each), then the pointer field (4): 24 bytes in all.
constexpr size_t kHeaderSize = 24;

void put32(std::vector<BYTE>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

void put16(std::vector<BYTE>& out, uint16_t value) {
    out.push_back(static_cast<BYTE>(value));
    out.push_back(static_cast<BYTE>(value >> 8));
}

uint32_t get32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

uint16_t get16(const BYTE* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void putHeader(std::vector<BYTE>& out, int32_t width, int32_t height, int32_t widthBytes, uint16_t bitsPixel) {
    put32(out, 0);
    put32(out, static_cast<uint32_t>(width));
    put32(out, static_cast<uint32_t>(height));
    put32(out, static_cast<uint32_t>(widthBytes));
    put16(out, 1);
    put16(out, bitsPixel);
    put32(out, 0);
}

// Mask rows are padded to a multiple of 2 bytes: width 17 needs 3 bytes of bits and takes 4, while
// width 16 takes 2.
int32_t maskRowBytes(int32_t width) { return (width + 15) / 16 * 2; }

bool maskBit(const StoredBitmap& bitmap, int x, int y) {
    // Bit x of row y, most significant bit first: x = 9 is byte 1, mask 0x40.
    return bitmap.bits[static_cast<size_t>(y) * bitmap.widthBytes + x / 8] & (0x80 >> (x % 8));
}

}  // namespace

void SplitIconToBitmaps(HICON icon, std::vector<BYTE>* out) {
    platform::IconImage image;
    // Nothing is appended unless the provider gives a positive size and at least enough pixels and
    // mask bytes, so no record is written partly.
    if (!platform::iconImage(icon, image) || image.width <= 0 || image.height <= 0) return;
    const size_t pixels = static_cast<size_t>(image.width) * image.height;
    // The provider's mask rows are packed only to whole bytes; they are repadded to maskRowBytes
    // below.
    const size_t sourceRow = (static_cast<size_t>(image.width) + 7) / 8;
    if (image.argb.size() < pixels || image.mask.size() < sourceRow * image.height) return;

    putHeader(*out, image.width, image.height, image.width * 4, 32);
    for (size_t i = 0; i < pixels; ++i) put32(*out, image.argb[i]);

    const int32_t rowBytes = maskRowBytes(image.width);
    putHeader(*out, image.width, image.height, rowBytes, 1);
    for (int y = 0; y < image.height; ++y) {
        const auto row = image.mask.begin() + static_cast<std::ptrdiff_t>(sourceRow * y);
        out->insert(out->end(), row, row + static_cast<std::ptrdiff_t>(sourceRow));
        // Pads each row with zero bytes: width 17 copies 3 bytes and adds 1.
        out->insert(out->end(), rowBytes - sourceRow, 0);
    }
}

size_t ReadBitmapBytes(StoredBitmap& bitmap, const std::vector<BYTE>& bytes, size_t offset) {
    bitmap = StoredBitmap();
    // The offset is compared with size minus header, not offset plus header with size, so the test
    // cannot overflow.
    if (bytes.size() < kHeaderSize || offset > bytes.size() - kHeaderSize) return 0;
    const BYTE* header = bytes.data() + offset;
    StoredBitmap read;
    read.type = static_cast<int32_t>(get32(header));
    read.width = static_cast<int32_t>(get32(header + 4));
    read.height = static_cast<int32_t>(get32(header + 8));
    read.widthBytes = static_cast<int32_t>(get32(header + 12));
    read.planes = get16(header + 16);
    read.bitsPixel = get16(header + 18);
    read.bitsPointer = get32(header + 20);
    if (read.width <= 0 || read.height <= 0 || read.widthBytes <= 0) return 0;
    const uint64_t minimumRow = read.bitsPixel == 1    ? (uint64_t(read.width) + 7) / 8
                                : read.bitsPixel == 32 ? uint64_t(read.width) * 4
                                                       : 0;
    // Bytes per row may exceed the minimum but not fall short of it; any bit depth other than 1 or
    // 32 is refused.
    if (minimumRow == 0 || uint64_t(read.widthBytes) < minimumRow) return 0;
    const uint64_t length = uint64_t(read.widthBytes) * uint64_t(read.height);
    // The length is 64-bit, so bytes per row times height cannot wrap before it is checked against
    // what remains after the header.
    if (length > bytes.size() - offset - kHeaderSize) return 0;
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(offset + kHeaderSize);
    read.bits.assign(begin, begin + static_cast<std::ptrdiff_t>(length));
    bitmap = std::move(read);
    return offset + kHeaderSize + static_cast<size_t>(length);
}

void CreateIconFromBitmaps(const std::vector<BYTE>& bytes, HICON* out) {
    *out = nullptr;
    StoredBitmap colour, mask;
    const size_t next = ReadBitmapBytes(colour, bytes, 0);
    if (next == 0 || ReadBitmapBytes(mask, bytes, next) == 0) return;
    // The mask must be 1 bit per pixel and the same size as the colour record; the colour record
    // may be 1 or 32 bits.
    if (mask.bitsPixel != 1 || colour.width != mask.width || colour.height != mask.height) return;

    // Made as the stored program always made them: not flagged as an icon,
    // hot spot at the corner.
    platform::IconImage image;
    image.isIcon = false;
    image.width = colour.width;
    image.height = colour.height;
    image.argb.reserve(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (colour.bitsPixel == 32) {
                image.argb.push_back(get32(&colour.bits[static_cast<size_t>(y) * colour.widthBytes + 4 * x]));
            } else {
                // A monochrome colour bitmap: set bits white, clear ones black.
                image.argb.push_back(maskBit(colour, x, y) ? 0xFFFFFFFFu : 0xFF000000u);
            }
        }
    }
    // Rows handed to createIcon are packed to whole bytes, dropping the record's padding: width 17
    // keeps 3 of its 4 bytes.
    const size_t rowBytes = (static_cast<size_t>(image.width) + 7) / 8;
    for (int y = 0; y < image.height; ++y) {
        const auto row = mask.bits.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * mask.widthBytes);
        image.mask.insert(image.mask.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
    }
    *out = platform::createIcon(image);
}
