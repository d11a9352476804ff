#include "prettyui/dialogs/ScrollParent.h"

#include "prettyui/dialogs/IEDialog.h"

namespace dialogs {

BOOL CScrollParent::Create(UINT id) {
    return CreateEx(0, nullptr, u"", WS_CHILD | WS_VSCROLL | WS_HSCROLL, CRect(0, 0, 0, 0), &m_Owner, id);
}

BOOL CScrollParent::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_VSCROLL && message != WM_HSCROLL) return CWnd::OnWndMsg(message, wParam, lParam, result);
    const int bar = message == WM_VSCROLL ? SB_VERT : SB_HORZ;
    const UINT code = LOWORD(wParam);
    int position = HIWORD(wParam);
    // A thumb position past 65,535 does not fit the message: the whole one
    // is the bar's track position.
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
        SCROLLINFO track{};
        track.cbSize = sizeof(track);
        track.fMask = SIF_TRACKPOS;
        if (::GetScrollInfo(m_hWnd, bar, &track)) position = track.nTrackPos;
    }
    m_Owner.OnScroll(bar, code, position);
    *result = 0;
    return TRUE;
}

}  // namespace dialogs
