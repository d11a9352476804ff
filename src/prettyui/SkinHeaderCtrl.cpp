/*
 * Paints the skinned list header and fits the list's columns to their titles. The list view's own
 * messages drive it: HDM_LAYOUT sets the header's height and moves the rows below it, WM_PAINT
 * draws everything into an off-screen copy in one of two styles chosen by m_nHeight, and the user
 * can never start dragging a column edge. Both paint styles and the width fitting read each column
 * through ReadColumn and measure or draw titles in the same medium font, so a fitted column shows
 * its whole title.
 */
#include "prettyui/SkinHeaderCtrl.h"

#include <algorithm>
#include <vector>

#include "platform_gui/gdi/ImageList.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/MemDC.h"
#include "xml/LangDictionary.h"

namespace PrettyUI {

using Helpers::CGdiObjectSelector;
using Helpers::CMemDC;

namespace {

constexpr COLORREF kSeparatorDark = 0x939393;
constexpr COLORREF kSeparatorLight = 0xEEEEEE;
constexpr UINT kTextFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
constexpr int kTextLimit = 255;
// Room beside a title: the gradient style's inner rectangle keeps 10 pixels
// on the left and 2 on the right; the bitmap style centres its titles and
// keeps their ends off the separator slices.
constexpr int kGradientTitleRoom = 12;
constexpr int kBitmapTitleRoom = 8;

}  // namespace

// Only stores the values; nothing is laid out, repainted or re-fonted here.
void CSkinHeaderCtrl::SetAppearance(UINT separatorId, UINT bodyId, UINT rightId, int height) {
    m_nSeparatorId = separatorId;
    m_nBodyId = bodyId;
    m_nRightId = rightId;
    m_nHeight = height;
}

// The font depends on the height at attach time, so SetAppearance must come before subclassing.
// Sizes are in tenths of a point: 110 is 11 pt, 68 is 6.8 pt.
void CSkinHeaderCtrl::PreSubclassWindow() {
    CHeaderCtrl::PreSubclassWindow();
    if (m_nHeight == kGradientHeight) {
        m_font.CreatePointFont(110, u"Tahoma");
    } else {
        m_font.CreatePointFont(68, u"Arial");
    }
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(HFONT(m_font)), TRUE);
}

BOOL CSkinHeaderCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Answering 1 to the begin-track notification refuses the drag, which is why users cannot
    // resize columns.
    if (message == WM_NOTIFY && header && (header->code == HDN_BEGINTRACKW || header->code == HDN_BEGINTRACKA)) {
        *result = 1;
        return TRUE;
    }
    return CHeaderCtrl::OnChildNotify(message, wParam, lParam, result);
}

BOOL CSkinHeaderCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case HDM_LAYOUT:
            *result = OnLayout(reinterpret_cast<HDLAYOUT*>(lParam));
            return TRUE;
        case WM_PAINT:
            OnPaint();
            *result = 0;
            return TRUE;
        // No erase: every paint style fills the whole client area itself, so erasing first would
        // only flicker.
        case WM_ERASEBKGND:
            *result = 0;
            return TRUE;
        default:
            return CHeaderCtrl::OnWndMsg(message, wParam, lParam, result);
    }
}

LRESULT CSkinHeaderCtrl::OnLayout(HDLAYOUT* layout) {
    // The default layout runs first and fills both structures; only the height and the rows' top
    // are then replaced. When it fails or a pointer is missing, its result passes through
    // untouched.
    const LRESULT laidOut = Default();
    if (!laidOut || !layout || !layout->prc || !layout->pwpos) return laidOut;
    layout->pwpos->cy = m_nHeight;
    layout->prc->top = m_nHeight;
    return laidOut;
}

void CSkinHeaderCtrl::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemDC memory(&dc, client, true);
    if (m_nHeight == kGradientHeight) {
        PaintGradient(memory, client);
    } else {
        PaintBitmaps(memory, client);
    }
}

