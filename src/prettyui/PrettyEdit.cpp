/*
 * Draws the edit's rounded frame and runs the InButtonEdit inside it. PreSubclassWindow creates
 * the brushes and the inner edit at innerRect, and WM_SIZE moves the inner edit to the new
 * innerRect. Focus given to the frame passes to the inner edit. The inner edit's colour requests
 * get the field's colour and brush, so it blends with the face that drawFace paints during
 * background erase. Its EN_KILLFOCUS and EN_CHANGE go to the parent under the frame's own id;
 * every other command from it stops here.
 */
#include "prettyui/PrettyEdit.h"

#include "prettyui/ToolkitMessages.h"
#include "xml/LangDictionary.h"

namespace PrettyUI {

namespace {

constexpr COLORREF kEnabledField = 0xFFFFFF;
constexpr COLORREF kDisabledField = 0xC8C8C8;
constexpr COLORREF kDisabledText = 0xF0F0F0;
constexpr COLORREF kOutline = 0x9E9E9E;
constexpr COLORREF kLight = 0xCFCFCF;
constexpr COLORREF kBottom = 0x707070;
constexpr COLORREF kBottomCorner = 0x888888;

// Draws a polyline through the points in order. The list needs at least one point, because its
// first element is read unchecked.
void line(CDC& dc, std::initializer_list<POINT> points) {
    const POINT* point = points.begin();
    dc.MoveTo(*point);
    while (++point != points.end()) dc.LineTo(*point);
}

}  // namespace

CPrettyEdit::CPrettyEdit(int inset) : m_nInset(inset) {}

void CPrettyEdit::EnableWindow(BOOL enable) {
    // The frame is invalidated first, so the next erase paints the face in the field colour for
    // the new state.
    Invalidate(TRUE);
    CWnd::EnableWindow(enable);
    m_Edit.EnableWindow(enable);
}

CRect CPrettyEdit::innerRect() const {
    CRect frame;
    GetWindowRect(&frame);
    // For example, an inset of 4, the compact setting and a 100 x 24 window give (4, 3, 96, 20);
    // without compact the top is 2 and the bottom is h - 3.
    return CRect(m_nInset, m_nCompact + 2, frame.Width() - m_nInset, frame.Height() - m_nCompact - 3);
}

void CPrettyEdit::PreSubclassWindow() {
    CWnd::PreSubclassWindow();
    m_brDisabled.CreateSolidBrush(kDisabledField);
    m_brEnabled.CreateSolidBrush(kEnabledField);
    // The password style only takes effect at creation, so m_bPassword must be set before
    // subclassing.
    const DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | (m_bPassword ? ES_PASSWORD : 0);
    m_Edit.Create(style, innerRect(), this, kInnerEditId);
    m_Edit.ShowWindow(SW_SHOW);
    CFont* font = m_nCompact ? CLangDictionary::Instance().GetMediumFont() : CLangDictionary::Instance().GetBigFont();
    // With no font from the dictionary, the inner edit keeps its default font.
    if (font) m_Edit.SetFont(font, TRUE);
}

LRESULT CPrettyEdit::innerColours(HDC dc) {
    const bool enabled = m_Edit.IsWindowEnabled();
    ::SetTextColor(dc, enabled ? m_crText : kDisabledText);
    ::SetBkColor(dc, enabled ? kEnabledField : kDisabledField);
    // The brushes belong to the frame and stay alive as long as it does, which the colour
    // message's returned brush needs.
    return reinterpret_cast<LRESULT>(HBRUSH(enabled ? m_brEnabled : m_brDisabled));
}

void CPrettyEdit::drawFace(CDC& dc, const CRect& client) const {
    const int w = client.Width();
    const int h = client.Height();
    // The fill leaves a 2-pixel margin that the outline and the lighter inner lines cover.
    dc.FillSolidRect(2, 2, w - 4, h - 3, IsWindowEnabled() ? kEnabledField : kDisabledField);
    CPen outline(PS_SOLID, 1, kOutline);
    CPen* old = dc.SelectObject(&outline);
    line(dc, {{2, 0}, {w - 1, 0}});
    line(dc, {{w - 1, 1}, {w - 1, h - 2}});
    line(dc, {{w - 2, h - 2}, {1, h - 2}});
    line(dc, {{1, h - 3}, {1, 0}});
    CPen light(PS_SOLID, 1, kLight);
    dc.SelectObject(&light);
    line(dc, {{2, h - 3}, {2, 1}, {w - 2, 1}, {w - 2, h - 2}});
    line(dc, {{3, h}, {w - 2, h}});
    line(dc, {{0, 2}, {0, h - 2}});
    line(dc, {{w, 2}, {w, h - 2}});
    // Each bottom corner gets three grey pixels along a diagonal, which round it off.
    const int levels[] = {219, 195, 219};
    for (int i = 0; i < 3; ++i) {
        dc.SetPixel(i, h - 2 + i, RGB(levels[i], levels[i], levels[i]));
        dc.SetPixel(w - 2 + i, h - i, RGB(levels[i], levels[i], levels[i]));
    }
    CPen bottom(PS_SOLID, 1, kBottom);
    dc.SelectObject(&bottom);
    line(dc, {{3, h - 1}, {w - 2, h - 1}});
    // The old pen is put back before the local pens go out of scope, so none of them is still
    // selected when it is destroyed.
    dc.SelectObject(old);
    for (const POINT corner : {POINT{1, h - 2}, POINT{2, h - 1}, POINT{w - 1, h - 2}, POINT{w - 2, h - 1}}) {
        dc.SetPixel(corner, kBottomCorner);
    }
}

BOOL CPrettyEdit::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_ERASEBKGND:
            *result = ErasePaintFace(reinterpret_cast<HDC>(wParam),
                                     [this](CDC& dc, const CRect& client) { drawFace(dc, client); });
            return TRUE;
        case WM_SETFOCUS:
            *result = Default();
            // Focus is handed on to the inner edit, so keystrokes sent to the frame reach the
            // edit.
            m_Edit.SetFocus();
            return TRUE;
        case WM_SIZE: {
            *result = Default();
            const CRect inner = innerRect();
            m_Edit.MoveWindow(&inner, TRUE);
            return TRUE;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            // Colour requests from any other child go to the default handling.
            if (reinterpret_cast<HWND>(lParam) != m_Edit.m_hWnd) break;
            *result = innerColours(reinterpret_cast<HDC>(wParam));
            return TRUE;
        default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

BOOL CPrettyEdit::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Only commands whose id and window both match the inner edit are relayed.
    if (LOWORD(wParam) != kInnerEditId || reinterpret_cast<HWND>(lParam) != m_Edit.m_hWnd) {
        return CWnd::OnCommand(wParam, lParam);
    }
    const HWND parent = ::GetParent(m_hWnd);
    switch (HIWORD(wParam)) {
        case EN_KILLFOCUS:
            ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), EN_KILLFOCUS),
                           reinterpret_cast<LPARAM>(m_hWnd));
            break;
        case EN_CHANGE:
            ::SendMessageW(parent, WM_EDIT_TEXT_CHANGED, static_cast<WPARAM>(GetDlgCtrlID()), 0);
            break;
        default: break;
    }
    // Returning TRUE stops the inner edit's other notifications here.
    return TRUE;
}

}  // namespace PrettyUI
