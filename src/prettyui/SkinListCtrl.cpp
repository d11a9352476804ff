/*
 * Runs the skinned report list: it answers messages shared with the other skinned list through the
 * common helpers and handles sizing, keys, scrolling, cursor, mouse and its two timers itself.
 * Painting goes off-screen, then custom draw paints each row as background with grid lines, then
 * the row's pieces, then the drag frame on top. The separate scroll bar window sits in the parent
 * beside the list and is laid out again on every resize and updated after keys, wheel and show.
 */
#include "prettyui/SkinListCtrl.h"

#include <algorithm>

#include "platform_gui/ui/Cursors.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/ListRowHelpers.h"
#include "prettyui/SkinListCommon.h"

using PrettyUI::Helpers::CGdiObjectSelector;
using PrettyUI::Helpers::kGrid;

namespace {

constexpr COLORREF kHighlight = 0x6A240A;
constexpr COLORREF kHighlightText = 0xFFFFFF;
constexpr UINT kRowHeight = 20;

}  // namespace

CSkinListCtrl::CSkinListCtrl() : m_FrameBrush(0x000000), m_EraseBrush(kGrid) {}

void CSkinListCtrl::SetColumnText(int column, LPCWSTR text) {
    LVCOLUMNW description;
    description.mask = LVCF_TEXT;
    description.pszText = const_cast<LPWSTR>(text);
    SetColumn(column, &description);
    // A new title may no longer fit its column, so the columns are fitted again once the header
    // exists.
    if (::IsWindow(m_Header)) m_Header.FitColumnsToTitles();
}

void CSkinListCtrl::RedrawList() {
    Invalidate(TRUE);
}

void CSkinListCtrl::DrawBackground(CDC* dc, const CRect& rect) {
    dc->FillSolidRect(&rect, m_crBackground);
}

COLORREF CSkinListCtrl::GetRowColor(int, int) {
    return 0xFFFFFF;
}

void CSkinListCtrl::PreSubclassWindow() {
    CListCtrl::PreSubclassWindow();
    PrettyUI::Helpers::PrepareSkinList(*this, m_Header, m_Unchecked, m_Hover, m_Checkmark);
    m_VScroll.Create(this, false);
    LayoutScrollBar();
}

// Beside the list's right edge, below the header, in the parent's client
// coordinates (which already leave out the parent's frame and caption).
void CSkinListCtrl::LayoutScrollBar() {
    CWnd* parent = GetParent();
    if (!parent || !::IsWindow(m_VScroll)) return;
    const CRect list = PrettyUI::Helpers::RectInParent(*this, *parent);
    // The layer lays the header out lazily, so its window may not have its
    // height yet.
    const int headerHeight = ::IsWindow(m_Header) ? m_Header.GetHeight() : 0;
    const int width = m_VScroll.GetWidth();
    m_VScroll.MoveWindow(list.right, list.top + headerHeight, width, list.Height() - headerHeight);
    m_VScroll.SetHasHorizontalBar(false);
    m_VScroll.UpdateFromMaster();
}

BOOL CSkinListCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The messages shared with the other skinned list go first; the rest fall through to the
    // switch below.
    if (PrettyUI::Helpers::AnswerSkinListMessage(*this, message, wParam, lParam, result, kRowHeight)) return TRUE;
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    *result = 0;
    switch (message) {
        case WM_ERASEBKGND:
            *result = 1;
            return TRUE;
        case WM_SIZE:
            *result = Default();
            // The list view resizes first; the bar then follows the new rectangle and the whole
            // list repaints.
            LayoutScrollBar();
            Invalidate(TRUE);
            return TRUE;
        case WM_KEYDOWN:
        case WM_KEYUP:
            // Keys can move the list, so the bar reads its position again; the list view still
            // gets the key.
            m_VScroll.UpdateFromMaster();
            break;
        case WM_VSCROLL:
        case WM_HSCROLL:
            OnScroll(message, wParam);
            return TRUE;
        case WM_SETCURSOR:
            ::SetCursor(LoadCursor(nullptr, m_nCrossCursor == 1 ? IDC_CROSS : IDC_ARROW));
            *result = 1;
            return TRUE;
        case WM_MOUSEMOVE:
            OnMouseMove(point);
            break;
        case WM_LBUTTONDOWN:
            // A press that OnLButtonDown does not take over reaches the list view as usual.
            if (!OnLButtonDown(point)) break;
            return TRUE;
        case WM_LBUTTONUP:
            OnLButtonUp(point);
            return TRUE;
        case WM_LBUTTONDBLCLK:
            // The double click still goes on to the list view after the pending click is dropped.
            CancelClick();
            break;
        case WM_TIMER:
            // Timers that are not the list's own go on to the list view.
            if (wParam != kAutoScrollTimer && wParam != kClickTimer) break;
            OnTimer(wParam);
            return TRUE;
        default:
            break;
    }
    return CListCtrl::OnWndMsg(message, wParam, lParam, result);
}

