#pragma once
// The drive letter combo box: a CComboCtrl whose items are single drive
// letters. Its face and every item of its drop list show the drive's icon and
// its volume label in square brackets. The owner colours the items of drives
// that are not there (SetItemColor) and then calls OnDropDown itself. The
// combo does not widen itself when it drops down (the base's width fitting
// does not apply): its owner fits it to its faces in its layout
// (FitWidthBeside), and a face still too narrow ends its text with an
// ellipsis; the drop list grows to its
// widest row, so that every label reads whole.
#include <map>

#include "prettyui/ComboCtrl.h"
#include "prettyui/DriveIcons.h"

namespace PrettyUI {

class CComboDropListEx : public CComboDropList {
public:
    CComboDropListEx();
    ~CComboDropListEx() override;

    // The letter, its label in brackets 15 pixels further right, and the
    // drive's icon at the item's left, drawn off screen.
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    // Reads the labels of "A" to "Z" again, from one look at the drive table.
    void RefreshLabels();
    // The stored label of a one-letter text; empty when it has none.
    CString GetLabel(const CString& letter) const;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // Widens the list to its widest row, and to the bar's width more when it
    // scrolls, before the base sizes it and shows the bar.
    void SizeToItems() override;

private:
    // The width of the widest row: icon, letter and label, in the list's font.
    int WidestRow();

    DriveIcons m_DriveIcons;
    std::map<CString, CString> m_Labels;
};

class CComboCtrlEx : public CComboCtrl {
public:
    CComboCtrlEx();
    ~CComboCtrlEx() override;

    // The colour of item `index`; a shorter vector grows to it, with white
    // items in between.
    void SetItemColor(int index, COLORREF colour);
    // Reads the labels again and colours the items; nothing before the drop
    // list is subclassed.
    void OnDropDown() override;
    // Icon, letter and label of every drive, and the drop button.
    int FaceWidth() override;

protected:
    // The rows as high as the drives' icons.
    void PreSubclassWindow() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void DrawFace(CDC& dc, const CRect& client) override;

    // Subclassed in place of the base's drop list, which stays unused.
    CComboDropListEx m_DropListEx;
    DriveIcons m_DriveIcons;

private:
    LRESULT OnListColour(HWND list);
    // A letter with its drive's label in brackets, as the face shows it.
    CString FaceText(const CString& letter) const;
};

}  // namespace PrettyUI
