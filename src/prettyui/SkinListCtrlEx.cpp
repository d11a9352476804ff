/*
 * Implements a report list that paints its own rows, grid lines and check boxes, and keeps two
 * separate bitmap scroll-bar windows beside it in the parent. PreSubclassWindow prepares the list
 * and header, creates the bars and places them. LayoutScrollBars and UpdateScrollBars then keep
 * the bars' position and thumbs in step as size, key, scroll and wheel messages arrive. Painting
 * goes through the shared helpers, and custom draw calls DrawGridLines and then DrawRow for each
 * row. A left press records the row under the pointer and starts a timer, and OnClickTimer later
 * toggles that row's check state.
 */
#include "prettyui/SkinListCtrlEx.h"

#include "platform_gui/ui/Cursors.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/ListRowHelpers.h"
#include "prettyui/SkinListCommon.h"

namespace PrettyUI {

namespace {

using Helpers::kGrid;

constexpr UINT kRowHeight = 19;

}  // namespace

// The vertical bar learns about the horizontal one before the layout, because LayoutScrollBars
// reads HasHorizontalBar to decide whether the vertical bar reaches down beside it. The flag is
// kept for OnShowWindow, and the show or hide is skipped while the bar has no window yet.
void CSkinListCtrlEx::SetScrollBarMode(bool horizontal) {
    m_bHScrollShown = horizontal;
    m_VScroll.SetHasHorizontalBar(horizontal);
    LayoutScrollBars();
    if (::IsWindow(m_HScroll)) m_HScroll.ShowWindow(horizontal ? SW_SHOW : SW_HIDE);
}

// DrawFrame and OnShowWindow both consult this flag, so a bar hidden here stays hidden when the
// list is shown again.
void CSkinListCtrlEx::SetFrameVisible(bool visible) {
    m_bVScrollShown = visible;
    if (::IsWindow(m_VScroll)) m_VScroll.ShowWindow(visible ? SW_SHOW : SW_HIDE);
}

void CSkinListCtrlEx::SetSelectionHighlight(bool enable, COLORREF colour) {
    m_bSelectionHighlight = enable;
    m_crSelectionHighlight = colour;
}

// The corner spans from the list's right edge to the bar's right edge, and from the list's top to
// 2 pixels below the bar's top. Example: a list with top 20 and right 210, a header 22 high and a
// 12-pixel bar put the bar at (210, 42), so the corner covers x 210 to 222 and y 20 to 44.
void CSkinListCtrlEx::DrawFrame(CWnd* parent, CDC* dc) {
    if (!m_bVScrollShown || !parent || !::IsWindow(m_VScroll)) return;
    const CRect list = Helpers::RectInParent(*this, *parent);
    const CRect bar = Helpers::RectInParent(m_VScroll, *parent);
    DrawGreyRamp(dc, list.right, list.top, bar.right, bar.top + 2);
    DrawFrameLine(dc, list.right, list.top, bar.right, bar.top + 2);
}

// Erasing is asked for, but OnWndMsg swallows WM_ERASEBKGND, so the background comes from
// OnPaint's fill.
void CSkinListCtrlEx::RedrawList() {
    Invalidate(TRUE);
}

void CSkinListCtrlEx::DrawBackground(CDC* dc, const CRect& rect) {
    dc->FillSolidRect(&rect, m_crBackground);
}

int CSkinListCtrlEx::HeaderHeight() const {
    // The layer lays the header out lazily, so its window may not have its
    // height yet.
    return ::IsWindow(m_Header) ? m_Header.GetHeight() : 0;
}

// The base runs first. LayoutScrollBars comes last because it does nothing until both bar windows
// exist, and it reads the height of the header prepared just before.
void CSkinListCtrlEx::PreSubclassWindow() {
    CListCtrl::PreSubclassWindow();
    Helpers::PrepareSkinList(*this, m_Header, m_Unchecked, m_Hover, m_Checkmark);
    m_VScroll.Create(this, false);
    m_HScroll.Create(this);
    LayoutScrollBars();
}

// In the parent's client coordinates, which already leave out the parent's
// frame and caption: the vertical bar beside the rows (and beside the
// horizontal bar when there is one), the horizontal bar below the list.
void CSkinListCtrlEx::LayoutScrollBars() {
    CWnd* parent = GetParent();
    if (!parent || !::IsWindow(m_VScroll) || !::IsWindow(m_HScroll)) return;
    const CRect list = Helpers::RectInParent(*this, *parent);
    // The vertical bar starts below the header; with no header window it starts at the list's top.
    const int top = list.top + HeaderHeight();
    const int below = m_VScroll.HasHorizontalBar() ? CPrettyScrollBarH::GetHeight() : 0;
    // Example: list top 20 and bottom 220, a header of 22 and a horizontal bar of 16 give top 42
    // and height 220 + 16 - 42 = 194. The vertical bar then ends at 236, level with the horizontal
    // bar's bottom; without the horizontal bar it ends at 220.
    m_VScroll.MoveWindow(list.right, top, m_VScroll.GetWidth(), list.bottom + below - top);
    m_HScroll.MoveWindow(list.left, list.bottom, list.Width() + 1, CPrettyScrollBarH::GetHeight());
    // After every move the bars reread the list's scroll state.
    UpdateScrollBars();
}

void CSkinListCtrlEx::UpdateScrollBars() {
    if (::IsWindow(m_VScroll)) m_VScroll.UpdateFromMaster();
    if (::IsWindow(m_HScroll)) m_HScroll.UpdateFromMaster();
}

BOOL CSkinListCtrlEx::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // When the shared helper claims a message it has answered it, and nothing below runs, the base
    // handler included.
    if (Helpers::AnswerSkinListMessage(*this, message, wParam, lParam, result, kRowHeight)) return TRUE;
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    *result = 0;
    switch (message) {
        // Erasing is skipped; OnPaint fills the background.
        case WM_ERASEBKGND:
            return TRUE;
        case WM_SIZE:
            *result = Default();
            LayoutScrollBars();
            return TRUE;
        case WM_KEYDOWN:
        case WM_KEYUP:
            // On the down the list view has not handled the key yet, since the base runs after the
            // switch. The refresh on the up catches any scroll the key caused.
            UpdateScrollBars();
            break;
        case WM_VSCROLL:
        case WM_HSCROLL:
            // These come from the bitmap bars. The list scrolls to the thumb and repaints whole,
            // and the list view never sees the message.
            Helpers::ScrollToThumb(*this, message, wParam);
            RedrawList();
            return TRUE;
        case WM_SETCURSOR:
            // With no cursor set, the base's handling applies.
            if (!m_hListCursor) break;
            ::SetCursor(m_hListCursor);
            *result = 1;
            return TRUE;
        case WM_MOUSEMOVE:
            OnMouseMove(point);
            break;
        case WM_LBUTTONDOWN:
            OnLButtonDown(point);
            break;
        case WM_LBUTTONUP:
            // The release still reaches the list view; the click timer looks for this cleared
            // flag.
            m_bLeftDown = false;
            break;
        case WM_TIMER:
            // Other timers go on to the base.
            if (wParam != kClickTimer) break;
            OnClickTimer();
            return TRUE;
        default:
            break;
    }
    return CListCtrl::OnWndMsg(message, wParam, lParam, result);
}

