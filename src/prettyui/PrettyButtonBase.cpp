/*
 * Tracks the mouse over the button so that the skinned subclasses can paint a hover face, and
 * sends tooltip notifications to the parent. The first move sets the hover flag, repaints, and
 * asks for one WM_MOUSELEAVE. Each move to a new point restarts the tip timer and sends tip-pop. A
 * timer tick sends tip-show only once until the next pop. Leaving clears hover and tracking, so
 * the next move asks for a leave message again.
 */
#include "prettyui/PrettyButtonBase.h"

#include "shared/Assertion.h"

namespace {

constexpr UINT_PTR kTipTimer = 1;
constexpr UINT kTipDelay = 1000;

}  // namespace

void CPrettyButtonBase::PreSubclassWindow() {
    m_bHover = false;
    CButton::PreSubclassWindow();
    ModifyStyle(0, BS_OWNERDRAW);
}

void CPrettyButtonBase::onMouseMove(int x, int y) {
    if (!m_bTracking) {
        m_bHover = true;
        Invalidate(TRUE);
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        // A leave request is used up by one WM_MOUSELEAVE, so m_bTracking stays set until
        // onMouseLeave clears it.
        BRIMVEL_ASSERT(::_TrackMouseEvent(&track));
        m_bTracking = true;
    }
    // WM_MOUSEMOVE can repeat at the same point; only real movement restarts the tip delay.
    if (x != m_nLastX || y != m_nLastY) {
        KillTimer(kTipTimer);
        SetTimer(kTipTimer, kTipDelay);
        notifyParent(TTN_POP);
        m_nLastX = x;
        m_nLastY = y;
    }
}

void CPrettyButtonBase::onMouseLeave() {
    m_bTracking = false;
    m_bHover = false;
    KillTimer(kTipTimer);
    notifyParent(TTN_POP);
    Invalidate(TRUE);
}

void CPrettyButtonBase::notifyParent(UINT code) {
    // Clearing the flag on every pop lets a later timer tick show the tip again.
    if (code == TTN_POP) m_bTipShown = false;
    const HWND parent = ::GetParent(m_hWnd);
    if (!parent) return;
    NMHDR header;
    header.hwndFrom = m_hWnd;
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    header.code = code;
    ::SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

BOOL CPrettyButtonBase::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        // Nothing is erased here, because the owner-drawn subclasses paint the whole face.
        case WM_ERASEBKGND:
            *result = 1;
            return TRUE;
        case WM_MOUSEMOVE:
            onMouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            break;
        case WM_TIMER:
            // The timer keeps firing after the tip is shown; the flag stops repeated tip-show
            // notifications.
            if (wParam == kTipTimer && !m_bTipShown) {
                notifyParent(TTN_SHOW);
                m_bTipShown = true;
            }
            break;
        case WM_MOUSELEAVE:
            onMouseLeave();
            *result = 0;
            return TRUE;
        default: break;
    }
    return CButton::OnWndMsg(message, wParam, lParam, result);
}
