#include "prettyui/SkinListCtrlEx.h"

#include "platform_gui/gdi/ImageList.h"
#include "platform_gui/ui/Cursors.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/ListRowHelpers.h"
#include "prettyui/MemDC.h"
#include "prettyui/TransparentBitmap.h"
#include "shared/Assertion.h"
#include "xml/LangDictionary.h"

namespace PrettyUI {

namespace {

using Helpers::IDB_CHECK_HOVER;
using Helpers::IDB_CHECK_MARK;
using Helpers::IDB_CHECK_UNCHECKED;
using Helpers::kCheckKey;
using Helpers::kGlowText;
using Helpers::kGrid;

constexpr UINT kRowHeight = 19;

}  // namespace

void CSkinListCtrlEx::SetScrollBarMode(bool horizontal) {
    m_bHScrollShown = horizontal;
    m_VScroll.SetHasHorizontalBar(horizontal);
    LayoutScrollBars();
    if (::IsWindow(m_HScroll)) m_HScroll.ShowWindow(horizontal ? SW_SHOW : SW_HIDE);
}

void CSkinListCtrlEx::SetFrameVisible(bool visible) {
    m_bVScrollShown = visible;
    if (::IsWindow(m_VScroll)) m_VScroll.ShowWindow(visible ? SW_SHOW : SW_HIDE);
}

void CSkinListCtrlEx::SetSelectionHighlight(bool enable, COLORREF colour) {
    m_bSelectionHighlight = enable;
    m_crSelectionHighlight = colour;
}

void CSkinListCtrlEx::DrawFrame(CWnd* parent, CDC* dc) {
    if (!m_bVScrollShown || !parent || !::IsWindow(m_VScroll)) return;
    const CRect list = Helpers::RectInParent(*this, *parent);
    const CRect bar = Helpers::RectInParent(m_VScroll, *parent);
    DrawGreyRamp(dc, list.right, list.top, bar.right, bar.top + 2);
    DrawFrameLine(dc, list.right, list.top, bar.right, bar.top + 2);
}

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

void CSkinListCtrlEx::PreSubclassWindow() {
    CListCtrl::PreSubclassWindow();
    if (const auto header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER))) m_Header.SubclassWindow(header);
    BRIMVEL_REQUIRE(m_Unchecked.LoadBitmap(IDB_CHECK_UNCHECKED), "m_Unchecked.LoadBitmap(IDB_CHECK_UNCHECKED)");
    BRIMVEL_REQUIRE(m_Hover.LoadBitmap(IDB_CHECK_HOVER), "m_Hover.LoadBitmap(IDB_CHECK_HOVER)");
    BRIMVEL_REQUIRE(m_Checkmark.LoadBitmap(IDB_CHECK_MARK), "m_Checkmark.LoadBitmap(IDB_CHECK_MARK)");
    ShowScrollBar(SB_BOTH, FALSE);
    InitializeFlatSB(m_hWnd);
    FlatSB_EnableScrollBar(m_hWnd, SB_BOTH, ESB_DISABLE_BOTH);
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
    const int top = list.top + HeaderHeight();
    const int below = m_VScroll.HasHorizontalBar() ? CPrettyScrollBarH::GetHeight() : 0;
    m_VScroll.MoveWindow(list.right, top, m_VScroll.GetWidth(), list.bottom + below - top);
    m_HScroll.MoveWindow(list.left, list.bottom, list.Width() + 1, CPrettyScrollBarH::GetHeight());
    UpdateScrollBars();
}

void CSkinListCtrlEx::UpdateScrollBars() {
    if (::IsWindow(m_VScroll)) m_VScroll.UpdateFromMaster();
    if (::IsWindow(m_HScroll)) m_HScroll.UpdateFromMaster();
}

