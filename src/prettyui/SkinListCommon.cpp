/*
 * Implements the skinned lists' shared work as free functions taking the list and its state by
 * reference. Set-up takes over the header and loads the check pictures. Painting excludes the
 * header, fills an off-screen copy and lets the list view draw rows into it, and its custom draw
 * then routes every row to the caller. A row's pieces draw left to right, each pushing the text
 * offset further right.
 */
#include "prettyui/SkinListCommon.h"

#include "platform_gui/gdi/ImageList.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/ListRowHelpers.h"
#include "prettyui/MemDC.h"
#include "prettyui/TransparentBitmap.h"
#include "shared/Assertion.h"

namespace PrettyUI::Helpers {

namespace {

// Where a row's texts start without a box and image, with a box, and how
// much an image adds.
constexpr int kTextOffset = 5;
constexpr int kBoxedTextOffset = 25;
constexpr int kImageWidth = 24;

}  // namespace

void PrepareSkinList(CListCtrl& list, CWnd& header, CBitmap& unchecked, CBitmap& hover, CBitmap& checkmark) {
    // The header is taken over only when the list view has one, for instance not without report
    // style.
    if (const auto window = reinterpret_cast<HWND>(list.SendMessage(LVM_GETHEADER))) header.SubclassWindow(window);
    BRIMVEL_REQUIRE(unchecked.LoadBitmap(IDB_CHECK_UNCHECKED), "m_Unchecked.LoadBitmap(IDB_CHECK_UNCHECKED)");
    BRIMVEL_REQUIRE(hover.LoadBitmap(IDB_CHECK_HOVER), "m_Hover.LoadBitmap(IDB_CHECK_HOVER)");
    BRIMVEL_REQUIRE(checkmark.LoadBitmap(IDB_CHECK_MARK), "m_Checkmark.LoadBitmap(IDB_CHECK_MARK)");
    // The native bars are hidden and the flat ones disabled; scrolling goes through the list's own
    // bar window.
    list.ShowScrollBar(SB_BOTH, FALSE);
    InitializeFlatSB(list.m_hWnd);
    FlatSB_EnableScrollBar(list.m_hWnd, SB_BOTH, ESB_DISABLE_BOTH);
}

void PaintSkinList(CListCtrl& list, CWnd& header, COLORREF background,
                   const std::function<void(CDC& memory, const CRect& client)>& drawBackground) {
    CPaintDC dc(&list);
    if (::IsWindow(header) && header.IsWindowVisible()) {
        CRect rect;
        header.GetWindowRect(&rect);
        list.ScreenToClient(&rect);
        // The header paints itself; clipping its rectangle, converted to list coordinates, keeps
        // the off-screen copy from drawing over it.
        dc.ExcludeClipRect(&rect);
    }
    CRect client;
    list.GetClientRect(&client);
    CMemDC memory(&dc, client, true);
    drawBackground(memory, client);
    // The text background matches the fill, so the default row drawing leaves no differently
    // coloured boxes.
    list.SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(background));
    // Passing the memory DC as wParam makes the list view paint into it; this paint raises the
    // custom draw that SkinListCustomDraw answers.
    list.DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(HDC(memory)), 0);
}

bool AnswerSkinListMessage(CListCtrl& list, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                           const SkinListHandlers& handlers) {
    switch (message) {
        case WM_PAINT:
            *result = 0;
            handlers.paint();
            return true;
        case WM_REFLECT_BASE + WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (!header || header->code != NM_CUSTOMDRAW) return false;
            *result = handlers.customDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
            return true;
        }
        case WM_REFLECT_BASE + WM_MEASUREITEM:
            // The owner-drawn fixed list asks here for its row height; every row gets
            // handlers.rowHeight.
            if (lParam) reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = handlers.rowHeight;
            *result = TRUE;
            return true;
        case WM_SHOWWINDOW:
            *result = list.Default();
            handlers.showWindow(wParam != 0);
            return true;
        case WM_MOUSEWHEEL:
            *result = 0;
            handlers.mouseWheel(wParam);
            return true;
        case WM_MOUSELEAVE:
            *result = 0;
            handlers.mouseLeave();
            return true;
        default:
            return false;
    }
}

LRESULT SkinListCustomDraw(const NMLVCUSTOMDRAW& draw, const std::function<void()>& drawRow) {
    switch (draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        // Any stage not listed gets 0, the default drawing.
        case CDDS_PREERASE:
            return CDRF_SKIPDEFAULT;
        case CDDS_ITEMPREPAINT:
            drawRow();
            return CDRF_SKIPDEFAULT;
        default:
            return 0;
    }
}

