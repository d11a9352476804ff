/*
 * Horizontal skinned scroll bar. It loads the left button, right button and thumb bitmaps when its
 * window is created. On each restored resize it places the buttons at the two ends, stretches a
 * channel bitmap between them and moves the thumb back to the start of the track. Draw puts these
 * pieces on the given DC with their key colours, and draws the thumb only while MasterLimit is
 * nonzero.
 */
#include "prettyui/PrettyScrollBarH.h"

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

}  // namespace

void CPrettyScrollBarH::Create(CWnd* master) {
    m_pMaster = master;
    BRIMVEL_ASSERT(CreateBarWindow(*this, master, false));
}

BOOL CPrettyScrollBarH::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Layout runs only for a restored size with nonzero width and height; minimizing and zero
    // sizes skip it. Every message still goes on to AxisScrollBar.
    if (message == WM_SIZE && wParam == SIZE_RESTORED && LOWORD(lParam) && HIWORD(lParam)) Layout();
    return AxisScrollBar::OnWndMsg(message, wParam, lParam, result);
}

LRESULT CPrettyScrollBarH::OnCreate() {
    // Default creates the window first; -1 aborts creation before any bitmap loads.
    if (Default() == -1) return -1;
    BRIMVEL_ASSERT(m_bmpFarButton.LoadBitmap(IDB_HSCROLL_RIGHT_BTN_UP));
    BRIMVEL_ASSERT(m_bmpNearButton.LoadBitmap(IDB_HSCROLL_LEFT_BTN_UP));
    BRIMVEL_ASSERT(m_bmpThumb.LoadBitmap(IDB_HSCROLL_THUMB));
    // The horizontal lengths are the bitmap widths: the thumb's and the left button's.
    m_nThumbLength = BitmapSize(m_bmpThumb).cx;
    m_nNearButtonLength = BitmapSize(m_bmpNearButton).cx;
    return 0;
}

void CPrettyScrollBarH::Layout() {
    CRect client;
    GetClientRect(&client);
    const CSize left = BitmapSize(m_bmpNearButton);
    const CSize right = BitmapSize(m_bmpFarButton);
    // For a 200-pixel client and 16-pixel buttons, the right button spans 183 to 200 and the track
    // is 183 - 16 = 167.
    m_rcFarButton = CRect(client.right - right.cx - 1, 0, client.right, right.cy);
    m_rcNearButton = CRect(0, 0, left.cx, left.cy);
    m_nTrackLength = m_rcFarButton.left - m_rcNearButton.right;
    // Too short for a channel: the old one and the thumb stay until the bar
    // grows again.
    if (m_nTrackLength < 1) return;
    ComposeChannel(m_bmpBackground, kChannel, CSize(m_nTrackLength, client.Height()), false);
    // Every layout moves the thumb back to the start of the track.
    m_nThumbStart = m_rcNearButton.right;
}

void CPrettyScrollBarH::Draw(CDC& dc) {
    DrawTransparentBitmap(dc, m_bmpNearButton, m_rcNearButton.left, m_rcNearButton.top, PrettyUI::kKeyMagenta);
    DrawTransparentBitmap(dc, m_bmpFarButton, m_rcFarButton.left, m_rcFarButton.top, PrettyUI::kKeyMagenta);
    DrawTransparentBitmap(dc, m_bmpBackground, m_rcNearButton.right, 0, PrettyUI::kKeyBlack);
    // The thumb is drawn only while MasterLimit is nonzero; the buttons and the channel are always
    // drawn.
    if (MasterLimit() != 0) DrawTransparentBitmap(dc, m_bmpThumb, m_nThumbStart, 0, PrettyUI::kKeyMagenta);
}
