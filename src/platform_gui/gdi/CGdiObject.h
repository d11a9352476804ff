/*
 * Declares the MFC wrapper classes over GDI object handles. CGdiObject holds the handle and the
 * ownership rules all of them share: Attach deletes what is held before taking a new handle,
 * Detach gives the handle up, and the destructor deletes what is still held. Each subclass adds
 * creators that pass a flat GDI constructor's result straight to Attach, plus a conversion to its
 * typed handle; CRgn also forwards the region operations, with *this as the region changed or
 * read.
 */
#pragma once
// The MFC wrappers of GDI objects: each owns its handle and deletes the object
// when destroyed (stock objects stay), unless the handle was detached.
#include "Bitmaps.h"
#include "GdiObjects.h"
#include "Region.h"

class CDC;

class CGdiObject {
public:
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    // Virtual, since CDC deletes its stored wrappers through CGdiObject pointers.
    virtual ~CGdiObject() { DeleteObject(); }

    // Public: assigning it directly skips Attach, so any handle held before is not deleted.
    HGDIOBJ m_hObject = nullptr;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    // Null is refused and the held handle kept, so a failed Create call leaves the object as it
    // was; any other handle replaces, and deletes, the current one.
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach() { return std::exchange(m_hObject, nullptr); }
    // FALSE with no handle held; otherwise the handle is detached first, so the object holds none
    // whatever ::DeleteObject returns.
    BOOL DeleteObject();
    BOOL CreateStockObject(int index) { return Attach(GetStockObject(index)); }
    int GetObject(int size, void* buffer) const { return GetObjectW(m_hObject, size, buffer); }
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    // A pen that could not be made leaves the object without a handle.
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    // Explicit, so a COLORREF does not turn into a brush by conversion; a failed creation leaves
    // no handle, as for CPen.
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONTW* font) { return Attach(::CreateFontIndirectW(font)); }
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, LPCWSTR faceName) {
        return Attach(::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                    charSet, outPrecision, clipPrecision, quality, pitchAndFamily, faceName));
    }
    // A font of `pointTenths` tenths of a point at 96 pixels per inch, the
    // same on every screen: height -MulDiv(pointTenths, 96, 720). The DC is
    // not consulted.
    BOOL CreatePointFont(int pointTenths, LPCWSTR faceName, CDC* dc = nullptr);
    int GetLogFont(LOGFONTW* font) const { return GetObject(sizeof(LOGFONTW), font); }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

class CBitmap : public CGdiObject {
public:
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }

    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
        return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
    }
    BOOL CreateBitmapIndirect(const BITMAP* bitmap) { return Attach(::CreateBitmapIndirect(bitmap)); }
    // The program's BITMAP resource `id` (resources/Resources.h).
    BOOL LoadBitmap(UINT id);
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    int GetBitmap(BITMAP* bitmap) const { return GetObject(sizeof(BITMAP), bitmap); }
    // count is narrowed to LONG for ::GetBitmapBits and the result widened back to DWORD.
    DWORD GetBitmapBits(DWORD count, void* bits) const {
        return static_cast<DWORD>(::GetBitmapBits(*this, static_cast<LONG>(count), bits));
    }
    DWORD SetBitmapBits(DWORD count, const void* bits) {
        return static_cast<DWORD>(::SetBitmapBits(*this, count, bits));
    }
};

class CRgn : public CGdiObject {
public:
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }

    BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
    BOOL CreateRectRgnIndirect(LPCRECT rect) { return Attach(::CreateRectRgnIndirect(rect)); }
    BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
        return Attach(::CreateRoundRectRgn(l, t, r, b, w, h));
    }
    BOOL CreatePolygonRgn(const POINT* points, int count, int mode) {
        return Attach(::CreatePolygonRgn(points, count, mode));
    }
    // The region of the DC's ended path (PathToRegion).
    BOOL CreateFromPath(CDC* dc);

    // The result is written into the region this object holds; a and b may be null and reach
    // ::CombineRgn as null handles.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
        return ::CombineRgn(*this, a ? HRGN(*a) : nullptr, b ? HRGN(*b) : nullptr, mode);
    }
    // RGN_COPY with b null: this region becomes a copy of source.
    int CopyRgn(const CRgn* source) { return CombineRgn(source, nullptr, RGN_COPY); }
    // FALSE for a null other, without calling ::EqualRgn.
    BOOL EqualRgn(const CRgn* other) const { return other && ::EqualRgn(*this, *other); }
    int OffsetRgn(int dx, int dy) { return ::OffsetRgn(*this, dx, dy); }
    int OffsetRgn(POINT p) { return OffsetRgn(p.x, p.y); }
    void SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(*this, l, t, r, b); }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
    BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
    int GetRgnBox(LPRECT box) const { return ::GetRgnBox(*this, box); }
    int GetRegionData(LPRGNDATA data, int size) const {
        return static_cast<int>(::GetRegionData(*this, static_cast<DWORD>(size), data));
    }
};
