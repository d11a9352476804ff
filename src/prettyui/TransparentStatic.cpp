/*
 * A label painted over the background copy its parent supplies, which reports hovering to the
 * parent. The first mouse move sends WM_STATIC_HOVER and asks the system for one leave message.
 * That message sends WM_STATIC_LEAVE and rearms the next hover. WM_ENABLE repaints, so the text
 * colour follows the enabled state.
 */
#include "prettyui/TransparentStatic.h"

#include "platform_gui/ui/Controls.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/DisabledLook.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/MemDC.h"
#include "prettyui/ToolkitMessages.h"
#include "shared/Assertion.h"
#include "xml/LangDictionary.h"

namespace PrettyUI::Controls {

namespace {

UINT alignment(DWORD style) {
    if (style & SS_RIGHT) return DT_RIGHT;
    if (style & SS_CENTER) return DT_CENTER;
    return DT_LEFT;
}

// One line, centred in the height, unless the text is wider than the
// control and the control has room for more lines: a sentence then wraps
// from the top rather than losing its end.
UINT layout(CDC& dc, const CString& text, const CRect& client) {
    CRect needed(0, 0, client.Width(), 0);
    dc.DrawText(text, &needed, DT_CALCRECT | DT_SINGLELINE);
    // Example: with a 100 x 40 client and a text needing 150 x 13, 26 <= 40, so the text wraps.
    // With a 20 px client the text stays on one clipped line.
    if (needed.Width() <= client.Width() || needed.Height() * 2 > client.Height()) return DT_SINGLELINE | DT_VCENTER;
    return DT_WORDBREAK;
}

}  // namespace

void CTransparentStatic::SetFont(CFont* font) {
    m_pFont = font;
    RedrawWindow();
}

void CTransparentStatic::onPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    Helpers::CMemDC dc(&paint, client, true);
    m_BackgroundCopy.Draw(&dc, 0, 0);
    // With no font set, the medium font is taken at the first paint and kept.
    if (!m_pFont) m_pFont = CLangDictionary::Instance().GetMediumFont();
    Helpers::CGdiObjectSelector selector(&dc);
    selector.SelectFont(m_pFont);
    // A label greys with the control it names, which its owner disables with it.
    dc.SetTextColor(TextColourFor(IsWindowEnabled(), m_crText));
    dc.SetBkMode(TRANSPARENT);
    CString text;
    GetWindowText(text);
    dc.DrawText(text, &client, layout(dc, text, client) | alignment(GetStyle()));
}

void CTransparentStatic::onMouseMove(LPARAM position) {
    if (m_bHover) return;
    const HWND parent = ::GetParent(m_hWnd);
    if (::IsWindow(parent)) ::SendMessageW(parent, WM_STATIC_HOVER, reinterpret_cast<WPARAM>(this), position);
    // TME_LEAVE reports only once, so m_bHover blocks further hover messages until that leave
    // arrives.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
    BRIMVEL_ASSERT(::TrackMouseEvent(&track));
    m_bHover = true;
}

void CTransparentStatic::onMouseLeave() {
    if (!m_bHover) return;
    m_bHover = false;
    const HWND parent = ::GetParent(m_hWnd);
    if (::IsWindow(parent)) ::SendMessageW(parent, WM_STATIC_LEAVE, reinterpret_cast<WPARAM>(this), 0);
}

BOOL CTransparentStatic::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_PAINT:
            onPaint();
            *result = 0;
            return TRUE;
        case WM_ERASEBKGND:
            *result = EraseRefreshOrDefault();
            return TRUE;
        case WM_ENABLE:
            // Falls through to the default handling after scheduling the repaint.
            Invalidate(TRUE);
            break;
        case WM_MOUSEMOVE:
            onMouseMove(lParam);
            break;
        case WM_MOUSELEAVE:
            onMouseLeave();
            break;
        default:
            break;
    }
    // Mouse and enable messages still reach the default handling.
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

}  // namespace PrettyUI::Controls