// Leaves `item` holding the format, image and order, and `rect` holding the column's rectangle in
// header coordinates.
CString CSkinHeaderCtrl::ReadColumn(int column, HDITEMW& item, CRect& rect) const {
    // Zero-filled with one spare character, so the text ends in a terminator even when it is cut
    // at kTextLimit.
    char16_t text[kTextLimit + 1] = {};
    item.mask = HDI_TEXT | HDI_FORMAT | HDI_IMAGE | HDI_ORDER;
    item.pszText = text;
    item.cchTextMax = kTextLimit;
    GetItem(column, &item);
    GetItemRect(column, &rect);
    // The buffer dies with this call while `item` lives on in the caller, so the pointer is
    // cleared.
    item.pszText = nullptr;
    return CString(text);
}

// Example: a title 60 pixels wide in the medium font needs 72 in the gradient style and 68 in the
// bitmap style; an empty title needs 0.
int CSkinHeaderCtrl::TitleWidth(const CString& title) {
    if (title.IsEmpty()) return 0;
    CClientDC dc(this);
    CGdiObjectSelector selector(&dc);
    selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
    const int room = m_nHeight == kGradientHeight ? kGradientTitleRoom : kBitmapTitleRoom;
    return dc.GetTextExtent(title).cx + room;
}

void CSkinHeaderCtrl::FitColumnsToTitles() {
    CWnd* list = GetParent();
    const int columns = GetItemCount();
    if (!list || columns <= 0) return;
    std::vector<int> widths(static_cast<size_t>(columns)), needed(widths.size());
    for (int column = 0; column < columns; ++column) {
        HDITEMW item;
        CRect rect;
        needed[static_cast<size_t>(column)] = TitleWidth(ReadColumn(column, item, rect));
        widths[static_cast<size_t>(column)] = static_cast<int>(list->SendMessage(LVM_GETCOLUMNWIDTH, column));
    }
    // Example: widths 50 and 100 with needs 80 and 40. Column 0 misses 30, column 1 has 60 spare,
    // 30 moves across and the widths become 80 and 70. A donor gives at most its spare, so it
    // never drops below its own need; and since each pass takes at least one pixel or covers the
    // whole gap, the loop ends.
    for (size_t column = 0; column < widths.size(); ++column) {
        int missing = needed[column] - widths[column];
        while (missing > 0) {
            size_t donor = column;
            int spare = 0;
            for (size_t other = 0; other < widths.size(); ++other) {
                if (other != column && widths[other] - needed[other] > spare) {
                    donor = other;
                    spare = widths[other] - needed[other];
                }
            }
            // No column has room to give: the list grows wider and scrolls.
            const int taken = donor == column ? missing : std::min(missing, spare);
            if (donor != column) widths[donor] -= taken;
            widths[column] += taken;
            missing -= taken;
        }
    }
    for (int column = 0; column < columns; ++column) {
        const int width = widths[static_cast<size_t>(column)];
        // Only changed columns are sent, so the list view is not resized or repainted for nothing.
        if (width != static_cast<int>(list->SendMessage(LVM_GETCOLUMNWIDTH, column)))
            list->SendMessage(LVM_SETCOLUMNWIDTH, column, MAKELPARAM(width, 0));
    }
}

void CSkinHeaderCtrl::DrawSortMark(CDC& dc, int column, const HDITEMW& item, const CRect& rect) {
    const HIMAGELIST images = GetImageList();
    const CWnd* list = GetParent();
    // Only the column whose index the parent list window holds as its user data gets the mark, and
    // only when the header has an image list.
    if (!images || !list || column != static_cast<int>(::GetWindowLongW(*list, GWL_USERDATA))) return;
    CRect client;
    GetClientRect(&client);
    ImageList_DrawEx(images, item.iImage, dc, rect.right - 15, client.Height() / 2 - 2, 9, 5, 0xFFFFFF, CLR_DEFAULT,
                     ILD_NORMAL);
}

