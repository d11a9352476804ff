#include "prettyui/SkinListCtrl.h"

#include <algorithm>

#include "platform_gui/gdi/ImageList.h"
#include "platform_gui/ui/Cursors.h"
#include "platform_gui/ui/PaintDC.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/ListRowHelpers.h"
#include "prettyui/MemDC.h"
#include "prettyui/TransparentBitmap.h"
#include "shared/Assertion.h"
#include "xml/LangDictionary.h"

using PrettyUI::Helpers::CGdiObjectSelector;
using PrettyUI::Helpers::CMemDC;
using PrettyUI::Helpers::IDB_CHECK_HOVER;
using PrettyUI::Helpers::IDB_CHECK_MARK;
using PrettyUI::Helpers::IDB_CHECK_UNCHECKED;
using PrettyUI::Helpers::kCheckKey;
using PrettyUI::Helpers::kGlowText;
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
    if (const auto header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER))) m_Header.SubclassWindow(header);
    BRIMVEL_REQUIRE(m_Unchecked.LoadBitmap(IDB_CHECK_UNCHECKED), "m_Unchecked .LoadBitmap(IDB_CHECK_UNCHECKED )");
    BRIMVEL_REQUIRE(m_Hover.LoadBitmap(IDB_CHECK_HOVER), "m_Hover .LoadBitmap(IDB_CHECK_HOVER )");
    BRIMVEL_REQUIRE(m_Checkmark.LoadBitmap(IDB_CHECK_MARK), "m_Checkmark .LoadBitmap(IDB_CHECK_MARK )");
    ShowScrollBar(SB_BOTH, FALSE);
    InitializeFlatSB(m_hWnd);
    FlatSB_EnableScrollBar(m_hWnd, SB_BOTH, ESB_DISABLE_BOTH);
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
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    *result = 0;
    switch (message) {
        case WM_PAINT:
            OnPaint();
            return TRUE;
        case WM_ERASEBKGND:
            *result = 1;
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
            LayoutScrollBar();
            Invalidate(TRUE);
            return TRUE;
        case WM_SHOWWINDOW:
            *result = Default();
            OnShowWindow(wParam != 0);
            return TRUE;
        case WM_KEYDOWN:
        case WM_KEYUP:
            m_VScroll.UpdateFromMaster();
            break;
        case WM_MOUSEWHEEL:
            OnMouseWheel(wParam);
            return TRUE;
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
        case WM_MOUSELEAVE:
            OnMouseLeave();
            return TRUE;
        case WM_LBUTTONDOWN:
            if (!OnLButtonDown(point)) break;
            return TRUE;
        case WM_LBUTTONUP:
            OnLButtonUp(point);
            return TRUE;
        case WM_LBUTTONDBLCLK:
            CancelClick();
            break;
        case WM_TIMER:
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
    CPaintDC dc(this);
    if (::IsWindow(m_Header) && m_Header.IsWindowVisible()) {
        CRect header;
        m_Header.GetWindowRect(&header);
        ScreenToClient(&header);
        dc.ExcludeClipRect(&header);
    }
    CRect client;
    GetClientRect(&client);
    CMemDC memory(&dc, client, true);
    DrawBackground(&memory, client);
    SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(m_crBackground));
    DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(HDC(memory)), 0);
}

LRESULT CSkinListCtrl::OnCustomDraw(NMLVCUSTOMDRAW& draw) {
    switch (draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_PREERASE:
            return CDRF_SKIPDEFAULT;
        case CDDS_ITEMPREPAINT: {
            CDC dc;
            dc.Attach(draw.nmcd.hdc);
            DrawRowBackground(dc, static_cast<int>(draw.nmcd.dwItemSpec));
            dc.Detach();
            DrawRow(&draw);
            DrawDragFrame();
            return CDRF_SKIPDEFAULT;
        }
        default:
            return 0;
    }
}

void CSkinListCtrl::DrawRowBackground(CDC& dc, int row) {
    CRect bounds;
    if (!GetItemRect(row, &bounds, LVIR_BOUNDS)) return;
    const CRect fill(bounds.left + 3, bounds.top + 1, bounds.right - 3, bounds.bottom);
    dc.FillSolidRect(&fill, GetRowColor(row, fill.top));
    if (fill.top <= 0) return;
    CPen pen(PS_SOLID, 1, kGrid);
    CGdiObjectSelector selector(&dc);
    selector.SelectPen(&pen);
    dc.MoveTo(fill.left, bounds.bottom);
    dc.LineTo(fill.right + 1, bounds.bottom);
    const int columns = m_Header.m_hWnd ? m_Header.GetItemCount() : 1;
    for (int column = 1; column < columns; ++column) {
        CRect cell;
        if (!GetSubItemRect(row, column, LVIR_BOUNDS, cell)) continue;
        dc.MoveTo(cell.left - 1, cell.top - 1);
        dc.LineTo(cell.left - 1, cell.bottom);
    }
}

void CSkinListCtrl::DrawRow(NMLVCUSTOMDRAW* draw) {
    const int row = static_cast<int>(draw->nmcd.dwItemSpec);
    CRect bounds;
    if (!GetItemRect(row, &bounds, LVIR_BOUNDS)) return;
    CDC dc;
    dc.Attach(draw->nmcd.hdc);
    int offset = 5;
    const COLORREF oldText = dc.GetTextColor();
    const UINT state = GetItemState(row, LVIS_SELECTED | LVIS_GLOW);
    if (m_bHighlightSelection && (state & LVIS_SELECTED)) {
        dc.FillSolidRect(&bounds, kHighlight);
        dc.SetTextColor(kHighlightText);
    }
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
    m_nCheckAreaWidth = std::max(m_nCheckAreaWidth, offset);
    DrawRowTexts(dc, row, bounds, offset);
    dc.SetTextColor(oldText);
    dc.Detach();
}

void CSkinListCtrl::DrawRowTexts(CDC& dc, int row, const CRect& bounds, int offset) {
    PrettyUI::Helpers::DrawRowTexts(*this, m_Header.m_hWnd ? m_Header.GetItemCount() : 1, dc, row, bounds, offset);
}

void CSkinListCtrl::DrawCheckBox(NMLVCUSTOMDRAW* draw, CDC* dc, const CRect& rect) {
    const int row = static_cast<int>(draw->nmcd.dwItemSpec);
    const CRect box = CheckBitmapRect(rect);
    DrawTransparentBitmap(*dc, row == m_nHoverRow ? m_Hover : m_Unchecked, box.left, box.top, kCheckKey);
    if (StateImage(row) != 1) DrawTransparentBitmap(*dc, m_Checkmark, box.left, box.top, kCheckKey);
}

void CSkinListCtrl::TrackMouseLeave() {
    TRACKMOUSEEVENT options;
    options.cbSize = sizeof options;
    options.dwFlags = TME_LEAVE;
    options.hwndTrack = m_hWnd;
    BRIMVEL_REQUIRE(_TrackMouseEvent(&options), "_TrackMouseEvent(&options)");
    m_bLeaveTracked = true;
}

void CSkinListCtrl::OnScroll(UINT message, WPARAM wParam) {
    PrettyUI::Helpers::ScrollToThumb(*this, message, wParam);
    RedrawList();
}

void CSkinListCtrl::OnMouseWheel(WPARAM wParam) {
    SendMessage(WM_VSCROLL, GET_WHEEL_DELTA_WPARAM(wParam) < 0 ? SB_LINEDOWN : SB_LINEUP);
    Default();
    m_VScroll.UpdateFromMaster();
}
