#pragma once
// A bitmap of either kind selected into a memory DC, filled from and read as
// pixel values (0x00RRGGBB, monochrome 0x000000 or 0xFFFFFF), so that blit
// tests can state inputs and results as plain tables.
#include <gtest/gtest.h>

#include <vector>

#include "Surface.h"

namespace guitest {

class MemoryBitmap {
public:
    // Colour unless `mono`; every pixel black at first.
    MemoryBitmap(int width, int height, bool mono = false) : width_(width), height_(height) {
        dc.CreateCompatibleDC(nullptr);
        if (mono) {
            bitmap.CreateBitmap(width, height, 1, 1, nullptr);
        } else {
            CDC screen;
            screen.Attach(GetDC(nullptr));
            bitmap.CreateCompatibleBitmap(&screen, width, height);
        }
        dc.SelectObject(&bitmap);
    }

    // Row by row, top row first.
    void fill(const std::vector<COLORREF>& colors) {
        for (size_t i = 0; i < colors.size(); ++i) {
            dc.SetPixelV(static_cast<int>(i % width_), static_cast<int>(i / width_), colors[i]);
        }
    }

    // The colours, whatever the DC's origin and clip region.
    std::vector<COLORREF> pixels() const {
        const QImage bits = image();
        std::vector<COLORREF> result;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) result.push_back(platform::gui::colorOf(bits.pixel(x, y) & 0xFFFFFF));
        }
        return result;
    }

    // The raw pixels with the fourth byte, top row first.
    QImage image() const { return platform::gui::bitmapImage(bitmap); }

    CBitmap bitmap;
    CDC dc;

private:
    int width_;
    int height_;
};

}  // namespace guitest
