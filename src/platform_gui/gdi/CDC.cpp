/*
 * Implements the CDC members that manage the owned handle or need more than one forwarding call.
 * Attach, DeleteDC and the destructor all treat a non-null m_hDC as a DC to delete. The getters
 * zero their out-parameter before the flat GDI call. Draw3dRect is four FillSolidRect calls, each
 * of which also sets the background colour.
 */
#include "CDC.h"

CDC::~CDC() {
    // The wrappers only borrow their handles.
    for (auto& [handle, wrapper] : wrappers_) wrapper->Detach();
    // Wrappers are detached first because wrappers_ is destroyed after this body, and each
    // CGdiObject deletes whatever handle it still holds.
    DeleteDC();
}

BOOL CDC::Attach(HDC dc) {
    // A null handle is refused and the current DC kept; otherwise the current DC is deleted before
    // the new one is stored.
    if (!dc) return FALSE;
    DeleteDC();
    m_hDC = dc;
    return TRUE;
}

HDC CDC::Detach() { return std::exchange(m_hDC, nullptr); }

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    return ::DeleteDC(Detach());
}

CPoint CDC::MoveTo(int x, int y) {
    // Zeroed so that a call the DC refuses (an unknown handle) reports (0, 0).
    POINT previous{};
    ::MoveToEx(m_hDC, x, y, &previous);
    return previous;
}

CPoint CDC::GetCurrentPosition() const {
    POINT position{};
    ::GetCurrentPositionEx(m_hDC, &position);
    return position;
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
    ::SetBkColor(m_hDC, color);
    if (rect) platform::gui::fillSolidRect(m_hDC, *rect, color);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    const CRect rect(CPoint(x, y), CSize(cx, cy));
    FillSolidRect(&rect, color);
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight) {
    if (rect) Draw3dRect(rect->left, rect->top, CRect(*rect).Width(), CRect(*rect).Height(), topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
    using platform::gui::wrapAdd;
    using platform::gui::wrapSub;
    // MFC draws the right and bottom strips with negative sizes; here they are
    // given in order, so that an empty or inverted rectangle draws nothing.
    if (cx <= 0 || cy <= 0) return;
    // Example: x 0, y 0, cx 4, cy 3 gives top (0,0)-(3,1) and left (0,0)-(1,2) in topLeft, then
    // right (3,0)-(4,3) and bottom (0,2)-(4,3) in bottomRight, which takes both shared corners.
    const int right = wrapAdd(x, cx), bottom = wrapAdd(y, cy);
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    const CRect rightStrip(wrapSub(right, 1), y, right, bottom);
    const CRect bottomStrip(x, wrapSub(bottom, 1), right, bottom);
    FillSolidRect(&rightStrip, bottomRight);
    FillSolidRect(&bottomStrip, bottomRight);
}

CPoint CDC::SetViewportOrg(int x, int y) {
    POINT previous{};
    ::SetViewportOrgEx(m_hDC, x, y, &previous);
    return previous;
}

CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    POINT previous{};
    ::OffsetViewportOrgEx(m_hDC, dx, dy, &previous);
    return previous;
}

CPoint CDC::GetViewportOrg() const {
    POINT origin{};
    ::GetViewportOrgEx(m_hDC, &origin);
    return origin;
}

CSize CDC::GetTextExtent(LPCWSTR text, int count) const {
    SIZE size{};
    ::GetTextExtentPoint32W(m_hDC, text, count, &size);
    return size;
}
