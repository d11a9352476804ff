/*
 * Wraps each tree-view operation as one message to the control window, with item handles passed as
 * pointers through the private send. Navigation goes through GetNextItem with a TVGN code, and
 * field reads and writes go through GetItem and SetItem with a TVITEMW whose mask names the
 * fields; the helpers add TVIF_HANDLE so that hItem picks the item.
 */
#pragma once
// MFC's tree control class: a window of the "SysTreeView32" class. Invalid
// item handles give FALSE, null or 0, as on Windows.
#include "CWnd.h"
#include "TreeControls.h"

class CTreeCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_TREEVIEW, u"", style, rect, parent, id);
    }
    using CWnd::Create;

    HTREEITEM InsertItem(const TVINSERTSTRUCTW* insert) {
        return reinterpret_cast<HTREEITEM>(send(TVM_INSERTITEMW, 0, insert));
    }
    HTREEITEM InsertItem(UINT mask, LPCWSTR text, int image, int selectedImage, UINT state, UINT stateMask, LPARAM data,
                         HTREEITEM parent, HTREEITEM after) {
        // hParent TVI_ROOT inserts at the top level and hInsertAfter TVI_LAST appends after the
        // last sibling; the answer is the new item's handle, null on failure.
        TVINSERTSTRUCTW insert;
        insert.hParent = parent;
        insert.hInsertAfter = after;
        insert.item.mask = mask;
        insert.item.pszText = const_cast<LPWSTR>(text);
        insert.item.iImage = image;
        insert.item.iSelectedImage = selectedImage;
        insert.item.state = state;
        insert.item.stateMask = stateMask;
        insert.item.lParam = data;
        return InsertItem(&insert);
    }
    HTREEITEM InsertItem(LPCWSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST) {
        return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
    }
    HTREEITEM InsertItem(LPCWSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST) {
        return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0, 0, parent,
                          after);
    }
    BOOL DeleteItem(HTREEITEM item) { return static_cast<BOOL>(send(TVM_DELETEITEM, 0, item)); }
    // Deleting TVI_ROOT removes every item.
    BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }

    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
        // The TVGN code goes in wParam and the item in lParam; the answer is null when no item
        // fits.
        return reinterpret_cast<HTREEITEM>(send(TVM_GETNEXTITEM, code, item));
    }
    // The first root item for a null item or TVI_ROOT.
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    // Roots, the first visible item and the selection need no start item, so null is passed.
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    BOOL ItemHasChildren(HTREEITEM item) const {
        TVITEMW query;
        query.mask = TVIF_CHILDREN | TVIF_HANDLE;
        query.hItem = item;
        // An invalid item fails GetItem and reads as having no children.
        return GetItem(&query) && query.cChildren != 0;
    }

    BOOL GetItem(TVITEMW* item) const { return static_cast<BOOL>(send(TVM_GETITEMW, 0, item)); }
    BOOL SetItem(TVITEMW* item) { return static_cast<BOOL>(send(TVM_SETITEMW, 0, item)); }
    BOOL SetItem(HTREEITEM item, UINT mask, LPCWSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                 LPARAM data) {
        TVITEMW change;
        change.hItem = item;
        // TVIF_HANDLE is added to whatever the caller names: SetItemText's TVIF_TEXT goes out as
        // TVIF_TEXT | TVIF_HANDLE.
        change.mask = mask | TVIF_HANDLE;
        change.pszText = const_cast<LPWSTR>(text);
        change.iImage = image;
        change.iSelectedImage = selectedImage;
        change.state = state;
        change.stateMask = stateMask;
        change.lParam = data;
        return SetItem(&change);
    }
    CString GetItemText(HTREEITEM item) const;
    // With only TVIF_TEXT in the mask, the zero images, state and data are not applied.
    BOOL SetItemText(HTREEITEM item, LPCWSTR text) { return SetItem(item, TVIF_TEXT, text, 0, 0, 0, 0, 0); }
    // 0 for an invalid item.
    uintptr_t GetItemData(HTREEITEM item) const {
        TVITEMW query;
        query.mask = TVIF_PARAM | TVIF_HANDLE;
        query.hItem = item;
        return GetItem(&query) ? static_cast<uintptr_t>(query.lParam) : 0;
    }
    BOOL SetItemData(HTREEITEM item, uintptr_t data) {
        return SetItem(item, TVIF_PARAM, nullptr, 0, 0, 0, 0, static_cast<LPARAM>(data));
    }
    UINT GetItemState(HTREEITEM item, UINT mask) const {
        // The item goes in wParam and the mask in lParam; only state bits within mask come back.
        return static_cast<UINT>(
            SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), static_cast<LPARAM>(mask)));
    }
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask) {
        // Only bits in mask change: state 0 with mask TVIS_BOLD unbolds the item and leaves its
        // other states.
        return SetItem(item, TVIF_STATE, nullptr, 0, 0, state, mask, 0);
    }

    // code is a TVE_ value such as TVE_EXPAND or TVE_COLLAPSE.
    BOOL Expand(HTREEITEM item, UINT code) { return static_cast<BOOL>(send(TVM_EXPAND, code, item)); }
    BOOL EnsureVisible(HTREEITEM item) { return static_cast<BOOL>(send(TVM_ENSUREVISIBLE, 0, item)); }
    // TVGN_CARET makes the item the selected one, which GetSelectedItem reads back.
    BOOL SelectItem(HTREEITEM item) { return static_cast<BOOL>(send(TVM_SELECTITEM, TVGN_CARET, item)); }

    HTREEITEM HitTest(TVHITTESTINFO* info) const { return reinterpret_cast<HTREEITEM>(send(TVM_HITTEST, 0, info)); }
    HTREEITEM HitTest(POINT point, UINT* flags = nullptr) const {
        TVHITTESTINFO info;
        info.pt = point;
        const HTREEITEM item = HitTest(&info);
        // flags is optional; info.flags says where on the item the point fell.
        if (flags) *flags = info.flags;
        return item;
    }
    // The label's rectangle with `textOnly`, else the item's whole line;
    // FALSE for an item hidden in a collapsed parent.
    BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
        // TVM_GETITEMRECT reads the item handle from the start of the rectangle and overwrites it
        // with coordinates; a null rect fails before any message is sent.
        if (!rect) return FALSE;
        *reinterpret_cast<HTREEITEM*>(rect) = item;
        return static_cast<BOOL>(send(TVM_GETITEMRECT, textOnly, rect));
    }

    // The previous list (a handle: the layer keeps no wrapper objects of
    // image lists); the control owns neither.
    HIMAGELIST SetImageList(CImageList* images, int which) {
        // A null images sends a null handle, which removes the list of that kind.
        return reinterpret_cast<HIMAGELIST>(
            SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(which),
                        reinterpret_cast<LPARAM>(images ? images->GetSafeHandle() : nullptr)));
    }
    HIMAGELIST GetImageList(int which) const {
        return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(which)));
    }

private:
    // Unlike the list control's helper, wParam is passed through as WPARAM unchanged.
    template <class T>
    LRESULT send(UINT message, WPARAM wParam, T* lParam) const {
        return SendMessage(message, wParam, reinterpret_cast<LPARAM>(lParam));
    }
};
