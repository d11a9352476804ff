// The CDIB effects that paint pixels themselves: brightening and
// antialiased one-colour lines (Xiaolin Wu's algorithm).
#include <algorithm>
#include <cmath>
#include <utility>

#include "prettyui/DIB.h"

namespace PrettyUI {

void CDIB::Brighten(int limit, int amount) {
    const int64_t threshold = int64_t{limit} - amount;
    const size_t bytes = static_cast<size_t>(m_nWidth) * m_nHeight * 4;
    for (size_t i = 0; m_pBits && i < bytes; ++i) {
        BYTE& byte = m_pBits[i];
        byte = byte > threshold ? static_cast<BYTE>(limit) : static_cast<BYTE>(byte + static_cast<unsigned>(amount));
    }
}

void CDIB::BlendPixel(const POINT& pt, DWORD colour, double intensity) {
    BlendAt(pt.x, pt.y, colour, intensity);
}

void CDIB::BlendAt(int64_t x, int64_t y, DWORD colour, double intensity) {
    if (!m_pBits || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return;
    // Keeps every blended byte within 0..255 whatever the caller passes.
    const double f = std::isnan(intensity) ? 0.0 : std::clamp(intensity, 0.0, 1.0);
    BYTE* pixel = m_pBits + (static_cast<size_t>(m_nHeight - 1 - y) * m_nWidth + x) * 4;
    for (int c = 0; c < 3; ++c) {
        const double wanted = static_cast<BYTE>(colour >> (8 * c));
        pixel[c] = static_cast<BYTE>((1 - f) * pixel[c] + f * wanted);
    }
}

void CDIB::DrawAntialiasedLine(int x1, int y1, int x2, int y2, DWORD colour) {
    double ax = x1, ay = y1, bx = x2, by = y2;
    if (ax == bx && ay == by) return;
    // A steep line is walked along y: the coordinates swap roles.
    const bool steep = std::abs(by - ay) >= std::abs(bx - ax);
    if (steep) {
        std::swap(ax, ay);
        std::swap(bx, by);
    }
    if (ax > bx) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const double gradient = (by - ay) / (bx - ax);
    const auto frac = [](double v) { return v - std::floor(v); };
    const auto plot = [&](double walked, double other, double intensity) {
        const auto w = static_cast<int64_t>(walked), o = static_cast<int64_t>(other);
        if (steep) {
            BlendAt(o, w, colour, intensity);
        } else {
            BlendAt(w, o, colour, intensity);
        }
    };
    // Both pixels beside the line at a walked position, by its nearness.
    const auto plotPair = [&](double walked, double other, double gap) {
        plot(walked, std::floor(other), (1 - frac(other)) * gap);
        plot(walked, std::floor(other) + 1, frac(other) * gap);
    };
    const double start = std::floor(ax + 0.5);
    const double startOther = ay + gradient * (start - ax);
    plotPair(start, startOther, 1 - frac(ax + 0.5));
    const double end = std::floor(bx + 0.5);
    plotPair(end, by + gradient * (end - bx), 1 - frac(bx - 0.5));
    // Only the walked positions inside the picture can change a pixel.
    const double limit = steep ? m_nHeight : m_nWidth;
    for (double w = std::max(start + 1, 0.0); w < std::min(end, limit); ++w) {
        plotPair(w, startOther + gradient * (w - start), 1.0);
    }
}

}  // namespace PrettyUI
