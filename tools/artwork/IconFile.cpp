/*
 * Serialises square images into the bytes of an icon file. iconFileBytes writes a 6-byte header
 * and one 16-byte entry per image, then appends the bodies from imageBody in the same order. Each
 * entry's offset is the directory size plus the sizes of all bodies before it. A body is a
 * BITMAPINFOHEADER, then 32-bit pixels, then a 1-bit mask, both bottom row first.
 */
#include "IconFile.h"

#include <QtEndian>

namespace artwork {
namespace {

void put16(QByteArray& bytes, quint16 value) {
    const quint16 little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), 2);
}

void put32(QByteArray& bytes, quint32 value) {
    const quint32 little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), 4);
}

// The image's BITMAPINFOHEADER (height doubled for the mask), its colour
// rows and its mask rows, both bottom row first.
QByteArray imageBody(const QImage& image) {
    const int size = image.width();
    // Mask rows are padded to whole 32-bit words, which gives 4 bytes for both 16 and 32 pixels.
    const int maskRow = (size + 31) / 32 * 4;
    QByteArray colours, mask;
    for (int y = size - 1; y >= 0; --y) {
        QByteArray bits(maskRow, '\0');
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = image.pixel(x, y);
            const bool masked = qAlpha(pixel) == 0;
            // A QRgb written little-endian gives the bytes B, G, R, A. Transparent pixels are
            // zeroed and their bit is set in the mask, with the highest bit first.
            put32(colours, masked ? 0u : pixel);
            if (masked) bits[x / 8] = static_cast<char>(bits[x / 8] | (0x80 >> (x % 8)));
        }
        mask += bits;
    }
    QByteArray body;
    put32(body, 40);
    put32(body, static_cast<quint32>(size));
    put32(body, static_cast<quint32>(2 * size));
    put16(body, 1);
    put16(body, 32);
    put32(body, 0);
    put32(body, static_cast<quint32>(colours.size() + mask.size()));
    for (int i = 0; i < 4; ++i) put32(body, 0);
    return body + colours + mask;
}

}  // namespace

QByteArray iconFileBytes(const std::vector<QImage>& images) {
    QByteArray header, bodies;
    put16(header, 0);
    put16(header, 1);
    put16(header, static_cast<quint16>(images.size()));
    // The first body follows the directory, e.g. at 6 + 32 = 38 for two images.
    quint32 offset = static_cast<quint32>(6 + 16 * images.size());
    for (const QImage& image : images) {
        const QByteArray body = imageBody(image);
        // A width or height of 256 is stored as 0.
        header.append(static_cast<char>(image.width() % 256));
        header.append(static_cast<char>(image.height() % 256));
        header.append('\0');
        header.append('\0');
        put16(header, 1);
        put16(header, 32);
        put32(header, static_cast<quint32>(body.size()));
        put32(header, offset);
        bodies += body;
        offset += static_cast<quint32>(body.size());
    }
    return header + bodies;
}

}  // namespace artwork
