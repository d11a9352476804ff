#include "Blits.h"

#include <optional>

#include "DcObject.h"

using namespace platform::gui;

namespace {

BYTE truthTable(DWORD rop) { return static_cast<BYTE>(rop >> 16); }

// Whether the result depends on the source (bits 2 and 3 of each group of
// four differ from bits 0 and 1).
bool usesSource(DWORD rop) {
    const BYTE table = truthTable(rop);
    return (((table >> 2) ^ table) & 0x33) != 0;
}

// The result of a ternary raster operation on each bit: bit i of the truth
// table gives the result for pattern (i & 4), source (i & 2) and destination
// (i & 1).
uint32_t applyRop(BYTE table, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t result = 0;
    for (int i = 0; i < 8; ++i) {
        if ((table >> i) & 1) result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return result & 0xFFFFFF;
}

struct Transfer {
    int64_t x, y, width, height;                          // destination, logical
    int64_t sourceX, sourceY, sourceWidth, sourceHeight;  // source, logical
    DWORD rop = SRCCOPY;
    std::optional<COLORREF> key;
};

// A DC with pixels of the program's that are still alive: a memory DC's
// bitmap or a window DC's picture.
bool holdsBitmap(const DcObject& dc) {
    const BitmapObject& bitmap = *dc.state.bitmap.object;
    // A window DC holds its window's picture.
    return (dc.kind == DcObject::Memory || dc.kind == DcObject::Window) && !bitmap.stock && !bitmap.deleted;
}

// The source pixel index nearest to the centre of destination pixel i of
// `size`, for a source of `sourceSize` starting at `sourceStart`.
int64_t nearest(int64_t i, int64_t size, int64_t sourceStart, int64_t sourceSize) {
    return sourceStart + static_cast<int64_t>((static_cast<__int128>(2 * i + 1) * sourceSize) / (2 * size));
}

// The source's rows in memory as they are now; a copy when source and
// destination are one bitmap, so that overlapping areas read the old pixels.
class SourcePixels {
public:
    SourcePixels(const BitmapObject& bitmap, bool copy) : bitmap_(bitmap) {
        if (copy) copy_ = bitmap.pixels;
    }
    uint32_t at(int64_t x, int64_t y) const {
        const size_t row = static_cast<size_t>(bitmap_.bottomUp ? bitmap_.height - 1 - y : y);
        const uint32_t* base = copy_ ? copy_->data() : bitmap_.pixels.data();
        return base[row * bitmap_.width + static_cast<size_t>(x)];
    }

private:
    const BitmapObject& bitmap_;
    std::optional<std::vector<uint32_t>> copy_;
};

BOOL transfer(HDC destination, HDC source, const Transfer& t) {
    const bool withSource = t.key || usesSource(t.rop);
    if (t.width < 0 || t.height < 0 || t.sourceWidth < 0 || t.sourceHeight < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto target = dcObject(destination);
    const auto from = withSource ? dcObject(source) : nullptr;
    if (!target || (withSource && !from)) return FALSE;
    std::lock_guard lock(gdiMutex());
    if ((target->kind != DcObject::Screen && !holdsBitmap(*target)) || (withSource && !holdsBitmap(*from))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (target->kind == DcObject::Screen || t.width == 0 || t.height == 0) return TRUE;
    if (withSource && (t.sourceWidth == 0 || t.sourceHeight == 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    DcState& d = target->state;
    Canvas canvas(d);
    BitmapObject& out = canvas.bitmap();
    const raster::Point origin = device(d, t.x, t.y);
    raster::Box box{std::max(origin.x, canvas.box.left), std::max(origin.y, canvas.box.top),
                    std::min(origin.x + t.width, canvas.box.right), std::min(origin.y + t.height, canvas.box.bottom)};
    if (box.empty()) return TRUE;

    const BrushObject& brush = *d.brush.object;
    const uint32_t pattern = brush.drawsNothing() ? 0u : out.pixelFor(brush.color);
    const BYTE table = truthTable(t.rop);
    if (!withSource) {
        canvas.spans(box, [&](int64_t y, int64_t x0, int64_t x1) {
            uint32_t* row = out.row(static_cast<int>(y));
            for (int64_t x = x0; x < x1; ++x) row[x] = applyRop(table, pattern, 0, row[x] & 0xFFFFFF);
        });
        return TRUE;
    }

    const DcState& s = from->state;
    const BitmapObject& in = *s.bitmap.object;
    const SourcePixels pixels(in, &in == &out);
    const raster::Point sourceOrigin = device(s, t.sourceX, t.sourceY);
    // Source column of each destination column in the box, -1 outside the
    // source bitmap.
    std::vector<int64_t> columns(static_cast<size_t>(box.right - box.left));
    for (int64_t x = box.left; x < box.right; ++x) {
        const int64_t sx = nearest(x - origin.x, t.width, sourceOrigin.x, t.sourceWidth);
        columns[x - box.left] = sx >= 0 && sx < in.width ? sx : -1;
    }
    const uint32_t sourceBackground = pixelOf(s.bkColor);
    const uint32_t one = pixelOf(d.bkColor), zero = pixelOf(d.textColor);
    const auto convert = [&](uint32_t raw) -> uint32_t {
        raw &= 0xFFFFFF;
        if (in.mono == out.mono) return raw;
        if (out.mono) return raw == sourceBackground ? 0xFFFFFFu : 0u;
        return raw ? one : zero;
    };
    canvas.spans(box, [&](int64_t y, int64_t x0, int64_t x1) {
        const int64_t sy = nearest(y - origin.y, t.height, sourceOrigin.y, t.sourceHeight);
        if (sy < 0 || sy >= in.height) return;
        uint32_t* row = out.row(static_cast<int>(y));
        for (int64_t x = x0; x < x1; ++x) {
            const int64_t sx = columns[x - box.left];
            if (sx < 0) continue;
            const uint32_t raw = pixels.at(sx, sy);
            if (t.key) {
                if ((raw & 0xFFFFFF) != pixelOf(*t.key)) row[x] = convert(raw);
                continue;
            }
            row[x] = applyRop(table, pattern, convert(raw), row[x] & 0xFFFFFF);
        }
    });
    return TRUE;
}

}  // namespace

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
    return transfer(destination, source, {x, y, width, height, sourceX, sourceY, width, height, rop, {}});
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    if (usesSource(rop)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return transfer(dc, nullptr, {x, y, width, height, 0, 0, width, height, rop, {}});
}

BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop) {
    return transfer(destination, source,
                    {x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, rop, {}});
}

BOOL TransparentBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                    int sourceWidth, int sourceHeight, UINT key) {
    return transfer(destination, source,
                    {x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, SRCCOPY, key & 0xFFFFFF});
}
