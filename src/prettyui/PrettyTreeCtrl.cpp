#include "prettyui/PrettyTreeCtrl.h"

#include <algorithm>

#include "platform_gui/ui/PaintDC.h"
#include "prettyui/ToolkitMessages.h"

namespace PrettyUI {

void CPrettyTreeCtrl::PreSubclassWindow() {
    ModifyStyle(WS_HSCROLL | WS_VSCROLL, 0);
    // The vertical bar keeps its corner square, which MoveWithScrollBars
    // places beside the horizontal bar.
    m_VScroll.Create(this, false);
    m_HScroll.Create(this);
}

void CPrettyTreeCtrl::MoveWithScrollBars(const CRect& rect) {
    const int width = m_VScroll.GetWidth(), height = CPrettyScrollBarH::GetHeight();
    // A frame change, so that the one-pixel frame replaces whatever frame the
    // tree had even when it keeps its size.
    SetWindowPos(nullptr, rect.left, rect.top, rect.right - width - rect.left, rect.bottom - height - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    m_VScroll.MoveWindow(rect.right - width, rect.top, width, rect.bottom - height - rect.top + width);
    m_HScroll.MoveWindow(rect.left, rect.bottom - height, rect.right - width - rect.left, height);
}

void CPrettyTreeCtrl::UpdateScrollBars() {
    m_VScroll.UpdateFromMaster();
    m_HScroll.UpdateFromMaster();
}

BOOL CPrettyTreeCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (message) {
        case WM_VSCROLL:
        case WM_HSCROLL:
            HideStandardBars();
            *result = Default();
            HideStandardBars();
            return TRUE;
        case WM_NCCALCSIZE: {
            // The frame is the whole non-client area: no edge, no standard bar.
            if (!lParam) return TRUE;
            RECT& r = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0];
            r = RECT{r.left + 1, r.top + 1, std::max(r.left + 1, r.right - 1), std::max(r.top + 1, r.bottom - 1)};
            return TRUE;
        }
        case WM_NCPAINT:
            OnNcPaint();
            return TRUE;
        case WM_MOUSEWHEEL:
            // One line more than the tree's own wheel scrolling.
            SendMessage(WM_VSCROLL, GET_WHEEL_DELTA_WPARAM(wParam) < 0 ? SB_LINEDOWN : SB_LINEUP);
            [[fallthrough]];
        case TVM_ENSUREVISIBLE:
        case TVM_SELECTITEM:
        case WM_KEYDOWN:
            // The bars follow what the tree scrolled while it handled these.
            *result = Default();
            UpdateScrollBars();
            return TRUE;
        case WM_REFLECT_BASE + WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (!header || (header->code != TVN_SELCHANGED && header->code != TVN_ITEMEXPANDED)) break;
            UpdateScrollBars();
            return TRUE;
        }
        case WM_TREE_EXPANDED:
            HideStandardBars();
            return TRUE;
        default:
            break;
    }
    return CTreeCtrl::OnWndMsg(message, wParam, lParam, result);
}

void CPrettyTreeCtrl::OnNcPaint() {
    CWindowDC dc(this);
    CRect window;
    GetWindowRect(&window);
    const CRect frame(0, 0, window.Width(), window.Height());
    CBrush black(RGB(0, 0, 0));
    dc.FrameRect(&frame, &black);
}

}  // namespace PrettyUI