// Each bar is shown only while the list is shown and its own flag allows it.
void CSkinListCtrlEx::OnShowWindow(bool shown) {
    if (::IsWindow(m_HScroll)) m_HScroll.ShowWindow(shown && m_bHScrollShown ? SW_SHOW : SW_HIDE);
    if (!::IsWindow(m_VScroll)) return;
    m_VScroll.ShowWindow(shown && m_bVScrollShown ? SW_SHOW : SW_HIDE);
    m_VScroll.UpdateFromMaster();
}

void CSkinListCtrlEx::OnPaint() {
    // Only the part being painted is filled.
    Helpers::PaintSkinList(*this, m_Header, m_crBackground, [this](CDC& memory, const CRect&) {
        CRect clip;
        memory.GetClipBox(&clip);
        DrawBackground(&memory, clip);
    });
}

LRESULT CSkinListCtrlEx::OnCustomDraw(NMLVCUSTOMDRAW& draw) {
    // The helper picks the draw stage; at that stage the grid goes down before the row.
    return Helpers::SkinListCustomDraw(draw, [this, &draw] {
        DrawGridLines(&draw);
        DrawRow(&draw);
    });
}

// The frame starts one pixel above the row, on the pixel where the row above drew its bottom line,
// so neighbours share one line. Example: rows spanning 0 to 19 and 19 to 38 both draw a line at y
// 18.
void CSkinListCtrlEx::DrawGridLines(NMLVCUSTOMDRAW* draw) {
    const int row = static_cast<int>(draw->nmcd.dwItemSpec);
    CRect bounds;
    // A row without a rectangle gets no lines.
    if (!GetItemRect(row, &bounds, LVIR_BOUNDS)) return;
    CDC dc;
    // The custom-draw DC is only borrowed; Detach below stops the CDC from deleting it.
    dc.Attach(draw->nmcd.hdc);
    {
        // The inner scope lets the selector put the old pen and brush back, and lets the pen be
        // destroyed, before the DC is detached.
        CPen pen(PS_SOLID, 1, kGrid);
        Helpers::CGdiObjectSelector selector(&dc);
        selector.SelectPen(&pen);
        // A null brush makes Rectangle draw the outline only.
        selector.SelectBrush(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
        dc.Rectangle(bounds.left, bounds.top - 1, bounds.right, bounds.bottom);
        // Without a header window, one column is assumed.
        const int columns = m_Header.m_hWnd ? m_Header.GetItemCount() : 1;
        for (int column = 0; column < columns; ++column) {
            CRect cell;
            if (!GetSubItemRect(row, column, LVIR_BOUNDS, cell)) continue;
            // Each column gets a line one pixel left of its cell, from the row's top line down.
            dc.MoveTo(cell.left - 1, cell.top - 1);
            dc.LineTo(cell.left - 1, cell.bottom);
        }
    }
    dc.Detach();
}

// The column count follows the same rule as the grid lines. The helper calls DrawCheckBox with the
// rectangle the box goes in.
void CSkinListCtrlEx::DrawRow(NMLVCUSTOMDRAW* draw) {
    // A selected row keeps its text colour.
    Helpers::DrawSkinListRow(*this, m_Header.m_hWnd ? m_Header.GetItemCount() : 1, *draw,
                             {m_bSelectionHighlight, m_crSelectionHighlight, std::nullopt},
                             [this, draw](CDC* dc, const CRect& bounds) { DrawCheckBox(draw, dc, bounds); });
}

void CSkinListCtrlEx::DrawCheckBox(NMLVCUSTOMDRAW* draw, CDC* dc, const CRect& rect) {
    const int row = static_cast<int>(draw->nmcd.dwItemSpec);
    // The hovered row uses the hover bitmap. The last argument is true for any state image other
    // than 1, including 0.
    Helpers::DrawCheckBoxAt(*dc, Helpers::CheckBoxRect(m_Unchecked, rect).TopLeft(),
                            row == m_nHoverRow ? m_Hover : m_Unchecked, m_Checkmark,
                            Helpers::CheckStateImage(*this, row) != 1);
}

void CSkinListCtrlEx::OnMouseWheel(WPARAM wParam) {
    Helpers::ScrollByWheel(*this, wParam);
    // The wheel may have scrolled the list, so the bars are refreshed.
    UpdateScrollBars();
}

// -1, the "no row" value, is ignored; only the row's own rectangle is repainted.
void CSkinListCtrlEx::InvalidateRow(int row) {
    CRect bounds;
    if (row >= 0 && GetItemRect(row, &bounds, LVIR_BOUNDS)) InvalidateRect(&bounds);
}

void CSkinListCtrlEx::OnMouseMove(CPoint point) {
    // Leave tracking is asked for once; OnMouseLeave clears the flag so the next move asks again.
    if (!m_bLeaveTracked) {
        Helpers::TrackMouseLeave(*this);
        m_bLeaveTracked = true;
    }
    const int row = HitTest(point);
    // Nothing repaints while the pointer stays on one row. On a change, both the old and new rows
    // repaint so the hover bitmap moves, and HitTest's -1 off the rows clears the hover.
    if (row == m_nHoverRow) return;
    InvalidateRow(m_nHoverRow);
    InvalidateRow(row);
    m_nHoverRow = row;
}

void CSkinListCtrlEx::OnMouseLeave() {
    InvalidateRow(m_nHoverRow);
    m_nHoverRow = -1;
    m_bLeaveTracked = false;
}

void CSkinListCtrlEx::OnLButtonDown(CPoint point) {
    // The row may be -1. The press still reaches the list view, and a new press restarts the
    // timer.
    m_nClickRow = HitTest(point);
    m_bLeftDown = true;
    SetTimer(kClickTimer, Helpers::ClickWait());
}

// The list view takes the release of a press on a row itself, so the timer
// finds the button up and does the click's work.
void CSkinListCtrlEx::OnClickTimer() {
    // The helper is given the timer, the button flag and the pressed row, and toggles the row
    // through the callback.
    Helpers::RunClickTimer(*this, kClickTimer, m_bLeftDown, m_nClickRow,
                           [this](int row) { Helpers::ToggleCheckState(*this, row); });
}

}  // namespace PrettyUI
