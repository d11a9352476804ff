#include "prettyui/PrettyScrollBarV.h"

#include <algorithm>

#include "platform_gui/ui/PaintDC.h"
#include "prettyui/Artwork.h"
#include "prettyui/ScrollBarParts.h"
#include "prettyui/TransparentBitmap.h"
#include "shared/Assertion.h"

using namespace PrettyUI::ScrollBars;

namespace {

constexpr UINT IDB_VSCROLL_THUMB = 4045;
constexpr UINT IDB_VSCROLL_BOTTOM_BTN_UP = 4046;
constexpr UINT IDB_VSCROLL_TOP_BTN_UP = 4048;
constexpr UINT IDB_SCROLL_CROSS = 4049;
constexpr ChannelPieces kChannel{4050, 4047, 4051};

constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT_PTR kDelayTimer = 2;
constexpr UINT kRepeatDelay = 250;
constexpr UINT kRepeatPeriod = 50;

}  // namespace

void CPrettyScrollBarV::Create(CWnd* master, bool insideMaster) {
    m_pMaster = master;
    BRIMVEL_ASSERT(CreateBarWindow(*this, master, insideMaster));
}

int CPrettyScrollBarV::GetWidth() const {
    const int width = BitmapSize(m_bmpTopButton).cx;
    return width ? width : 15;
}

int CPrettyScrollBarV::GetMinimumLength() const {
    return BitmapSize(m_bmpTopButton).cy + (m_bHasHorizontalBar ? BitmapSize(m_bmpCross).cy : 0) +
           BitmapSize(m_bmpBottomButton).cy + BitmapSize(m_bmpThumb).cy;
}

void CPrettyScrollBarV::UpdateFromMaster() {
    if (!::IsWindow(m_hWnd)) return;
    if (m_bNeedsLayout) Layout();
    const int offset = ThumbOffset(m_pMaster->GetScrollPos(SB_VERT), m_pMaster->GetScrollLimit(SB_VERT), Range());
    m_nThumbTop = m_rcTopButton.bottom + offset;
    Redraw();
}

BOOL CPrettyScrollBarV::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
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
            *result = 0;
            return TRUE;
        case WM_LBUTTONUP:
            OnButtonUp(point);
            return FALSE;
        case WM_MOUSEMOVE:
            if (m_bDragging) DragTo(point.y);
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
            if (wParam == SIZE_RESTORED) m_bNeedsLayout = true;
            return FALSE;
        default:
            return CStatic::OnWndMsg(message, wParam, lParam, result);
    }
}

LRESULT CPrettyScrollBarV::OnCreate() {
    if (Default() == -1) return -1;
    BRIMVEL_ASSERT(m_bmpBottomButton.LoadBitmap(IDB_VSCROLL_BOTTOM_BTN_UP));
    BRIMVEL_ASSERT(m_bmpTopButton.LoadBitmap(IDB_VSCROLL_TOP_BTN_UP));
    BRIMVEL_ASSERT(m_bmpThumb.LoadBitmap(IDB_VSCROLL_THUMB));
    BRIMVEL_ASSERT(m_bmpCross.LoadBitmap(IDB_SCROLL_CROSS));
    m_nThumbHeight = BitmapSize(m_bmpThumb).cy;
    m_nTopButtonHeight = BitmapSize(m_bmpTopButton).cy;
    return 0;
}

void CPrettyScrollBarV::Layout() {
    CRect client;
    GetClientRect(&client);
    const CSize top = BitmapSize(m_bmpTopButton);
    const CSize bottom = BitmapSize(m_bmpBottomButton);
    m_rcTopButton = CRect(0, 0, top.cx, top.cy);
    m_rcBottomButton = CRect(0, client.bottom - bottom.cy - 1, bottom.cx, client.bottom);
    if (m_bHasHorizontalBar) m_rcBottomButton.OffsetRect(0, -BitmapSize(m_bmpCross).cy);
    m_nTrackLength = m_rcBottomButton.top - m_rcTopButton.bottom;
    // Too short for a channel: the old one and the thumb stay until the bar
    // grows again.
    if (m_nTrackLength < 1) return;
    ComposeChannel(m_bmpBackground, kChannel, CSize(client.Width(), m_nTrackLength), true);
    m_nThumbTop = m_rcTopButton.bottom;
    m_bNeedsLayout = false;
}