BOOL CSkinListCtrlEx::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    *result = 0;
    switch (message) {
        case WM_PAINT:
            OnPaint();
            return TRUE;
        case WM_ERASEBKGND:
            return TRUE;
        case WM_REFLECT_BASE + WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (!header || header->code != NM_CUSTOMDRAW) break;
            *result = OnCustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
            return TRUE;
        }
        case WM_REFLECT_BASE + WM_MEASUREITEM:
            if (lParam) reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = kRowHeight;
            *result = TRUE;
            return TRUE;
        case WM_SIZE:
            *result = Default();
            LayoutScrollBars();
            return TRUE;
        case WM_SHOWWINDOW:
            *result = Default();
            OnShowWindow(wParam != 0);
            return TRUE;
        case WM_KEYDOWN:
        case WM_KEYUP:
            UpdateScrollBars();
            break;
        case WM_MOUSEWHEEL:
            OnMouseWheel(wParam);
            return TRUE;
        case WM_VSCROLL:
        case WM_HSCROLL:
            Helpers::ScrollToThumb(*this, message, wParam);
            RedrawList();
            return TRUE;
        case WM_SETCURSOR:
            if (!m_hListCursor) break;
            ::SetCursor(m_hListCursor);
            *result = 1;
            return TRUE;
        case WM_MOUSEMOVE:
            OnMouseMove(point);
            break;
        case WM_MOUSELEAVE:
            OnMouseLeave();
            return TRUE;
        case WM_LBUTTONDOWN:
            OnLButtonDown(point);
            break;
        case WM_LBUTTONUP:
            m_bLeftDown = false;
            break;
        case WM_TIMER:
            if (wParam != kClickTimer) break;
            OnClickTimer();
            return TRUE;
        default:
            break;
    }
    return CListCtrl::OnWndMsg(message, wParam, lParam, result);
}

void CSkinListCtrlEx::OnShowWindow(bool shown) {
    if (::IsWindow(m_HScroll)) m_HScroll.ShowWindow(shown && m_bHScrollShown ? SW_SHOW : SW_HIDE);
    if (!::IsWindow(m_VScroll)) return;
    m_VScroll.ShowWindow(shown && m_bVScrollShown ? SW_SHOW : SW_HIDE);
    m_VScroll.UpdateFromMaster();
}

void CSkinListCtrlEx::OnPaint() {
    CPaintDC dc(this);
    if (::IsWindow(m_Header) && m_Header.IsWindowVisible()) {
        CRect header;
        m_Header.GetWindowRect(&header);
        ScreenToClient(&header);
        dc.ExcludeClipRect(&header);
    }
    CRect client;
    GetClientRect(&client);
    Helpers::CMemDC memory(&dc, client, true);
    CRect clip;
    memory.GetClipBox(&clip);
    DrawBackground(&memory, clip);
    SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(m_crBackground));
    DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(HDC(memory)), 0);
}

LRESULT CSkinListCtrlEx::OnCustomDraw(NMLVCUSTOMDRAW& draw) {
    switch (draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_PREERASE:
            return CDRF_SKIPDEFAULT;
        case CDDS_ITEMPREPAINT:
            DrawGridLines(&draw);
            DrawRow(&draw);
            return CDRF_SKIPDEFAULT;
        default:
            return 0;
    }
}