void CSkinListCtrl::OnShowWindow(bool shown) {
    if (!::IsWindow(m_VScroll)) return;
    // The bar shows only when both the list is shown and the bar is wanted, and it is raised above
    // siblings so it is not hidden under them.
    if (shown && m_bVScrollShown) {
        m_VScroll.ShowWindow(SW_SHOW);
        m_VScroll.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        m_VScroll.Invalidate();
    } else {
        m_VScroll.ShowWindow(SW_HIDE);
    }
    m_VScroll.UpdateFromMaster();
}

void CSkinListCtrl::OnPaint() {
    PrettyUI::Helpers::PaintSkinList(*this, m_Header, m_crBackground,
                                     [this](CDC& memory, const CRect& client) { DrawBackground(&memory, client); });
}

LRESULT CSkinListCtrl::OnCustomDraw(NMLVCUSTOMDRAW& draw) {
    // The order matters: background and grid first, then the row's pieces over them, then the drag
    // frame last so nothing covers it.
    return PrettyUI::Helpers::SkinListCustomDraw(draw, [this, &draw] {
        CDC dc;
        dc.Attach(draw.nmcd.hdc);
        DrawRowBackground(dc, static_cast<int>(draw.nmcd.dwItemSpec));
        dc.Detach();
        DrawRow(&draw);
        DrawDragFrame();
    });
}

void CSkinListCtrl::DrawRowBackground(CDC& dc, int row) {
    CRect bounds;
    if (!GetItemRect(row, &bounds, LVIR_BOUNDS)) return;
    // The fill leaves 3 pixels at each side and the row's top pixel, which keeps the line of the
    // row above visible.
    const CRect fill(bounds.left + 3, bounds.top + 1, bounds.right - 3, bounds.bottom);
    dc.FillSolidRect(&fill, GetRowColor(row, fill.top));
    // A row whose fill starts at or above the client's top edge gets its colour but no grid lines.
    if (fill.top <= 0) return;
    CPen pen(PS_SOLID, 1, kGrid);
    CGdiObjectSelector selector(&dc);
    selector.SelectPen(&pen);
    dc.MoveTo(fill.left, bounds.bottom);
    dc.LineTo(fill.right + 1, bounds.bottom);
    const int columns = m_Header.m_hWnd ? m_Header.GetItemCount() : 1;
    // Each column after the first gets a vertical line one pixel left of its cell, from the line
    // above down to the row's bottom.
    for (int column = 1; column < columns; ++column) {
        CRect cell;
        if (!GetSubItemRect(row, column, LVIR_BOUNDS, cell)) continue;
        dc.MoveTo(cell.left - 1, cell.top - 1);
        dc.LineTo(cell.left - 1, cell.bottom);
    }
}

void CSkinListCtrl::DrawRow(NMLVCUSTOMDRAW* draw) {
    const int offset = PrettyUI::Helpers::DrawSkinListRow(
        *this, m_Header.m_hWnd ? m_Header.GetItemCount() : 1, *draw,
        {m_bHighlightSelection, kHighlight, kHighlightText},
        [this, draw](CDC* dc, const CRect& bounds) { DrawCheckBox(draw, dc, bounds); });
    // The box and the image are what a click ticks the row by.
    if (offset >= 0) m_nCheckAreaWidth = std::max(m_nCheckAreaWidth, offset);
}

void CSkinListCtrl::DrawRowTexts(CDC& dc, int row, const CRect& bounds, int offset) {
    PrettyUI::Helpers::DrawRowTexts(*this, m_Header.m_hWnd ? m_Header.GetItemCount() : 1, dc, row, bounds, offset);
}

void CSkinListCtrl::DrawCheckBox(NMLVCUSTOMDRAW* draw, CDC* dc, const CRect& rect) {
    const int row = static_cast<int>(draw->nmcd.dwItemSpec);
    // The hover row shows the hover box; any state image other than 1 counts as checked and gets
    // the mark.
    PrettyUI::Helpers::DrawCheckBoxAt(*dc, CheckBitmapRect(rect).TopLeft(), row == m_nHoverRow ? m_Hover : m_Unchecked,
                                      m_Checkmark, StateImage(row) != 1);
}

void CSkinListCtrl::TrackMouseLeave() {
    PrettyUI::Helpers::TrackMouseLeave(*this);
    m_bLeaveTracked = true;
}

void CSkinListCtrl::OnScroll(UINT message, WPARAM wParam) {
    PrettyUI::Helpers::ScrollToThumb(*this, message, wParam);
    RedrawList();
}

void CSkinListCtrl::OnMouseWheel(WPARAM wParam) {
    PrettyUI::Helpers::ScrollByWheel(*this, wParam);
    m_VScroll.UpdateFromMaster();
}
