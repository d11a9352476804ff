#pragma once
// List boxes ("ListBox"): their styles and messages, and MFC's CListBox.
//
// A list box keeps strings with item data at one fixed item height, and
// paints and scrolls itself; its vertical scroll position is the top item
// and the scroll limit the item count less the fully visible items. Each
// visible item is drawn in the default WM_PAINT (into the paint DC, or into
// the DC in wParam); with LBS_OWNERDRAWFIXED by WM_DRAWITEM (ODT_LISTBOX)
// sent to its owner, whose CWnd hands it back to CListBox::DrawItem; a
// selection change draws the two items again with ODA_SELECT. Erasing asks
// the owner for the brush with WM_CTLCOLORLISTBOX (lParam the list). The
// owner is the parent, or the combo box whose drop list it is. An index out
// of range gives LB_ERR.
#include <algorithm>

#include "CWnd.h"

inline constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
inline constexpr DWORD LBS_HASSTRINGS = 0x0040;

inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_INSERTSTRING = 0x0181;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
inline constexpr UINT LB_SETTOPINDEX = 0x0197;
inline constexpr UINT LB_GETITEMRECT = 0x0198;
inline constexpr UINT LB_GETITEMDATA = 0x0199;
inline constexpr UINT LB_SETITEMDATA = 0x019A;
inline constexpr UINT LB_SETITEMHEIGHT = 0x01A0;
inline constexpr UINT LB_GETITEMHEIGHT = 0x01A1;

inline constexpr LRESULT LB_OKAY = 0;
inline constexpr LRESULT LB_ERR = -1;

class CListBox : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_LISTBOX, u"", style, rect, parent, id);
    }
    using CWnd::Create;

    int AddString(LPCWSTR text) { return send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
    int InsertString(int index, LPCWSTR text) {
        return send(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return send(LB_GETCOUNT); }
    int GetTextLen(int index) const { return send(LB_GETTEXTLEN, static_cast<WPARAM>(index)); }
    // Empty for an index out of range.
    void GetText(int index, CString& text) const;
    DWORD_PTR GetItemData(int index) const {
        return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    int SetItemData(int index, DWORD_PTR data) {
        return send(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
    }
    int GetCurSel() const { return send(LB_GETCURSEL); }
    int SetCurSel(int index) { return send(LB_SETCURSEL, static_cast<WPARAM>(index)); }
    int GetTopIndex() const { return send(LB_GETTOPINDEX); }
    int SetTopIndex(int index) { return send(LB_SETTOPINDEX, static_cast<WPARAM>(index)); }
    int GetItemRect(int index, LPRECT rect) const {
        return send(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect));
    }
    int GetItemHeight(int index) const { return send(LB_GETITEMHEIGHT, static_cast<WPARAM>(index)); }
    int SetItemHeight(int index, UINT height) {
        return send(LB_SETITEMHEIGHT, static_cast<WPARAM>(index), static_cast<LPARAM>(height));
    }

    // Draws an owner-drawn item; the default draws nothing.
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *result = TRUE;
        return TRUE;
    }

private:
    int send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return static_cast<int>(SendMessage(message, wParam, lParam));
    }
};

inline void CListBox::GetText(int index, CString& text) const {
    const int length = GetTextLen(index);
    std::u16string buffer(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
    if (length > 0) SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<size_t>(std::max(length, 0)));
    text = CString(buffer);
}
