/*
 * Wraps each list-view operation as one message sent to the control window; besides the header
 * wrapper the class keeps no state. Overloads that take plain values fill an LVITEMW or LVCOLUMNW
 * on the stack and pass its address through the private send, which casts the pointer to LPARAM.
 * Selected rows are walked with POSITION values that hold the row plus one, so the null POSITION
 * marks the end.
 */
#pragma once
// MFC's list control class: a window of the "SysListView32" class in report
// view. Rows are addressed by index; invalid rows and columns give FALSE, -1
// or 0 as on Windows.
#include "CHeaderCtrl.h"
#include "CWnd.h"
#include "ListControls.h"

// A place in the list of selected rows (GetFirstSelectedItemPosition).
struct SelectedPosition;
using POSITION = SelectedPosition*;

class CListCtrl : public CWnd {
public:
    // Declaring Create here hides every CWnd::Create overload by name; the using declaration after
    // it brings them back.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_LISTVIEW, u"", style, rect, parent, id);
    }
    using CWnd::Create;

    int InsertColumn(int column, const LVCOLUMNW* description) {
        return static_cast<int>(send(LVM_INSERTCOLUMNW, column, description));
    }
    int InsertColumn(int column, LPCWSTR heading, int format = LVCFMT_LEFT, int width = -1) {
        LVCOLUMNW description;
        // A negative width leaves LVCF_WIDTH out, so cx is not applied: the default -1 gives
        // LVCF_TEXT | LVCF_FMT, while 80 adds LVCF_WIDTH.
        description.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0);
        description.pszText = const_cast<LPWSTR>(heading);
        description.fmt = format;
        description.cx = width;
        return InsertColumn(column, &description);
    }
    BOOL SetColumn(int column, const LVCOLUMNW* description) {
        return static_cast<BOOL>(send(LVM_SETCOLUMNW, column, description));
    }
    BOOL GetColumn(int column, LVCOLUMNW* description) const {
        return static_cast<BOOL>(send(LVM_GETCOLUMNW, column, description));
    }
    int GetColumnWidth(int column) const {
        return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column)));
    }
    BOOL SetColumnWidth(int column, int width) {
        return static_cast<BOOL>(
            SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(static_cast<WORD>(width), 0)));
    }

    int InsertItem(const LVITEMW* item) { return static_cast<int>(send(LVM_INSERTITEMW, 0, item)); }
    // The mask limits the insert to the text, so the zero state, image and data are not applied.
    int InsertItem(int row, LPCWSTR text) { return InsertItem(LVIF_TEXT, row, text, 0, 0, 0, 0); }
    int InsertItem(int row, LPCWSTR text, int image) {
        return InsertItem(LVIF_TEXT | LVIF_IMAGE, row, text, 0, 0, image, 0);
    }
    int InsertItem(UINT mask, int row, LPCWSTR text, UINT state, UINT stateMask, int image, LPARAM data) {
        LVITEMW item;
        item.mask = mask;
        item.iItem = row;
        item.pszText = const_cast<LPWSTR>(text);
        item.state = state;
        item.stateMask = stateMask;
        item.iImage = image;
        item.lParam = data;
        return InsertItem(&item);
    }
    BOOL DeleteItem(int row) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(row))); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }

    BOOL SetItem(const LVITEMW* item) { return static_cast<BOOL>(send(LVM_SETITEMW, 0, item)); }
    BOOL GetItem(LVITEMW* item) const { return static_cast<BOOL>(send(LVM_GETITEMW, 0, item)); }
    // The row travels in wParam; only iSubItem and pszText of the structure are filled, which is
    // what this message reads.
    BOOL SetItemText(int row, int column, LPCWSTR text) {
        LVITEMW item;
        item.iSubItem = column;
        item.pszText = const_cast<LPWSTR>(text);
        return static_cast<BOOL>(send(LVM_SETITEMTEXTW, row, &item));
    }
    CString GetItemText(int row, int column) const;
    BOOL SetItemData(int row, uintptr_t data) {
        LVITEMW item;
        item.mask = LVIF_PARAM;
        item.iItem = row;
        // lParam is the per-row value that LVM_SORTITEMS hands to the compare function of
        // SortItems.
        item.lParam = static_cast<LPARAM>(data);
        return SetItem(&item);
    }
    // 0 for an invalid row.
    uintptr_t GetItemData(int row) const {
        LVITEMW item;
        item.mask = LVIF_PARAM;
        item.iItem = row;
        return GetItem(&item) ? static_cast<uintptr_t>(item.lParam) : 0;
    }
    BOOL SetItemState(int row, UINT state, UINT mask) {
        LVITEMW item;
        item.state = state;
        // Only bits set in mask change: state 0 with mask LVIS_SELECTED deselects the row and
        // leaves its other states.
        item.stateMask = mask;
        return static_cast<BOOL>(send(LVM_SETITEMSTATE, row, &item));
    }
    UINT GetItemState(int row, UINT mask) const {
        return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(row), static_cast<LPARAM>(mask)));
    }
    int GetNextItem(int row, UINT flags) const {
        // A row of -1 starts the search before the first row; the answer is -1 when no later row
        // matches flags.
        return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(row), static_cast<LPARAM>(flags)));
    }
    UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
    // The search from -1 finds the first selected row; with none selected, positionOf(-1) gives a
    // null POSITION.
    POSITION GetFirstSelectedItemPosition() const { return positionOf(GetNextItem(-1, LVNI_SELECTED)); }
    // The row at `position`, which moves on to the next selected row.
    int GetNextSelectedItem(POSITION& position) const {
        // position holds row + 1, so a position of 4 decodes to row 3 and the next search starts
        // after row 3; the walk ends once position turns null.
        const int row = static_cast<int>(reinterpret_cast<uintptr_t>(position)) - 1;
        position = positionOf(GetNextItem(row, LVNI_SELECTED));
        return row;
    }
    // Sorts the rows by their item data: `compare` answers below, at or
    // above 0.
    BOOL SortItems(PFNLVCOMPARE compare, uintptr_t context) {
        // The context goes in wParam and the function in lParam, the order LVM_SORTITEMS expects;
        // compare receives two rows' lParam values and the context.
        return static_cast<BOOL>(SendMessage(LVM_SORTITEMS, context, reinterpret_cast<LPARAM>(compare)));
    }

    BOOL GetItemRect(int row, LPRECT rect, UINT code) const {
        if (!rect) return FALSE;
        // The message reads the LVIR_ code from rect->left on input and overwrites the whole
        // rectangle with the result; a null rect fails before any message is sent.
        rect->left = static_cast<LONG>(code);
        return static_cast<BOOL>(send(LVM_GETITEMRECT, row, rect));
    }
    BOOL GetSubItemRect(int row, int column, int code, CRect& rect) const {
        // LVM_GETSUBITEMRECT takes the column in top and the code in left, both replaced by
        // coordinates on return.
        rect.top = column;
        rect.left = code;
        return static_cast<BOOL>(send(LVM_GETSUBITEMRECT, row, static_cast<RECT*>(&rect)));
    }
    int HitTest(LVHITTESTINFO* info) const { return static_cast<int>(send(LVM_HITTEST, 0, info)); }
    int HitTest(POINT point, UINT* flags = nullptr) const {
        LVHITTESTINFO info;
        info.pt = point;
        const int row = HitTest(&info);
        // flags is optional; the row is -1 when the point hits no row.
        if (flags) *flags = info.flags;
        return row;
    }
    int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
    int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
    BOOL EnsureVisible(int row, BOOL partialOK) {
        return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), partialOK));
    }
    BOOL Scroll(SIZE size) {
        return static_cast<BOOL>(SendMessage(LVM_SCROLL, static_cast<WPARAM>(size.cx), static_cast<LPARAM>(size.cy)));
    }

    // The previous list (a handle: the layer keeps no wrapper objects of
    // image lists); the control owns neither.
    HIMAGELIST SetImageList(CImageList* images, int which) {
        return reinterpret_cast<HIMAGELIST>(
            SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(which),
                        reinterpret_cast<LPARAM>(images ? images->GetSafeHandle() : nullptr)));
    }
    HIMAGELIST GetImageList(int which) const {
        return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(which)));
    }
    DWORD SetExtendedStyle(DWORD style) {
        // wParam 0 makes style replace every extended style rather than only masked bits; the
        // previous styles come back.
        return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
    }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
    BOOL SetTextBkColor(COLORREF color) {
        return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(color)));
    }
    BOOL SetBkColor(COLORREF color) {
        return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(color)));
    }
    // The object that subclassed the header, else a wrapper of it; null
    // for a list without one.
    CHeaderCtrl* GetHeaderCtrl() const;

private:
    // Mutable so the const GetHeaderCtrl can re-attach it; it gets the header only through Attach,
    // which links no messages to it, and the one wrapper serves every call.
    mutable CHeaderCtrl header_;
    template <class T>
    LRESULT send(UINT message, int wParam, T* lParam) const {
        return SendMessage(message, static_cast<WPARAM>(wParam), reinterpret_cast<LPARAM>(lParam));
    }
    // Row 0 maps to 1 and -1 (no row) to the null POSITION; GetNextSelectedItem subtracts the 1
    // again.
    static POSITION positionOf(int row) { return reinterpret_cast<POSITION>(static_cast<uintptr_t>(row + 1)); }
};
