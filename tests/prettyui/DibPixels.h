#pragma once
// Pixels of a CDIB as plain numbers, so that tests state pictures as tables:
// a pixel is its four bytes read as one little-endian word (blue | green << 8
// | red << 16 | fourth << 24), listed in memory order (bottom row first).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "prettyui/DIB.h"

namespace prettytest {

// Every byte of the pixel `value`.
constexpr uint32_t grey(uint8_t value) {
    return value * 0x01010101u;
}

inline uint32_t pixelAt(const PrettyUI::CDIB& dib, int column, int memoryRow) {
    uint32_t pixel;
    std::memcpy(&pixel, dib.GetBits() + (static_cast<size_t>(memoryRow) * dib.GetWidth() + column) * 4, 4);
    return pixel;
}

// Picture coordinates: y counts from the top.
inline uint32_t pictureAt(const PrettyUI::CDIB& dib, int x, int y) {
    return pixelAt(dib, x, dib.GetHeight() - 1 - y);
}

inline std::vector<uint32_t> memoryPixels(const PrettyUI::CDIB& dib) {
    std::vector<uint32_t> pixels(static_cast<size_t>(dib.GetWidth()) * dib.GetHeight());
    if (!pixels.empty()) std::memcpy(pixels.data(), dib.GetBits(), pixels.size() * 4);
    return pixels;
}

// Creates the picture at that size with these pixels.
inline void makePicture(PrettyUI::CDIB& dib, int width, int height, const std::vector<uint32_t>& pixels) {
    ASSERT_TRUE(dib.Create(width, height));
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height);
    std::memcpy(dib.GetBits(), pixels.data(), pixels.size() * 4);
}

}  // namespace prettytest
