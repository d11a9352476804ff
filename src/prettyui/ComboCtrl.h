#pragma once
// The skinned drop-down list: a combo box that paints its closed face itself
// over the parent's background (white field, grey rounded frame, bitmap drop
// button, text centred in the medium font), and its drop list, which draws
// every item in the item's own colour and shows the toolkit's vertical bar
// in place of a standard one. Attach CComboCtrl to an owner-drawn drop-down
// list with strings (CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS);
// it subclasses its drop list when the list first asks for its colours.
#include <vector>

#include "platform_gui/ui/CComboBox.h"
#include "prettyui/PrettyScrollBarV.h"
#include "prettyui/TransparentBackgroundImpl.h"

namespace PrettyUI {

class CComboDropList : public CListBox {
public:
    ~CComboDropList() override;

    // Shows the bar at the list's right edge, narrowing the list by its
    // width, or hides it.
    virtual void ShowDropBar(bool show);
    // Draws an item on its colour (the item data); the first item drawn at
    // each drop-down has the list sized and the bar shown or hidden.
    void DrawItem(LPDRAWITEMSTRUCT item) override;

    bool IsSubclassed() const { return m_bSubclassed; }
    bool IsBarShown() const { return m_bBarShown; }
    // The bar's window rectangle in the list's client coordinates; empty
    // while the bar is hidden.
    CRect GetBarRect() const { return m_rcBar; }
    // Cleared at each drop-down, so that the list is sized again.
    void SetSized(bool sized) { m_bSized = sized; }
    // The least list height while a bar is needed.
    void SetMinimumHeight(int height) { m_nMinimumHeight = height; }
    void UpdateBar() { m_Bar.UpdateFromMaster(); }
    CPrettyScrollBarV& GetBar() { return m_Bar; }

protected:
    // Posted to the list by its first item drawn at a drop-down: the sizing
    // waits until that paint is over, since the layer's paint DC keeps
    // drawing into the picture of the old size.
    static constexpr UINT WM_SIZE_DROP_LIST = WM_USER + 0x130;

    void PreSubclassWindow() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // Grows the list to the bar's minimum length or the minimum height when
    // it scrolls, then shows the bar when it scrolls.
    virtual void SizeToItems();
    // Called by each item drawn: the first one at a drop-down has the list
    // sized.
    void SizeAtFirstItem();

    // How an item looks: `fill` 0 leaves the list's own background.
    struct ItemLook {
        COLORREF fill;
        COLORREF text;
    };
    // The look of an item in `state` whose colour (its item data) is `colour`.
    static ItemLook LookOf(UINT state, COLORREF colour);

    CPrettyScrollBarV m_Bar;
    bool m_bBarShown = false;
    CRect m_rcBar;
    bool m_bSubclassed = false;
    bool m_bSized = false;
    int m_nMinimumHeight = 0;

private:
    // The point of a mouse message to the list, in the bar's coordinates.
    LPARAM ToBar(LPARAM point) const;
    void OnMouseWheel(WPARAM wParam, LRESULT* result);

    bool m_bSizePending = false;
};

class CComboCtrl : public CComboBox, public Controls::CTransparentBackgroundImpl<CComboCtrl> {
public:
    CComboCtrl();
    ~CComboCtrl() override;

    int AddString(LPCWSTR text) { return CComboBox::AddString(text); }
    void ResetContent() { CComboBox::ResetContent(); }
    // Selects the first item whose text is exactly `text` (case counts);
    // nothing changes when none is.
    void SelectItemByText(LPCWSTR text);
    // Enables or disables the window and makes the background brush for
    // the new state; the window's previous state as EnableWindow gives it.
    BOOL EnableWindow(BOOL enable = TRUE);
    void SetDropListHeight(int height) { m_DropList.SetMinimumHeight(height); }
    void SetTextColor(COLORREF colour) { m_crText = colour; }
    // Whether the combo widens itself to its widest item when it drops down.
    void SetFitWidth(bool fit) { m_bFitWidth = fit; }
    // The width that shows every item's face whole in the medium font.
    virtual int FaceWidth();
    // Widens the combo to FaceWidth, where it is narrower, and moves the
    // control right of it (the same gap apart) so that it keeps its right
    // edge: a face never ends in a cut text when its row has room.
    void FitWidthBeside(CWnd& beside);
    // Colours the drop list's items and fits the width; nothing before the
    // drop list is subclassed.
    virtual void OnDropDown();
    // The field is part of the face, which WM_PAINT draws: it only repaints.
    void DrawItem(LPDRAWITEMSTRUCT item) override;

    // Background colour of item i in the drop list; white beyond the end.
    std::vector<COLORREF> m_ItemColors;

protected:
    void PreSubclassWindow() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // The closed face, drawn into `dc` over the background copy.
    virtual void DrawFace(CDC& dc, const CRect& client);
    virtual void DrawFrame(CDC& dc, const CRect& client, int buttonWidth);
    // The button image for the present state.
    virtual CBitmap& CurrentButtonImage();
    void LoadButtonImages();

    COLORREF m_crText = 0;
    bool m_bHover = false;
    bool m_bLeaveTracked = false;
    CBitmap m_BmpNormal;
    CBitmap m_BmpPushed;
    CBitmap m_BmpHover;
    CBitmap m_BmpDisabled;
    bool m_bPressed = false;
    CBrush m_BackgroundBrush;
    CComboDropList m_DropList;
    bool m_bFitWidth = true;

private:
    // The width of the widest item's text in the medium font.
    int WidestText();
    void MakeBackgroundBrush(bool enabled);
    void OnPaint();
    void OnMouseMove();
    // Subclasses the drop list when it first asks for its colours.
    LRESULT OnListColour(HWND list);
    // A notification reflected by the parent; FALSE lets the parent see it.
    BOOL OnReflectedCommand(WORD code);
};

}  // namespace PrettyUI
