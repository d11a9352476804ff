/*
 * Holds CRect's edge edits and the Win32-style free functions over plain RECTs. Edge sums go
 * through wrapAdd and wrapSub, so a shift past the 32-bit range wraps instead of overflowing. Each
 * free function checks its pointers, copies the RECT into a CRect, applies the member operation
 * and writes the result back. Both interfaces therefore share the same emptiness and overlap
 * rules.
 */
#include "Rect.h"

#include <algorithm>
#include <utility>

using platform::gui::wrapAdd;
using platform::gui::wrapSub;

void CRect::NormalizeRect() {
    // Each axis is swapped on its own: (10, 5, 2, 8) becomes (2, 5, 10, 8).
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

void CRect::InflateRect(int l, int t, int r, int b) {
    // Positive amounts grow the rectangle outward and negative ones shrink it: (0, 0, 10, 10)
    // inflated by 2 on each side becomes (-2, -2, 12, 12).
    left = wrapSub(left, l);
    top = wrapSub(top, t);
    right = wrapAdd(right, r);
    bottom = wrapAdd(bottom, b);
}

void CRect::DeflateRect(int l, int t, int r, int b) {
    // The result is neither clamped nor normalized: deflating (0, 0, 4, 4) by 3 leaves (3, 3, 1,
    // 1), which IsRectEmpty then reports as empty.
    left = wrapAdd(left, l);
    top = wrapAdd(top, t);
    right = wrapSub(right, r);
    bottom = wrapSub(bottom, b);
}

void CRect::OffsetRect(int x, int y) {
    left = wrapAdd(left, x);
    right = wrapAdd(right, x);
    top = wrapAdd(top, y);
    bottom = wrapAdd(bottom, y);
}

BOOL CRect::IntersectRect(const RECT& a, const RECT& b) {
    // The result is built in a temporary first, so a or b may be this same rectangle. Edges that
    // only touch count as no overlap: (0, 0, 5, 5) and (5, 0, 9, 5) give left = right = 5.
    const CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom));
    if (r.IsRectEmpty()) {
        SetRectEmpty();
        return FALSE;
    }
    *this = r;
    return TRUE;
}

BOOL CRect::UnionRect(const RECT& a, const RECT& b) {
    const CRect ra(a), rb(b);
    if (ra.IsRectEmpty() && rb.IsRectEmpty()) {
        SetRectEmpty();
        return FALSE;
    }
    // An empty input is left out rather than pulled in: (0, 0, 0, 0) with (2, 2, 4, 4) gives (2,
    // 2, 4, 4), not (0, 0, 4, 4).
    if (ra.IsRectEmpty()) {
        *this = rb;
    } else if (rb.IsRectEmpty()) {
        *this = ra;
    } else {
        *this = CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                      std::max(a.bottom, b.bottom));
    }
    return TRUE;
}

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom) {
    if (!r) return FALSE;
    *r = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT to, const RECT* from) {
    if (!to || !from) return FALSE;
    *to = *from;
    return TRUE;
}

BOOL IsRectEmpty(const RECT* r) { return !r || CRect(*r).IsRectEmpty(); }

BOOL EqualRect(const RECT* a, const RECT* b) { return a && b && CRect(*a).EqualRect(*b); }

BOOL PtInRect(const RECT* r, POINT p) { return r && CRect(*r).PtInRect(p); }

BOOL OffsetRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    CRect moved(*r);
    moved.OffsetRect(dx, dy);
    *r = moved;
    return TRUE;
}

BOOL InflateRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    CRect grown(*r);
    grown.InflateRect(dx, dy);
    *r = grown;
    return TRUE;
}

BOOL IntersectRect(LPRECT to, const RECT* a, const RECT* b) {
    if (!to || !a || !b) return FALSE;
    // The destination is written even when the rectangles do not overlap, so it ends up emptied.
    CRect r;
    const BOOL overlap = r.IntersectRect(*a, *b);
    *to = r;
    return overlap;
}

BOOL UnionRect(LPRECT to, const RECT* a, const RECT* b) {
    if (!to || !a || !b) return FALSE;
    CRect r;
    const BOOL any = r.UnionRect(*a, *b);
    *to = r;
    return any;
}
