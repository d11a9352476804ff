#pragma once
// Combo boxes ("ComboBox"): their styles, messages and notifications, and
// MFC's CComboBox. A combo box is a drop-down list (CBS_DROPDOWNLIST) or,
// with CBS_DROPDOWN, a drop-down with an edit field (see below).
//
// The window is the selection field's height + 6 high (CB_SETITEMHEIGHT -1
// resizes it); the height it is made with is the height when dropped. With
// CBS_OWNERDRAWFIXED the field's and the items' heights come from
// WM_MEASUREITEM (ODT_COMBOBOX, itemID -1 and 0) sent to the parent when it
// is made, else from the font. Its face draws the field with WM_DRAWITEM
// (ODT_COMBOBOX, ODS_COMBOBOXEDIT, itemID the selection or -1) sent to the
// parent, whose CWnd hands it back to CComboBox::DrawItem.
//
// The drop list is a list box (CListBox.h) made once, a top-level window
// that never takes focus, owned by the combo's top-level window, with no
// parent (GetParent answers null). Dropping down sends CBN_DROPDOWN, places
// the list under the combo (above it where the screen has no room), as wide
// as the combo and as high as its items up to the dropped height less the
// combo's, lets the list erase (WM_CTLCOLORLISTBOX to the combo, lParam the
// list) before it shows it, and gives it the capture. The list's items'
// WM_DRAWITEM come to the combo, which hands them to the list's own CWnd,
// else to its parent as ODT_COMBOBOX. A click on an item, or Return, chooses
// (CBN_SELENDOK, CBN_CLOSEUP, then CBN_SELCHANGE, the list already hidden);
// Escape, a press outside the list and losing the focus close it without a
// change (CBN_CLOSEUP). Closed, Up/Down (Left/Right, Home/End, Page Up/Down)
// change the selection with CBN_SELCHANGE, and Alt+Down or F4 drop it down.
// A combo box or parent being destroyed is sent nothing, and the list goes
// with the combo. An index out of range gives CB_ERR.
//
// CBS_DROPDOWN: the field is a child edit (id 1001, ES_AUTOHSCROLL) between
// the face's frame and its button, which asks the combo for its colours
// (WM_CTLCOLOREDIT) and gets the combo's font. The combo's window text is the
// edit's: WM_GETTEXT reads it, WM_SETTEXT sets it without a notification and
// without changing the selection. A selected item (CB_SETCURSEL, a choice
// from the list, a key) shows its text in the edit; CB_SETCURSEL -1 and
// CB_RESETCONTENT empty it. Typing sends CBN_EDITCHANGE after the text
// changed; it clears the selection of a closed combo, and in an open list
// selects the first item that begins with the text (A-Z folded), or none.
// Focus given to the combo goes to the edit; the edit's Up, Down and F4, and
// while the list is open its Return and Escape, work as on the combo; the
// edit losing the focus closes the list.
#include "CListBox.h"

inline constexpr DWORD CBS_DROPDOWN = 0x0002;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
inline constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
inline constexpr DWORD CBS_SORT = 0x0100;
inline constexpr DWORD CBS_HASSTRINGS = 0x0200;

inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_SHOWDROPDOWN = 0x014F;
inline constexpr UINT CB_SETITEMHEIGHT = 0x0153;
inline constexpr UINT CB_GETDROPPEDSTATE = 0x0157;

inline constexpr LRESULT CB_OKAY = 0;
inline constexpr LRESULT CB_ERR = -1;

inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr WORD CBN_EDITCHANGE = 5;
inline constexpr WORD CBN_DROPDOWN = 7;
inline constexpr WORD CBN_CLOSEUP = 8;
inline constexpr WORD CBN_SELENDOK = 9;

class CComboBox : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_COMBOBOX, u"", style, rect, parent, id);
    }
    using CWnd::Create;

    int AddString(LPCWSTR text) { return send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return send(CB_GETCOUNT); }
    int GetCurSel() const { return send(CB_GETCURSEL); }
    int SetCurSel(int index) { return send(CB_SETCURSEL, static_cast<WPARAM>(index)); }
    int GetLBTextLen(int index) const { return send(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)); }
    // Empty for an index out of range.
    void GetLBText(int index, CString& text) const;
    // Index -1: the selection field; 0: the items.
    int SetItemHeight(int index, UINT height) {
        return send(CB_SETITEMHEIGHT, static_cast<WPARAM>(index), static_cast<LPARAM>(height));
    }
    void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show)); }
    BOOL GetDroppedState() const { return send(CB_GETDROPPEDSTATE); }

    // Draws the selection field, or an item of the drop list when the list
    // has no CWnd of its own; the default draws nothing.
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    // The default keeps the height asked with.
    virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == WM_DRAWITEM) {
            DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        } else if (message == WM_MEASUREITEM) {
            MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        } else {
            return CWnd::OnChildNotify(message, wParam, lParam, result);
        }
        *result = TRUE;
        return TRUE;
    }

private:
    int send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return static_cast<int>(SendMessage(message, wParam, lParam));
    }
};

inline void CComboBox::GetLBText(int index, CString& text) const {
    const int length = GetLBTextLen(index);
    std::u16string buffer(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
    if (length > 0) SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<size_t>(std::max(length, 0)));
    text = CString(buffer);
}
