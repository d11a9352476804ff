#pragma once
// A small bitmap with a DC on it, and its pixels as text: one string per row,
// one character per pixel ('.' white, '#' black, 'r' red, 'b' blue, 'g'
// green, '?' anything else), so expected pictures read as they look.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "platform_gui/gdi/CDC.h"

// Readable failure messages for the geometry types.
inline void PrintTo(const RECT& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline void PrintTo(const POINT& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace guitest {

inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kBlack = RGB(0, 0, 0);
inline constexpr COLORREF kRed = RGB(255, 0, 0);
inline constexpr COLORREF kBlue = RGB(0, 0, 255);
inline constexpr COLORREF kGreen = RGB(0, 255, 0);

class Surface {
public:
    Surface(int width, int height) : bitmap_(platform::gui::createBitmap(width, height)) {
        dc.Attach(platform::gui::createDC(bitmap_));
        const CRect all(0, 0, width, height);
        platform::gui::fillSolidRect(dc, all, kWhite);
    }
    ~Surface() {
        dc.DeleteDC();
        DeleteObject(bitmap_);
    }

    // The picture, rows joined by '\n'.
    std::string picture() const {
        const QImage image = platform::gui::bitmapImage(bitmap_);
        std::string text;
        for (int y = 0; y < image.height(); ++y) {
            if (y) text += '\n';
            const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) text += symbol(platform::gui::colorOf(row[x]));
        }
        return text;
    }

    // True when every pixel's fourth byte is still 0 (GDI leaves it so).
    bool fourthBytesClear() const {
        const QImage image = platform::gui::bitmapImage(bitmap_);
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (row[x] >> 24) return false;
            }
        }
        return true;
    }

    HBITMAP bitmap() const { return bitmap_; }

    CDC dc;

private:
    static char symbol(COLORREF c) {
        switch (c) {
        case kWhite: return '.';
        case kBlack: return '#';
        case kRed: return 'r';
        case kBlue: return 'b';
        case kGreen: return 'g';
        default: return '?';
        }
    }

    HBITMAP bitmap_;
};

// Rows joined by '\n', for writing expected pictures one row a line.
inline std::string rows(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

// The picture flipped left-right or top-bottom.
inline std::string mirrored(const std::string& picture, bool horizontally) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = picture.find('\n', start);
        lines.push_back(picture.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (horizontally) {
        for (auto& line : lines) line.assign(line.rbegin(), line.rend());
    } else {
        std::reverse(lines.begin(), lines.end());
    }
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace guitest