void CSkinHeaderCtrl::PaintGradient(CDC& dc, const CRect& client) {
    DrawGreyRamp(&dc, client.left, client.top, client.right, client.bottom);
    DrawLeftFrameLine(&dc, client.left, client.top, client.right, client.bottom);
    CGdiObjectSelector selector(&dc);
    // The selector restores the DC's original font once painting ends.
    for (int column = 0; column < GetItemCount(); ++column) {
        HDITEMW item;
        CRect rect;
        const CString text = ReadColumn(column, item, rect);
        DrawSortMark(dc, column, item, rect);
        // The first column gets no etched separator at its left edge; each later column gets a
        // dark and a light line side by side.
        if (column > 0) {
            DrawLine(&dc, rect.left, rect.top + 4, rect.left, rect.bottom - 8, kSeparatorDark);
            DrawLine(&dc, rect.left + 1, rect.top + 4, rect.left + 1, rect.bottom - 8, kSeparatorLight);
        }
        DRAWITEMSTRUCT draw;
        draw.CtlType = ODT_HEADER;
        draw.itemID = static_cast<UINT>(column);
        draw.itemAction = ODA_DRAWENTIRE;
        draw.hwndItem = m_hWnd;
        draw.hDC = dc;
        draw.rcItem = rect;
        // The font is selected again after this call, because an override may leave another font
        // in the DC.
        DrawItem(&draw);
        selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
        dc.SetBkMode(TRANSPARENT);
        CRect inner(rect.left + 10, rect.top + 2, rect.right - 2, rect.bottom - 5);
        dc.DrawText(text, &inner, kTextFormat);
    }
}

void CSkinHeaderCtrl::DrawSlice(CDC& dc, UINT bitmapId, int source, int width, const CRect& rect) {
    CBitmap bitmap;
    BITMAP size;
    // Returns without drawing when the bitmap does not load or its description does not come back
    // whole.
    if (!bitmap.LoadBitmap(bitmapId) || bitmap.GetBitmap(&size) != int(sizeof size)) return;
    CDC pieces;
    pieces.CreateCompatibleDC(&dc);
    CBitmap* previous = pieces.SelectObject(&bitmap);
    dc.StretchBlt(rect.left, rect.top, rect.Width(), rect.Height(), &pieces, source, 0, width, size.bmHeight, SRCCOPY);
    pieces.SelectObject(previous);
}

void CSkinHeaderCtrl::PaintBitmaps(CDC& dc, const CRect& client) {
    dc.FillSolidRect(&client, m_crBackground);
    // The body slice runs over the full width first, so the space right of the last column matches
    // the columns.
    DrawSlice(dc, m_nBodyId, 0, 1, CRect(client.left, client.top, client.right, m_nHeight));
    CGdiObjectSelector selector(&dc);
    const int columns = GetItemCount();
    for (int column = 0; column < columns; ++column) {
        HDITEMW item;
        CRect rect;
        const CString text = ReadColumn(column, item, rect);
        // The first column starts with the separator slice, the others with the body; the last
        // column gets no two-pixel right edge.
        DrawSlice(dc, column == 0 ? m_nSeparatorId : m_nBodyId, 0, 1,
                  CRect(rect.left, rect.top, rect.left + 1, m_nHeight));
        DrawSlice(dc, m_nBodyId, 0, 1, CRect(rect.left + 1, rect.top, rect.right, m_nHeight));
        if (column + 1 < columns) DrawSlice(dc, m_nRightId, 0, 2, CRect(rect.right - 2, rect.top, rect.right, m_nHeight));
        DrawSortMark(dc, column, item, rect);
        selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
        dc.SetBkMode(TRANSPARENT);
        dc.DrawText(text, &rect, kTextFormat | DT_CENTER);
    }
}

}  // namespace PrettyUI
