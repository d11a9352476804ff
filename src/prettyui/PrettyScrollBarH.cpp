#include "prettyui/PrettyScrollBarH.h"

#include <algorithm>

#include "platform_gui/ui/PaintDC.h"
#include "prettyui/Artwork.h"
#include "prettyui/ScrollBarParts.h"
#include "prettyui/TransparentBitmap.h"
#include "shared/Assertion.h"

using namespace PrettyUI::ScrollBars;

namespace {

constexpr UINT IDB_HSCROLL_THUMB = 4052;
constexpr UINT IDB_HSCROLL_LEFT_BTN_UP = 4055;
constexpr UINT IDB_HSCROLL_RIGHT_BTN_UP = 4056;
constexpr ChannelPieces kChannel{4053, 4057, 4054};

constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT_PTR kDelayTimer = 2;
constexpr UINT kRepeatDelay = 250;
constexpr UINT kRepeatPeriod = 50;

}  // namespace

void CPrettyScrollBarH::Create(CWnd* master) {
    m_pMaster = master;
    BRIMVEL_ASSERT(CreateBarWindow(*this, master, false));
}

void CPrettyScrollBarH::UpdateFromMaster() {
    if (!::IsWindow(m_hWnd)) return;
    const int offset = ThumbOffset(m_pMaster->GetScrollPos(SB_HORZ), m_pMaster->GetScrollLimit(SB_HORZ), Range());
    m_nThumbLeft = m_rcLeftButton.right + offset;
    Redraw();
}

BOOL CPrettyScrollBarH::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
        case WM_ERASEBKGND:
            // Nothing is erased: the paint draws over what the bar showed, so it
            // never flickers.
            *result = 1;
            return TRUE;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            OnButtonDown(point);
            return FALSE;
        case WM_LBUTTONUP:
            OnButtonUp(point);
            return FALSE;
        case WM_MOUSEMOVE:
            if (m_bDragging) DragTo(point.x);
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
        case WM_SIZE:
            if (wParam == SIZE_RESTORED && LOWORD(lParam) && HIWORD(lParam)) Layout();
            return FALSE;
        default:
            return CStatic::OnWndMsg(message, wParam, lParam, result);
    }
}

LRESULT CPrettyScrollBarH::OnCreate() {
    if (Default() == -1) return -1;
    BRIMVEL_ASSERT(m_bmpRightButton.LoadBitmap(IDB_HSCROLL_RIGHT_BTN_UP));
    BRIMVEL_ASSERT(m_bmpLeftButton.LoadBitmap(IDB_HSCROLL_LEFT_BTN_UP));
    BRIMVEL_ASSERT(m_bmpThumb.LoadBitmap(IDB_HSCROLL_THUMB));
    m_nThumbWidth = BitmapSize(m_bmpThumb).cx;
    m_nLeftButtonWidth = BitmapSize(m_bmpLeftButton).cx;
    return 0;
}

void CPrettyScrollBarH::Layout() {
    CRect client;
    GetClientRect(&client);
    const CSize left = BitmapSize(m_bmpLeftButton);
    const CSize right = BitmapSize(m_bmpRightButton);
    m_rcRightButton = CRect(client.right - right.cx - 1, 0, client.right, right.cy);
    m_rcLeftButton = CRect(0, 0, left.cx, left.cy);
    m_nTrackLength = m_rcRightButton.left - m_rcLeftButton.right;
    // Too short for a channel: the old one and the thumb stay until the bar
    // grows again.
    if (m_nTrackLength < 1) return;
    ComposeChannel(m_bmpBackground, kChannel, CSize(m_nTrackLength, client.Height()), false);
    m_nThumbLeft = m_rcLeftButton.right;
}

void CPrettyScrollBarH::Draw(CDC& dc) {
    DrawTransparentBitmap(dc, m_bmpLeftButton, m_rcLeftButton.left, m_rcLeftButton.top, PrettyUI::kKeyMagenta);
    DrawTransparentBitmap(dc, m_bmpRightButton, m_rcRightButton.left, m_rcRightButton.top, PrettyUI::kKeyMagenta);
    DrawTransparentBitmap(dc, m_bmpBackground, m_rcLeftButton.right, 0, PrettyUI::kKeyBlack);
    if (m_pMaster->GetScrollLimit(SB_HORZ) != 0) {
        DrawTransparentBitmap(dc, m_bmpThumb, m_nThumbLeft, 0, PrettyUI::kKeyMagenta);
    }
}

void CPrettyScrollBarH::Redraw() {
    // The master may have closed the bar while it handled a request.
    if (!::IsWindow(m_hWnd)) return;
    CClientDC dc(this);
    Draw(dc);
}

CRect CPrettyScrollBarH::ThumbRect() const {
    CRect client;
    GetClientRect(&client);
    return CRect(m_nThumbLeft, 0, m_nThumbLeft + m_nThumbWidth, client.bottom);
}

void CPrettyScrollBarH::OnButtonDown(CPoint point) {
    SetCapture();
    if (ThumbRect().PtInRect(point)) {
        m_bDragging = true;
        m_nDragOffset = point.x - m_nThumbLeft;
    } else if (m_rcRightButton.PtInRect(point)) {
        m_bRightPressed = true;
        SetTimer(kDelayTimer, kRepeatDelay);
    } else if (m_rcLeftButton.PtInRect(point)) {
        m_bLeftPressed = true;
        SetTimer(kDelayTimer, kRepeatDelay);
    }
}

void CPrettyScrollBarH::OnButtonUp(CPoint point) {
    KillTimer(kRepeatTimer);
    KillTimer(kDelayTimer);
    ::ReleaseCapture();
    if (m_rcLeftButton.PtInRect(point) && m_bLeftPressed) {
        Scroll(SB_LINELEFT);
    } else if (m_rcRightButton.PtInRect(point) && m_bRightPressed) {
        Scroll(SB_LINERIGHT);
    } else if (!ThumbRect().PtInRect(point) && !m_bDragging) {
        Scroll(point.x > m_nThumbLeft ? SB_PAGERIGHT : SB_PAGELEFT);
    }
    m_bLeftPressed = m_bRightPressed = m_bDragging = false;
}

void CPrettyScrollBarH::DragTo(int x) {
    const int range = Range();
    // No room to move: the thumb stays at the left end, and there is nothing
    // to divide by.
    if (range <= 0) return;
    const int offset = std::clamp(x - m_nDragOffset - m_nLeftButtonWidth, 0, range);
    m_nThumbLeft = m_nLeftButtonWidth + offset;
    Request(SB_THUMBTRACK, DragPosition(offset, range, m_pMaster->GetScrollLimit(SB_HORZ)));
    Redraw();
}

void CPrettyScrollBarH::OnTimer(UINT_PTR id) {
    if (id == kDelayTimer && (m_bLeftPressed || m_bRightPressed)) {
        KillTimer(kDelayTimer);
        SetTimer(kRepeatTimer, kRepeatPeriod);
    } else if (id == kRepeatTimer) {
        if (m_bRightPressed) Scroll(SB_LINERIGHT);
        if (m_bLeftPressed) Scroll(SB_LINELEFT);
    }
}

void CPrettyScrollBarH::Scroll(WORD code) {
    Request(code, 0);
    UpdateFromMaster();
}

void CPrettyScrollBarH::Request(WORD code, int position) {
    m_pMaster->SendMessage(WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(position)), 0);
}