int DrawSkinListRow(CListCtrl& list, int columns, NMLVCUSTOMDRAW& draw, const RowSelectionLook& selection,
                    const std::function<void(CDC* dc, const CRect& bounds)>& drawCheckBox) {
    const int row = static_cast<int>(draw.nmcd.dwItemSpec);
    CRect bounds;
    if (!list.GetItemRect(row, &bounds, LVIR_BOUNDS)) return -1;
    CDC dc;
    dc.Attach(draw.nmcd.hdc);
    // Example: with check boxes and an image the texts start at 25 + 24 = 49; with an image only
    // at 29; with neither at 5.
    int offset = kTextOffset;
    const COLORREF oldText = dc.GetTextColor();
    const UINT state = list.GetItemState(row, LVIS_SELECTED | LVIS_GLOW);
    if (selection.enabled && (state & LVIS_SELECTED)) {
        dc.FillSolidRect(&bounds, selection.fill);
        if (selection.text) dc.SetTextColor(*selection.text);
    }
    // Set after the selection colour, so a glowing row's text colour wins even when selected.
    if (state & LVIS_GLOW) dc.SetTextColor(kGlowText);
    if (list.GetExtendedStyle() & LVS_EX_CHECKBOXES) {
        drawCheckBox(&dc, bounds);
        offset = kBoxedTextOffset;
    }
    LVITEMW item;
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    const HIMAGELIST images = list.GetImageList(LVSIL_NORMAL);
    if (images && list.GetItem(&item) && item.iImage != -1) {
        ImageList_Draw(images, item.iImage, dc, bounds.left + offset, bounds.top + 1, ILD_TRANSPARENT);
        offset += kImageWidth;
    }
    DrawRowTexts(list, columns, dc, row, bounds, offset);
    dc.SetTextColor(oldText);
    // The DC belongs to the notification; it is detached so the wrapper gives it back rather than
    // keeping it.
    dc.Detach();
    return offset;
}

CRect CheckBoxRect(const CBitmap& box, const CRect& bounds) {
    BITMAP size{};
    box.GetBitmap(&size);
    // Example: a 20-pixel row and a 13-pixel picture give (20 - 13) / 2 + 1 = 4, so the box starts
    // 4 pixels below the row's top.
    const int top = bounds.top + (bounds.Height() - size.bmHeight) / 2 + 1;
    return CRect(bounds.left + 4, top, bounds.left + 4 + size.bmWidth, top + size.bmHeight);
}

void DrawCheckBoxAt(CDC& dc, CPoint at, CBitmap& box, CBitmap& mark, bool checked) {
    DrawTransparentBitmap(dc, box, at.x, at.y, kCheckKey);
    if (checked) DrawTransparentBitmap(dc, mark, at.x, at.y, kCheckKey);
}

void RunClickTimer(CListCtrl& list, UINT_PTR timer, bool& leftDown, int pressedRow,
                   const std::function<void(int row)>& toggle) {
    // Killed first, so each wait fires once; it is set again only while the button stays down.
    list.KillTimer(timer);
    if (!leftDown) return;
    if (PrimaryButtonDown()) {
        list.SetTimer(timer, ClickWait());
        return;
    }
    leftDown = false;
    CPoint point;
    ::GetCursorPos(&point);
    list.ScreenToClient(&point);
    const int row = list.HitTest(point);
    // A release off the row, or on no row, ends the click without a tick.
    if (row < 0 || row != pressedRow) return;
    toggle(row);
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
}

void TrackMouseLeave(const CWnd& window) {
    TRACKMOUSEEVENT options;
    options.cbSize = sizeof options;
    options.dwFlags = TME_LEAVE;
    options.hwndTrack = window.m_hWnd;
    // The request is one-shot: after each WM_MOUSELEAVE it must be asked for again.
    BRIMVEL_REQUIRE(_TrackMouseEvent(&options), "_TrackMouseEvent(&options)");
}

void ScrollByWheel(CListCtrl& list, WPARAM wParam) {
    // One line per wheel message, whatever the size of its delta.
    list.SendMessage(WM_VSCROLL, GET_WHEEL_DELTA_WPARAM(wParam) < 0 ? SB_LINEDOWN : SB_LINEUP);
    list.Default();
}

}  // namespace PrettyUI::Helpers
