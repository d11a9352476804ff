#include "prettyui/dialogs/ScrollParent.h"

#include "prettyui/dialogs/IEDialog.h"

namespace dialogs {

BOOL CScrollParent::Create(UINT id) {
    return CreateEx(0, nullptr, u"", WS_CHILD | WS_VSCROLL | WS_HSCROLL, CRect(0, 0, 0, 0), &m_Owner, id);
}

BOOL CScrollParent::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_VSCROLL && message != WM_HSCROLL) return CWnd::OnWndMsg(message, wParam, lParam, result);
    const int bar = message == WM_VSCROLL ? SB_VERT : SB_HORZ;
    m_Owner.OnScroll(bar, LOWORD(wParam), HIWORD(wParam));
    *result = 0;
    return TRUE;
}

}  // namespace dialogs