void CSkinListCtrlEx::DrawGridLines(NMLVCUSTOMDRAW* draw) {
    const int row = static_cast<int>(draw->nmcd.dwItemSpec);
    CRect bounds;
    if (!GetItemRect(row, &bounds, LVIR_BOUNDS)) return;
    CDC dc;
    dc.Attach(draw->nmcd.hdc);
    {
        CPen pen(PS_SOLID, 1, kGrid);
        Helpers::CGdiObjectSelector selector(&dc);
        selector.SelectPen(&pen);
        selector.SelectBrush(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
        dc.Rectangle(bounds.left, bounds.top - 1, bounds.right, bounds.bottom);
        const int columns = m_Header.m_hWnd ? m_Header.GetItemCount() : 1;
        for (int column = 0; column < columns; ++column) {
            CRect cell;
            if (!GetSubItemRect(row, column, LVIR_BOUNDS, cell)) continue;
            dc.MoveTo(cell.left - 1, cell.top - 1);
            dc.LineTo(cell.left - 1, cell.bottom);
        }
    }
    dc.Detach();
}

void CSkinListCtrlEx::DrawRow(NMLVCUSTOMDRAW* draw) {
    const int row = static_cast<int>(draw->nmcd.dwItemSpec);
    CRect bounds;
    if (!GetItemRect(row, &bounds, LVIR_BOUNDS)) return;
    CDC dc;
    dc.Attach(draw->nmcd.hdc);
    int offset = 5;
    const COLORREF oldText = dc.GetTextColor();
    const UINT state = GetItemState(row, LVIS_SELECTED | LVIS_GLOW);
    if (m_bSelectionHighlight && (state & LVIS_SELECTED)) dc.FillSolidRect(&bounds, m_crSelectionHighlight);
    if (state & LVIS_GLOW) dc.SetTextColor(kGlowText);
    if (GetExtendedStyle() & LVS_EX_CHECKBOXES) {
        DrawCheckBox(draw, &dc, bounds);
        offset = 25;
    }
    LVITEMW item;
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    const HIMAGELIST images = GetImageList(LVSIL_NORMAL);
    if (images && GetItem(&item) && item.iImage != -1) {
        ImageList_Draw(images, item.iImage, dc, bounds.left + offset, bounds.top + 1, ILD_TRANSPARENT);
        offset += 24;
    }
    Helpers::DrawRowTexts(*this, m_Header.m_hWnd ? m_Header.GetItemCount() : 1, dc, row, bounds, offset);
    dc.SetTextColor(oldText);
    dc.Detach();
}

void CSkinListCtrlEx::DrawCheckBox(NMLVCUSTOMDRAW* draw, CDC* dc, const CRect& rect) {
    const int row = static_cast<int>(draw->nmcd.dwItemSpec);
    BITMAP size{};
    m_Unchecked.GetBitmap(&size);
    const int x = rect.left + 4;
    const int y = rect.top + (rect.Height() - size.bmHeight) / 2 + 1;
    DrawTransparentBitmap(*dc, row == m_nHoverRow ? m_Hover : m_Unchecked, x, y, kCheckKey);
    if (Helpers::CheckStateImage(*this, row) != 1) DrawTransparentBitmap(*dc, m_Checkmark, x, y, kCheckKey);
}

void CSkinListCtrlEx::OnMouseWheel(WPARAM wParam) {
    SendMessage(WM_VSCROLL, GET_WHEEL_DELTA_WPARAM(wParam) < 0 ? SB_LINEDOWN : SB_LINEUP);
    Default();
    UpdateScrollBars();
}

void CSkinListCtrlEx::InvalidateRow(int row) {
    CRect bounds;
    if (row >= 0 && GetItemRect(row, &bounds, LVIR_BOUNDS)) InvalidateRect(&bounds);
}

void CSkinListCtrlEx::OnMouseMove(CPoint point) {
    if (!m_bLeaveTracked) {
        TRACKMOUSEEVENT options;
        options.cbSize = sizeof options;
        options.dwFlags = TME_LEAVE;
        options.hwndTrack = m_hWnd;
        BRIMVEL_REQUIRE(_TrackMouseEvent(&options), "_TrackMouseEvent(&options)");
        m_bLeaveTracked = true;
    }
    const int row = HitTest(point);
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
    m_nClickRow = HitTest(point);
    m_bLeftDown = true;
    SetTimer(kClickTimer, Helpers::ClickWait());
}

// The list view takes the release of a press on a row itself, so the timer
// finds the button up and does the click's work.
void CSkinListCtrlEx::OnClickTimer() {
    KillTimer(kClickTimer);
    if (!m_bLeftDown) return;
    if (Helpers::PrimaryButtonDown()) {
        SetTimer(kClickTimer, Helpers::ClickWait());
        return;
    }
    m_bLeftDown = false;
    CPoint point;
    ::GetCursorPos(&point);
    ScreenToClient(&point);
    const int row = HitTest(point);
    if (row < 0 || row != m_nClickRow) return;
    Helpers::ToggleCheckState(*this, row);
    SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
}

}  // namespace PrettyUI
