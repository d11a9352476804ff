/*
 * Wraps an HDC as MFC's CDC, each member forwarding to the flat GDI function of the same name with
 * m_hDC and converting between MFC's classes and raw handles. SelectObject is the one part with
 * state: selectHandle swaps the handle into the DC, and wrapperOf turns the previous handle into a
 * wrapper kept in wrappers_, reusing a stored one of a fitting type, so callers can select it back
 * later. Null wrapper pointers become null handles or a null result.
 */
#pragma once
// MFC's device context class over an HDC. The CDC owns its DC and deletes it
// when destroyed, unless the handle was detached. SelectObject returns the
// previous object as a wrapper that the CDC keeps (and never deletes through)
// until it is destroyed.
#include <map>
#include <memory>

#include "Blits.h"
#include "CGdiObject.h"
#include "DeviceContext.h"
#include "Rect.h"
#include "Text.h"
#include "platform/text/CString.h"

class CDC {
public:
    CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    virtual ~CDC();

    // Public and unguarded: assigning it directly skips Attach, so a DC it held before is not
    // deleted.
    HDC m_hDC = nullptr;

    operator HDC() const { return m_hDC; }
    // Null when nothing is attached or after Detach; each member passes this handle on unchecked.
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL Attach(HDC dc);
    HDC Detach();
    BOOL DeleteDC();
    // A memory DC compatible with `dc` (null: the screen).
    BOOL CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }

    // Returns the wrapper of the object selected before, or null if the argument is null or the
    // selection fails; the returned pointer stays owned by this CDC until it is destroyed.
    CPen* SelectObject(CPen* pen) { return wrapperOf<CPen>(selectHandle(pen)); }
    CBrush* SelectObject(CBrush* brush) { return wrapperOf<CBrush>(selectHandle(brush)); }
    CFont* SelectObject(CFont* font) { return wrapperOf<CFont>(selectHandle(font)); }
    CBitmap* SelectObject(CBitmap* bitmap) { return wrapperOf<CBitmap>(selectHandle(bitmap)); }
    // The previous object comes back as whatever wrapper is already stored for its handle, since
    // every CGdiObject subclass passes the dynamic_cast to CGdiObject.
    CGdiObject* SelectObject(CGdiObject* object) { return wrapperOf<CGdiObject>(selectHandle(object)); }
    // Selects the region as clip region; returns its kind.
    int SelectObject(CRgn* region) { return SelectClipRgn(region); }
    // GetStockObject's result is selected without a wrapper of its own; only the object it
    // replaces gets one.
    CGdiObject* SelectStockObject(int index) {
        return wrapperOf<CGdiObject>(::SelectObject(m_hDC, GetStockObject(index)));
    }

    COLORREF SetPixel(int x, int y, COLORREF color) { return ::SetPixel(m_hDC, x, y, color); }
    COLORREF SetPixel(POINT p, COLORREF color) { return SetPixel(p.x, p.y, color); }
    BOOL SetPixelV(int x, int y, COLORREF color) { return ::SetPixelV(m_hDC, x, y, color); }
    BOOL SetPixelV(POINT p, COLORREF color) { return SetPixelV(p.x, p.y, color); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }

    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    CPoint GetCurrentPosition() const;
    BOOL Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
    BOOL Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    // The rectangle pointer must not be null; it is dereferenced before any call.
    BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
    BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
    BOOL RoundRect(LPCRECT r, POINT ellipse) {
        return RoundRect(r->left, r->top, r->right, r->bottom, ellipse.x, ellipse.y);
    }

    // A null brush pointer passes a null HBRUSH, which the flat FillRect and FrameRect refuse with
    // ERROR_INVALID_PARAMETER, drawing nothing.
    void FillRect(LPCRECT rect, CBrush* brush) { ::FillRect(m_hDC, rect, brush ? HBRUSH(*brush) : nullptr); }
    void FrameRect(LPCRECT rect, CBrush* brush) { ::FrameRect(m_hDC, rect, brush ? HBRUSH(*brush) : nullptr); }
    // Fills with the colour, which also becomes the background colour (as
    // MFC does it).
    void FillSolidRect(LPCRECT rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    // MFC's four strips: top and left in the first colour, right and bottom
    // (with the corners they share) in the second.
    void Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);

    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, DWORD rop) {
        return ::BitBlt(m_hDC, x, y, width, height, source ? source->m_hDC : nullptr, sourceX, sourceY, rop);
    }
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop) { return ::PatBlt(m_hDC, x, y, width, height, rop); }
    BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, int sourceWidth,
                    int sourceHeight, DWORD rop) {
        return ::StretchBlt(m_hDC, x, y, width, height, source ? source->m_hDC : nullptr, sourceX, sourceY,
                            sourceWidth, sourceHeight, rop);
    }
    BOOL TransparentBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, int sourceWidth,
                        int sourceHeight, UINT key) {
        return ::TransparentBlt(m_hDC, x, y, width, height, source ? source->m_hDC : nullptr, sourceX, sourceY,
                                sourceWidth, sourceHeight, key);
    }

    BOOL TextOut(int x, int y, LPCWSTR text, int count) { return ::TextOutW(m_hDC, x, y, text, count); }
    // The count comes from the CString's length, not from a terminating null.
    BOOL TextOut(int x, int y, const CString& text) { return TextOut(x, y, text.GetString(), text.GetLength()); }
    int DrawText(LPCWSTR text, int count, LPRECT rect, UINT format) {
        return ::DrawTextW(m_hDC, text, count, rect, format);
    }
    int DrawText(const CString& text, LPRECT rect, UINT format) {
        return DrawText(text.GetString(), text.GetLength(), rect, format);
    }
    CSize GetTextExtent(LPCWSTR text, int count) const;
    CSize GetTextExtent(const CString& text) const { return GetTextExtent(text.GetString(), text.GetLength()); }
    BOOL GetTextMetrics(TEXTMETRICW* metrics) const { return ::GetTextMetricsW(m_hDC, metrics); }

    COLORREF SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int GetBkMode() const { return ::GetBkMode(m_hDC); }

    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    CPoint OffsetViewportOrg(int dx, int dy);
    CPoint GetViewportOrg() const;

    // Returns the new save depth, counting from 1, or 0 for an unknown DC; RestoreDC takes that
    // number or a negative one counting back from the latest save.
    int SaveDC() { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int savedDC) { return ::RestoreDC(m_hDC, savedDC); }

    // A null region removes the clip region; the result is the kind of the area left to draw on,
    // or ERROR.
    int SelectClipRgn(CRgn* region) { return ::SelectClipRgn(m_hDC, region ? HRGN(*region) : nullptr); }
    int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
    int ExcludeClipRect(LPCRECT r) { return ExcludeClipRect(r->left, r->top, r->right, r->bottom); }
    int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
    int IntersectClipRect(LPCRECT r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
    int GetClipBox(LPRECT box) const { return ::GetClipBox(m_hDC, box); }

    BOOL BeginPath() { return ::BeginPath(m_hDC); }
    BOOL EndPath() { return ::EndPath(m_hDC); }
    BOOL AbortPath() { return ::AbortPath(m_hDC); }
    BOOL CloseFigure() { return ::CloseFigure(m_hDC); }
    BOOL StrokePath() { return ::StrokePath(m_hDC); }

private:
    // A null wrapper yields a null handle without calling ::SelectObject, so the DC is left
    // unchanged.
    HGDIOBJ selectHandle(const CGdiObject* object) {
        return object ? ::SelectObject(m_hDC, object->GetSafeHandle()) : nullptr;
    }

    // Looks through the wrappers stored under `handle` and returns the first that is a T; only
    // when none is does it create a T borrowing the handle and store it. Example: a pen handle
    // first returned by SelectObject(CPen*) and later by SelectStockObject reuses the one CPen
    // wrapper, whereas a handle first stored as a plain CGdiObject gets a second, CPen, wrapper
    // when a CPen is asked for.
    template <class T>
    T* wrapperOf(HGDIOBJ handle) {
        if (!handle) return nullptr;
        const auto [first, last] = wrappers_.equal_range(handle);
        for (auto it = first; it != last; ++it) {
            if (auto* wrapper = dynamic_cast<T*>(it->second.get())) return wrapper;
        }
        auto wrapper = std::make_unique<T>();
        wrapper->m_hObject = handle;
        return static_cast<T*>(wrappers_.emplace(handle, std::move(wrapper))->second.get());
    }

    // A multimap because one handle may be wrapped under several types; each wrapper's handle is
    // cleared in the destructor before the map frees it.
    std::multimap<HGDIOBJ, std::unique_ptr<CGdiObject>> wrappers_;
};
