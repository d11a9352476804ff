/*
 * Drives a custom scroll bar that mirrors a master window's scroll state along one axis. Presses
 * on the near or far button, on the thumb or in the channel become WM_VSCROLL or WM_HSCROLL
 * requests sent to the master, and after each one the thumb is placed again from the master's
 * position and limit. OnButtonDown sets the pressed flags and the delay timer, OnTimer then
 * switches to the faster repeat timer and scrolls one line per tick, and OnButtonUp stops both
 * timers, releases the capture and sends the single line or page request. A drag moves the thumb
 * directly and reports the derived position with SB_THUMBTRACK, while subclasses supply creation,
 * drawing and layout.
 */
#include "prettyui/AxisScrollBar.h"

#include <algorithm>

#include "platform_gui/ui/PaintDC.h"
#include "prettyui/ScrollBarParts.h"

namespace PrettyUI {
namespace {

// Timer ids and periods in ms: the delay timer fires once after kRepeatDelay and hands over to the
// repeat timer, which ticks every kRepeatPeriod while a button stays pressed.
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT_PTR kDelayTimer = 2;
constexpr UINT kRepeatDelay = 250;
constexpr UINT kRepeatPeriod = 50;

}  // namespace

// Layout runs first so that TrackStart and Range match the current size; the thumb's offset from
// the track start is then derived from the master's position, its limit and Range.
void AxisScrollBar::UpdateFromMaster() {
    if (!::IsWindow(m_hWnd)) return;
    LayOutIfNeeded();
    const int bar = m_bVertical ? SB_VERT : SB_HORZ;
    const int offset = ScrollBars::ThumbOffset(m_pMaster->GetScrollPos(bar), MasterLimit(), Range());
    m_nThumbStart = TrackStart() + offset;
    Redraw();
}

BOOL AxisScrollBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
        case WM_ERASEBKGND:
            // Nothing is erased: the paint draws over what the bar showed, so it
            // never flickers.
            *result = 1;
            return TRUE;
        // A double click is handled as a second press, so it sets the button's flag and timer
        // again instead of being lost.
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            OnButtonDown(point);
            // FALSE lets the default handling run as well.
            return FALSE;
        case WM_LBUTTONUP:
            OnButtonUp(point);
            return FALSE;
        case WM_MOUSEMOVE:
            if (m_bDragging) DragTo(Along(point));
            return FALSE;
        case WM_PAINT: {
            CPaintDC dc(this);
            Draw(dc);
            *result = 0;
            return TRUE;
        }
        case WM_TIMER:
            OnTimer(wParam);
            *result = 0;
            return TRUE;
        case WM_CREATE:
            *result = OnCreate();
            return TRUE;
        default:
            return CStatic::OnWndMsg(message, wParam, lParam, result);
    }
}

void AxisScrollBar::Redraw() {
    // The master may have closed the bar while it handled a request.
    if (!::IsWindow(m_hWnd)) return;
    CClientDC dc(this);
    Draw(dc);
}

int AxisScrollBar::MasterLimit() const { return m_pMaster->GetScrollLimit(m_bVertical ? SB_VERT : SB_HORZ); }

int AxisScrollBar::TrackStart() const { return m_bVertical ? m_rcNearButton.bottom : m_rcNearButton.right; }

CRect AxisScrollBar::ThumbRect() const {
    CRect client;
    GetClientRect(&client);
    const int end = m_nThumbStart + m_nThumbLength;
    return m_bVertical ? CRect(0, m_nThumbStart, client.right, end) : CRect(m_nThumbStart, 0, end, client.bottom);
}

void AxisScrollBar::OnButtonDown(CPoint point) {
    if (!m_bSharesCapture || !::GetCapture()) SetCapture();
    m_bHeld = true;
    // The thumb is tested first; a press in the channel sets no flag, and its page request waits
    // for the release.
    if (ThumbRect().PtInRect(point)) {
        m_bDragging = true;
        m_nDragOffset = Along(point) - m_nThumbStart;
    } else if (m_rcFarButton.PtInRect(point)) {
        m_bFarPressed = true;
        // Only the delay timer starts here; nothing scrolls until the release or until the delay
        // has passed.
        SetTimer(kDelayTimer, kRepeatDelay);
    } else if (m_rcNearButton.PtInRect(point)) {
        m_bNearPressed = true;
        SetTimer(kDelayTimer, kRepeatDelay);
    }
}

// The horizontal codes share the values of the vertical ones used here.
void AxisScrollBar::OnButtonUp(CPoint point) {
    KillTimer(kRepeatTimer);
    KillTimer(kDelayTimer);
    if (!m_bSharesCapture || ::GetCapture() == m_hWnd) ::ReleaseCapture();
    m_bHeld = false;
    // A button scrolls on release only when the press began on it too, so sliding off it cancels;
    // a release in the channel that ends no drag pages toward the pointer, e.g. a release at 90
    // with the thumb starting at 40 pages down.
    if (m_rcNearButton.PtInRect(point) && m_bNearPressed) {
        Scroll(SB_LINEUP);
    } else if (m_rcFarButton.PtInRect(point) && m_bFarPressed) {
        Scroll(SB_LINEDOWN);
    } else if (!ThumbRect().PtInRect(point) && !m_bDragging) {
        Scroll(Along(point) > m_nThumbStart ? SB_PAGEDOWN : SB_PAGEUP);
    }
    m_bNearPressed = m_bFarPressed = m_bDragging = false;
}

void AxisScrollBar::DragTo(int along) {
    const int range = Range();
    // No room to move: the thumb stays at the track's start, and there is
    // nothing to divide by.
    if (range <= 0) return;
    // The drag offset keeps the grabbed point under the pointer: with m_nDragOffset 6, near button
    // length 16 and the pointer at 52, offset = 52 - 6 - 16 = 30, then clamped to 0..Range.
    const int offset = std::clamp(along - m_nDragOffset - m_nNearButtonLength, 0, range);
    m_nThumbStart = m_nNearButtonLength + offset;
    const int position = ScrollBars::DragPosition(offset, range, MasterLimit());
    // The message carries 16 bits of the position; the master reads all of
    // it as its track position.
    SCROLLINFO track{};
    track.cbSize = sizeof(track);
    track.fMask = SIF_TRACKPOS;
    track.nTrackPos = position;
    ::SetScrollInfo(m_pMaster->m_hWnd, m_bVertical ? SB_VERT : SB_HORZ, &track, FALSE);
    Request(SB_THUMBTRACK, position);
    Redraw();
}

void AxisScrollBar::OnTimer(UINT_PTR id) {
    // A delay tick that comes after the press has ended is ignored.
    if (id == kDelayTimer && (m_bNearPressed || m_bFarPressed)) {
        KillTimer(kDelayTimer);
        SetTimer(kRepeatTimer, kRepeatPeriod);
    } else if (id == kRepeatTimer) {
        if (m_bFarPressed) Scroll(SB_LINEDOWN);
        if (m_bNearPressed) Scroll(SB_LINEUP);
    }
}

void AxisScrollBar::Scroll(WORD code) {
    Request(code, 0);
    UpdateFromMaster();
}

void AxisScrollBar::Request(WORD code, int position) {
    // The code goes in the low word and the position in the high word; lParam is 0, as for a
    // window's standard scroll bar.
    m_pMaster->SendMessage(m_bVertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(position)), 0);
}

}  // namespace PrettyUI
