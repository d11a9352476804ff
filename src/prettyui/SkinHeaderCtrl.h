#pragma once
// The header of the skinned lists: a grey gradient with etched separators
// (height 28) or, at any other height, the columns drawn from three bitmaps.
// Its columns cannot be resized by the user.
#include "platform_gui/ui/CHeaderCtrl.h"
#include "prettyui/GradientBackground.h"

namespace PrettyUI {

class CSkinHeaderCtrl : public CHeaderCtrl, public Helpers::IGradientBackground {
public:
    // The height that selects the gradient style.
    static constexpr int kGradientHeight = 28;

    // Takes effect at the next layout and paint; the font is chosen when the
    // header is attached.
    void SetAppearance(UINT separatorId, UINT bodyId, UINT rightId, int height);
    // The height the header takes over the list's rows (0: hidden).
    int GetHeight() const { return m_nHeight; }
    // Widens each column of the list that holds the header whose title
    // would be cut, to the title's width in the font it is drawn in; the room
    // comes from the columns wider than their own titles, the most spare
    // first, so the list keeps its width where it can.
    void FitColumnsToTitles();

protected:
    void PreSubclassWindow() override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // Called for every column of the gradient style, before its text.
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}

private:
    LRESULT OnLayout(HDLAYOUT* layout);
    void OnPaint();
    void PaintGradient(CDC& dc, const CRect& client);
    void PaintBitmaps(CDC& dc, const CRect& client);
    // The column's text, format and image, and its rectangle.
    CString ReadColumn(int column, HDITEMW& item, CRect& rect) const;
    // The column width that shows `title` whole, margins included.
    int TitleWidth(const CString& title);
    void DrawSortMark(CDC& dc, int column, const HDITEMW& item, const CRect& rect);
    // A one-pixel-wide column `source` of the bitmap, stretched over the
    // rectangle.
    void DrawSlice(CDC& dc, UINT bitmapId, int source, int width, const CRect& rect);

    COLORREF m_crBackground = 0xFFFFFF;
    CFont m_font;
    UINT m_nSeparatorId = 4036;
    UINT m_nBodyId = 4035;
    UINT m_nRightId = 4037;
    int m_nHeight = kGradientHeight;
};

}  // namespace PrettyUI