void CPrettyScrollBarV::Draw(CDC& dc) {
    if (m_bNeedsLayout) Layout();
    CRect client;
    GetClientRect(&client);
    DrawTransparentBitmap(dc, m_bmpTopButton, m_rcTopButton.left, m_rcTopButton.top, PrettyUI::kKeyMagenta);
    DrawTransparentBitmap(dc, m_bmpBottomButton, m_rcBottomButton.left, m_rcBottomButton.top, PrettyUI::kKeyMagenta);
    if (m_bHasHorizontalBar) {
        DrawTransparentBitmap(dc, m_bmpCross, 0, client.bottom - BitmapSize(m_bmpCross).cy, PrettyUI::kKeyBlack);
    }
    DrawTransparentBitmap(dc, m_bmpBackground, 0, m_rcTopButton.bottom, PrettyUI::kKeyBlack);
    if (m_pMaster->GetScrollLimit(SB_VERT) != 0) {
        DrawTransparentBitmap(dc, m_bmpThumb, 0, m_nThumbTop, PrettyUI::kKeyWhite);
    }
}

void CPrettyScrollBarV::Redraw() {
    // The master may have closed the bar while it handled a request.
    if (!::IsWindow(m_hWnd)) return;
    CClientDC dc(this);
    Draw(dc);
}

CRect CPrettyScrollBarV::ThumbRect() const {
    CRect client;
    GetClientRect(&client);
    return CRect(0, m_nThumbTop, client.right, m_nThumbTop + m_nThumbHeight);
}

void CPrettyScrollBarV::OnButtonDown(CPoint point) {
    // A dropped combo list holds the capture and forwards its presses here;
    // taking the capture from it would close the list.
    if (!::GetCapture()) SetCapture();
    m_bHeld = true;
    if (ThumbRect().PtInRect(point)) {
        m_bDragging = true;
        m_nDragOffset = point.y - m_nThumbTop;
    } else if (m_rcBottomButton.PtInRect(point)) {
        m_bBottomPressed = true;
        SetTimer(kDelayTimer, kRepeatDelay);
    } else if (m_rcTopButton.PtInRect(point)) {
        m_bTopPressed = true;
        SetTimer(kDelayTimer, kRepeatDelay);
    }
}

void CPrettyScrollBarV::OnButtonUp(CPoint point) {
    KillTimer(kRepeatTimer);
    KillTimer(kDelayTimer);
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    m_bHeld = false;
    if (m_rcTopButton.PtInRect(point) && m_bTopPressed) {
        Scroll(SB_LINEUP);
    } else if (m_rcBottomButton.PtInRect(point) && m_bBottomPressed) {
        Scroll(SB_LINEDOWN);
    } else if (!ThumbRect().PtInRect(point) && !m_bDragging) {
        Scroll(point.y > m_nThumbTop ? SB_PAGEDOWN : SB_PAGEUP);
    }
    m_bTopPressed = m_bBottomPressed = m_bDragging = false;
}

void CPrettyScrollBarV::DragTo(int y) {
    const int range = Range();
    // No room to move: the thumb stays at the top, and there is nothing to
    // divide by.
    if (range <= 0) return;
    const int offset = std::clamp(y - m_nDragOffset - m_nTopButtonHeight, 0, range);
    m_nThumbTop = m_nTopButtonHeight + offset;
    Request(SB_THUMBTRACK, DragPosition(offset, range, m_pMaster->GetScrollLimit(SB_VERT)));
    Redraw();
}

void CPrettyScrollBarV::OnTimer(UINT_PTR id) {
    if (id == kDelayTimer && (m_bTopPressed || m_bBottomPressed)) {
        KillTimer(kDelayTimer);
        SetTimer(kRepeatTimer, kRepeatPeriod);
    } else if (id == kRepeatTimer) {
        if (m_bBottomPressed) Scroll(SB_LINEDOWN);
        if (m_bTopPressed) Scroll(SB_LINEUP);
    }
}

void CPrettyScrollBarV::Scroll(WORD code) {
    Request(code, 0);
    UpdateFromMaster();
}

void CPrettyScrollBarV::Request(WORD code, int position) {
    m_pMaster->SendMessage(WM_VSCROLL, MAKEWPARAM(code, static_cast<WORD>(position)), 0);
}
