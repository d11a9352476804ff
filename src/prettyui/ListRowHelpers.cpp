/*
 * Row helpers for the skinned report lists. Check marks live in the list view's state image bits,
 * thumb drags become pixel scrolls, and row texts are drawn cell by cell over the caller's
 * background.
 */
#include "prettyui/ListRowHelpers.h"

#include "platform_gui/ui/SystemMetrics.h"
#include "prettyui/GdiObjectSelector.h"
#include "xml/LangDictionary.h"

namespace PrettyUI::Helpers {

namespace {

constexpr UINT kUnchecked = 1;
constexpr UINT kChecked = 2;

}  // namespace

UINT CheckStateImage(const CListCtrl& list, int row) {
    // The state image index sits in bits 12 to 15 of the item state, so shifting by 12 gives it;
    // for example, a state of 0x2000 yields 2, which is checked.
    return list.GetItemState(row, LVIS_STATEIMAGEMASK) >> 12;
}

void ToggleCheckState(CListCtrl& list, int row) {
    list.SetItemState(row, INDEXTOSTATEIMAGEMASK(CheckStateImage(list, row) == kUnchecked ? kChecked : kUnchecked),
                      LVIS_STATEIMAGEMASK);
}

void ScrollToThumb(CListCtrl& list, UINT message, WPARAM wParam) {
    if (LOWORD(wParam) != SB_THUMBTRACK) {
        list.Default();
        return;
    }
    const bool vertical = message == WM_VSCROLL;
    // The thumb position in HIWORD is in the list's scroll units. For example, dragging from row 3
    // to row 10 gives 7, which the vertical branch multiplies by the row height.
    const int change = HIWORD(wParam) - list.GetScrollPos(vertical ? SB_VERT : SB_HORZ);
    CRect first;
    // With no row 0 the height is 0, so a vertical drag scrolls nothing.
    const int rowHeight = list.GetItemRect(0, &first, LVIR_BOUNDS) ? first.Height() : 0;
    list.Scroll(vertical ? CSize(0, change * rowHeight) : CSize(change, 0));
}

bool PrimaryButtonDown() {
    const int button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    return (GetAsyncKeyState(button) & 0x8000) != 0;
}

UINT ClickWait() {
    return GetDoubleClickTime();
}

CRect RectInParent(const CWnd& window, CWnd& parent) {
    CRect rect;
    window.GetWindowRect(&rect);
    parent.ScreenToClient(&rect);
    return rect;
}

void DrawRowTexts(CListCtrl& list, int columns, CDC& dc, int row, const CRect& bounds, int offset) {
    CGdiObjectSelector selector(&dc);
    selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
    dc.SetBkMode(TRANSPARENT);
    for (int column = 0; column < columns; ++column) {
        CRect cell;
        if (!list.GetSubItemRect(row, column, LVIR_BOUNDS, cell)) continue;
        if (column == 0) {
            cell.left = bounds.left + offset;
            CRect second;
            if (columns > 1 && list.GetSubItemRect(row, 1, LVIR_BOUNDS, second)) cell.right = second.left;
        }
        // A text wider than its cell ends in "..." instead of losing both
        // ends: a date cut at its start would read as another date.
        dc.DrawText(list.GetItemText(row, column), &cell,
                    DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | (column == 0 ? DT_LEFT : DT_CENTER));
    }
}

}  // namespace PrettyUI::Helpers
