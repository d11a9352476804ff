/*
 * Vertical bitmap scroll bar. OnCreate loads the button, thumb and corner bitmaps and sets the
 * base's thumb and near-button lengths from them. A restored resize marks the layout stale, and
 * Draw lays the bar out before painting, so the channel bitmap is composed again only after a size
 * change. Presses go to the base's OnButtonDown, and every other message goes to the base.
 */
#include "prettyui/PrettyScrollBarV.h"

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
// Start cap, middle and end cap of the track, in ChannelPieces order; ComposeChannel stretches the
// middle between the caps.
constexpr ChannelPieces kChannel{4050, 4047, 4051};

}  // namespace

void CPrettyScrollBarV::Create(CWnd* master, bool insideMaster) {
    m_pMaster = master;
    // CreateBarWindow fails for a null master or for a master without a window.
    BRIMVEL_ASSERT(CreateBarWindow(*this, master, insideMaster));
}

int CPrettyScrollBarV::GetWidth() const {
    const int width = BitmapSize(m_bmpNearButton).cx;
    // A zero width means the near-button bitmap is not loaded yet (before OnCreate) or cannot be
    // read, since BitmapSize answers 0 x 0 then.
    return width ? width : 15;
}

int CPrettyScrollBarV::GetMinimumLength() const {
    // With buttons 15 high, a 15-high corner square and a 20-high thumb, this gives 65, or 50
    // without a horizontal bar.
    return BitmapSize(m_bmpNearButton).cy + (m_bHasHorizontalBar ? BitmapSize(m_bmpCross).cy : 0) +
           BitmapSize(m_bmpFarButton).cy + BitmapSize(m_bmpThumb).cy;
}

BOOL CPrettyScrollBarV::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // A double-click is handled as a second press, so quick repeated clicks each act.
            OnButtonDown(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            *result = 0;
            return TRUE;
        case WM_SIZE:
            // Returning FALSE lets the base see the resize as well; only a restored size marks the
            // layout stale.
            if (wParam == SIZE_RESTORED) m_bNeedsLayout = true;
            return FALSE;
        default:
            return AxisScrollBar::OnWndMsg(message, wParam, lParam, result);
    }
}

LRESULT CPrettyScrollBarV::OnCreate() {
    // -1 from the default handling means creation failed, and returning it aborts the window.
    if (Default() == -1) return -1;
    BRIMVEL_ASSERT(m_bmpFarButton.LoadBitmap(IDB_VSCROLL_BOTTOM_BTN_UP));
    BRIMVEL_ASSERT(m_bmpNearButton.LoadBitmap(IDB_VSCROLL_TOP_BTN_UP));
    BRIMVEL_ASSERT(m_bmpThumb.LoadBitmap(IDB_VSCROLL_THUMB));
    BRIMVEL_ASSERT(m_bmpCross.LoadBitmap(IDB_SCROLL_CROSS));
    m_nThumbLength = BitmapSize(m_bmpThumb).cy;
    m_nNearButtonLength = BitmapSize(m_bmpNearButton).cy;
    return 0;
}

void CPrettyScrollBarV::LayOutIfNeeded() {
    if (m_bNeedsLayout) Layout();
}

void CPrettyScrollBarV::Layout() {
    CRect client;
    GetClientRect(&client);
    const CSize top = BitmapSize(m_bmpNearButton);
    const CSize bottom = BitmapSize(m_bmpFarButton);
    m_rcNearButton = CRect(0, 0, top.cx, top.cy);
    // The far button ends at the client's bottom and starts one pixel above its bitmap's height.
    // With a 200-high client and a 15-high bitmap its top is 184, and the track is 169 below a
    // 15-high near button; a 15-high corner square lifts it to 169, leaving a track of 154.
    m_rcFarButton = CRect(0, client.bottom - bottom.cy - 1, bottom.cx, client.bottom);
    if (m_bHasHorizontalBar) m_rcFarButton.OffsetRect(0, -BitmapSize(m_bmpCross).cy);
    m_nTrackLength = m_rcFarButton.top - m_rcNearButton.bottom;
    // Too short for a channel: the old one and the thumb stay until the bar
    // grows again.
    if (m_nTrackLength < 1) return;
    ComposeChannel(m_bmpBackground, kChannel, CSize(client.Width(), m_nTrackLength), true);
    // The layout flag clears only after a channel has been composed, so a bar that is too short
    // lays out again on each draw.
    m_nThumbStart = m_rcNearButton.bottom;
    m_bNeedsLayout = false;
}

void CPrettyScrollBarV::Draw(CDC& dc) {
    LayOutIfNeeded();
    CRect client;
    GetClientRect(&client);
    DrawTransparentBitmap(dc, m_bmpNearButton, m_rcNearButton.left, m_rcNearButton.top, PrettyUI::kKeyMagenta);
    DrawTransparentBitmap(dc, m_bmpFarButton, m_rcFarButton.left, m_rcFarButton.top, PrettyUI::kKeyMagenta);
    if (m_bHasHorizontalBar) {
        // The corner square sits at the client's bottom, below the lifted far button.
        DrawTransparentBitmap(dc, m_bmpCross, 0, client.bottom - BitmapSize(m_bmpCross).cy, PrettyUI::kKeyBlack);
    }
    DrawTransparentBitmap(dc, m_bmpBackground, 0, m_rcNearButton.bottom, PrettyUI::kKeyBlack);
    // Without a limit the master cannot scroll, so no thumb is drawn.
    if (MasterLimit() != 0) DrawTransparentBitmap(dc, m_bmpThumb, 0, m_nThumbStart, PrettyUI::kKeyWhite);
}
