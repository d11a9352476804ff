/*
 * Draws each row of the user list itself: alternating fills, an optional image, grid lines, and
 * text for columns 0 and 1. From column 2 on, each cell shows a two-state picture chosen by the
 * row's item data. The four pictures and a bold font are loaded in the constructor.
 */
#include "prettyui/UserListCtrl.h"

#include "platform_gui/gdi/ImageList.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/ListRowHelpers.h"
#include "xml/LangDictionary.h"

namespace PrettyUI {

namespace {

constexpr int IDB_LOGIN_ON = 4301;
constexpr int IDB_LOGIN_OFF = 4298;
constexpr int IDB_DELETE_ON = 4299;
constexpr int IDB_DELETE_OFF = 4300;
constexpr COLORREF kEvenRow = 0xEBEBEB;
constexpr COLORREF kOddRow = 0xFFFFFF;
constexpr COLORREF kMarkKey = 0xFFFFFF;
constexpr int kFirstMarkColumn = 2;

}  // namespace

CUserListCtrl::CUserListCtrl() {
    // The resource ids also serve as the keys that m_Images.Get takes.
    for (int id : {IDB_LOGIN_ON, IDB_LOGIN_OFF, IDB_DELETE_ON, IDB_DELETE_OFF}) m_Images.LoadDIB(id, CDIB::SIT_PNG);
    m_Font.CreateFont(-9, 0, 0, 0, 600, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, u"Tahoma");
    // Height 0 hides the header.
    m_Header.SetAppearance(4302, 4303, 4304, 0);
}

void CUserListCtrl::PreSubclassWindow() {
    CSkinListCtrlEx::PreSubclassWindow();
    SetExtendedStyle(LVS_EX_FULLROWSELECT);
}

int CUserListCtrl::MarkOf(int column, uintptr_t data) {
    // Column 2 shows a login picture and any later column a delete picture; nonzero item data
    // picks the "on" variant.
    if (column == kFirstMarkColumn) return data ? IDB_LOGIN_ON : IDB_LOGIN_OFF;
    return data ? IDB_DELETE_ON : IDB_DELETE_OFF;
}

void CUserListCtrl::DrawRow(NMLVCUSTOMDRAW* draw) {
    const int row = static_cast<int>(draw->nmcd.dwItemSpec);
    CRect bounds;
    if (!GetItemRect(row, &bounds, LVIR_BOUNDS)) return;
    CDC dc;
    dc.Attach(draw->nmcd.hdc);
    // Row 0 and other even rows get kEvenRow, odd rows white.
    dc.FillSolidRect(&bounds, row % 2 ? kOddRow : kEvenRow);
    const COLORREF oldText = dc.GetTextColor();
    if (GetItemState(row, LVIS_GLOW) & LVIS_GLOW) dc.SetTextColor(Helpers::kGlowText);
    // Column 0's text starts 5 px in, or 29 px when an image is drawn.
    int offset = 5;
    LVITEMW item;
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    const HIMAGELIST images = GetImageList(LVSIL_NORMAL);
    if (images && GetItem(&item) && item.iImage != -1) {
        ImageList_Draw(images, item.iImage, dc, bounds.left + offset, bounds.top + 1, ILD_TRANSPARENT);
        offset += 24;
    }
    DrawGridLines(draw);
    {
        Helpers::CGdiObjectSelector selector(&dc);
        selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
        dc.SetBkMode(TRANSPARENT);
        // Without a header window only column 0 is drawn.
        const int columns = m_Header.m_hWnd ? m_Header.GetItemCount() : 1;
        const uintptr_t data = GetItemData(row);
        for (int column = 0; column < columns; ++column) {
            CRect cell;
            if (!GetSubItemRect(row, column, LVIR_BOUNDS, cell)) continue;
            if (column >= kFirstMarkColumn) {
                if (CDIB* mark = m_Images.Get(MarkOf(column, data)))
                    mark->DrawTransparent(&dc, kMarkKey, cell.left + 24, cell.top + 1);
                continue;
            }
            if (column == 0) {
                // Subitem 0's bounds span the whole row, so its right edge is cut at column 1's
                // left.
                cell.left = bounds.left + offset;
                CRect second;
                if (columns > 1 && GetSubItemRect(row, 1, LVIR_BOUNDS, second)) cell.right = second.left;
            } else {
                cell.left += 5;
            }
            dc.DrawText(GetItemText(row, column), &cell, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
        }
    }
    dc.SetTextColor(oldText);
    // Detached so that the CDC's destructor leaves the list's paint DC alone.
    dc.Detach();
}

}  // namespace PrettyUI
