/*
 * Wraps the plain SIZE, POINT and RECT structs in subclasses that add no fields, so each is
 * accepted wherever its base struct is. wrapAdd and wrapSub do their sums in 64 bits and narrow
 * the result to LONG. Every coordinate sum in these classes goes through them, except CenterPoint,
 * which averages in 64 bits. CRect's conversion operators let it stand in for an LPRECT or LPCRECT
 * argument, and its operators are built on OffsetRect, IntersectRect and UnionRect.
 */
#pragma once
// Points, sizes and rectangles with the MFC operations. Right and bottom are
// exclusive. Arithmetic wraps at 32 bits as it does on the system the program
// was designed on, instead of overflowing.
#include "GdiTypes.h"

namespace platform::gui {
// Example: wrapAdd(2147483647, 1) yields -2147483648, and wrapSub(-2147483648, 1) yields
// 2147483647.
inline constexpr LONG wrapAdd(LONG a, LONG b) { return static_cast<LONG>(static_cast<int64_t>(a) + b); }
inline constexpr LONG wrapSub(LONG a, LONG b) { return static_cast<LONG>(static_cast<int64_t>(a) - b); }
}  // namespace platform::gui

class CSize : public SIZE {
public:
    CSize() = default;
    CSize(int x, int y) : SIZE{x, y} {}
    CSize(const SIZE& s) : SIZE(s) {}
    bool operator==(const SIZE& o) const { return cx == o.cx && cy == o.cy; }
};

class CPoint : public POINT {
public:
    CPoint() = default;
    CPoint(int x, int y) : POINT{x, y} {}
    CPoint(const POINT& p) : POINT(p) {}
    void Offset(int dx, int dy) {
        x = platform::gui::wrapAdd(x, dx);
        y = platform::gui::wrapAdd(y, dy);
    }
    bool operator==(const POINT& o) const { return x == o.x && y == o.y; }
    CPoint operator+(const SIZE& s) const { return {platform::gui::wrapAdd(x, s.cx), platform::gui::wrapAdd(y, s.cy)}; }
    CPoint operator-(const SIZE& s) const { return {platform::gui::wrapSub(x, s.cx), platform::gui::wrapSub(y, s.cy)}; }
};

class CRect : public RECT {
public:
    // A value-initialized CRect(), as SetRectEmpty uses, is all zeros; a plain declaration such as
    // CRect r; leaves the edges indeterminate until they are assigned.
    CRect() = default;
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    // The far corner is topLeft plus size, wrapped; a negative size gives an inverted rectangle
    // that IsRectEmpty treats as empty.
    CRect(POINT topLeft, SIZE size)
        : RECT{topLeft.x, topLeft.y, platform::gui::wrapAdd(topLeft.x, size.cx),
               platform::gui::wrapAdd(topLeft.y, size.cy)} {}
    CRect(POINT topLeft, POINT bottomRight) : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }

    // Width and Height come out negative for an inverted rectangle rather than being clamped to
    // zero.
    int Width() const { return platform::gui::wrapSub(right, left); }
    int Height() const { return platform::gui::wrapSub(bottom, top); }
    CSize Size() const { return {Width(), Height()}; }
    CPoint TopLeft() const { return {left, top}; }
    CPoint BottomRight() const { return {right, bottom}; }
    // The sums are done in 64 bits so two large edges cannot overflow; division truncates toward
    // zero, so edges -3 and 0 give -1, not -2.
    CPoint CenterPoint() const {
        return {static_cast<int>((static_cast<int64_t>(left) + right) / 2),
                static_cast<int>((static_cast<int64_t>(top) + bottom) / 2)};
    }
    // True when the width or the height is zero or negative.
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    // Stricter than IsRectEmpty: (5, 5, 5, 5) is empty but not null, because only all-zero edges
    // count as null.
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // The right and bottom edges are excluded: (0, 0, 10, 10) contains (9, 9) but not (10, 0); an
    // inverted rectangle contains no point at all.
    bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool EqualRect(const RECT& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }

    void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
    void SetRectEmpty() { *this = CRect(); }
    void CopyRect(const RECT& o) { *this = CRect(o); }
    void NormalizeRect();
    void InflateRect(int x, int y) { InflateRect(x, y, x, y); }
    void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
    // The four fields of r are taken as four separate amounts, not as a rectangle.
    void InflateRect(const RECT& r) { InflateRect(r.left, r.top, r.right, r.bottom); }
    void InflateRect(int l, int t, int r, int b);
    void DeflateRect(int x, int y) { DeflateRect(x, y, x, y); }
    void DeflateRect(SIZE s) { DeflateRect(s.cx, s.cy); }
    void DeflateRect(const RECT& r) { DeflateRect(r.left, r.top, r.right, r.bottom); }
    void DeflateRect(int l, int t, int r, int b);
    void OffsetRect(int x, int y);
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
    // The shift is measured from the current top-left corner, so the width and height are kept.
    void MoveToXY(int x, int y) { OffsetRect(platform::gui::wrapSub(x, left), platform::gui::wrapSub(y, top)); }
    // The common part of a and b; FALSE (and this rectangle emptied) when
    // they do not overlap.
    BOOL IntersectRect(const RECT& a, const RECT& b);
    // The smallest rectangle holding a and b, where empty rectangles count as
    // absent; FALSE (and emptied) when both are empty.
    BOOL UnionRect(const RECT& a, const RECT& b);

    // The edges are compared exactly, so two empty rectangles with different edges are unequal.
    bool operator==(const RECT& o) const { return EqualRect(o); }
    bool operator!=(const RECT& o) const { return !EqualRect(o); }
    CRect& operator+=(POINT p) {
        OffsetRect(p);
        return *this;
    }
    CRect& operator-=(POINT p) {
        // Negating through wrapSub keeps -2147483648 from overflowing; that value maps to itself.
        OffsetRect(platform::gui::wrapSub(0, p.x), platform::gui::wrapSub(0, p.y));
        return *this;
    }
    CRect operator+(POINT p) const {
        CRect r(*this);
        r.OffsetRect(p);
        return r;
    }
    // When the rectangles do not overlap the result is empty (all zeros); the TRUE or FALSE flag
    // is dropped.
    CRect operator&(const RECT& o) const {
        CRect r;
        r.IntersectRect(*this, o);
        return r;
    }
    // Empty operands are left out of the union as in UnionRect; two empty operands give an
    // all-zero rectangle.
    CRect operator|(const RECT& o) const {
        CRect r;
        r.UnionRect(*this, o);
        return r;
    }
};

// The Win32 functions over RECT; FALSE for a null argument.
BOOL SetRect(LPRECT r, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT r);
BOOL CopyRect(LPRECT to, const RECT* from);
BOOL IsRectEmpty(const RECT* r);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* r, POINT p);
BOOL OffsetRect(LPRECT r, int dx, int dy);
BOOL InflateRect(LPRECT r, int dx, int dy);
BOOL IntersectRect(LPRECT to, const RECT* a, const RECT* b);
BOOL UnionRect(LPRECT to, const RECT* a, const RECT* b);
