/*
 * A popup tip that an owner creates once, then drives with SetTipText, MoveTo and Show. It paints
 * itself as a black-framed box in the system's info colour, with centred text in the small font.
 * Every positioning call passes SWP_NOACTIVATE and SWP_NOZORDER.
 */
#include "prettyui/ToolTipWnd.h"

#include "platform_gui/ui/PaintDC.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "prettyui/GdiObjectSelector.h"
#include "shared/Assertion.h"
#include "xml/LangDictionary.h"

LPCWSTR CToolTipWnd::m_pszWndClass = nullptr;

CToolTipWnd::CToolTipWnd() {
    // Registered once, by the first tip constructed; later tips reuse the stored class name.
    if (!m_pszWndClass) m_pszWndClass = AfxRegisterWndClass(CS_VREDRAW | CS_HREDRAW | CS_SAVEBITS);
}

void CToolTipWnd::Create(CWnd* parent) {
    const HWND owner = parent ? parent->GetSafeHwnd() : nullptr;
    // A tool popup is the window layer's kind that never takes activation or
    // the focus, however it is shown.
    BRIMVEL_ASSERT(CreateEx(WS_EX_TOOLWINDOW, m_pszWndClass, nullptr, WS_POPUP, 0, 0, 0, 0, owner, nullptr, nullptr));
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CToolTipWnd::SetTipText(const CString& text) {
    m_strText = text;
    SetWindowText(text);
    CClientDC dc(this);
    PrettyUI::Helpers::CGdiObjectSelector selector(&dc);
    selector.SelectFont(CLangDictionary::Instance().GetSmallFont());
    const CSize extent = dc.GetTextExtent(text);
    // The box is 10 px wider and 2 px taller than the text, e.g. text of 80 x 13 gives a 90 x 15
    // tip.
    SetWindowPos(nullptr, 0, 0, extent.cx + 10, extent.cy + 2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CToolTipWnd::MoveTo(int x, int y) {
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CToolTipWnd::Show(bool show) {
    if (!show) {
        ShowWindow(SW_HIDE);
        ModifyStyle(WS_VISIBLE, 0);
        return;
    }
    ModifyStyle(0, WS_VISIBLE);
    // Sets WS_VISIBLE directly and applies it through SetWindowPos with SWP_NOACTIVATE instead of
    // calling ShowWindow.
    SetWindowPos(nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}

void CToolTipWnd::onPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CPen frame(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush fill(GetSysColor(COLOR_INFOBK));
    PrettyUI::Helpers::CGdiObjectSelector selector(&dc);
    selector.SelectPen(&frame);
    selector.SelectBrush(fill);
    dc.Rectangle(&client);
    selector.SelectFont(CLangDictionary::Instance().GetSmallFont());
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(m_strText, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

BOOL CToolTipWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_PAINT) return CWnd::OnWndMsg(message, wParam, lParam, result);
    onPaint();
    *result = 0;
    return TRUE;
}
