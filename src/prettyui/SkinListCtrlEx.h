#pragma once
// The toolkit's second report list: every row inside a grey grid on the plain
// background, 19-pixel rows, bitmap scroll bars at the right and below, an
// optional fill for selected rows and a cursor of the owner's choice. Check
// boxes toggle only by a click on their row (no drag checking). Attach it to
// a dialog item with LVS_OWNERDRAWFIXED.
#include "platform_gui/ui/CListCtrl.h"
#include "prettyui/GradientBackground.h"
#include "prettyui/PrettyScrollBarH.h"
#include "prettyui/PrettyScrollBarV.h"
#include "prettyui/SkinHeaderCtrl.h"
#include "prettyui/SkinListCommon.h"

namespace PrettyUI {

class CSkinListCtrlEx : public CListCtrl, public Helpers::IGradientBackground {
public:
    static constexpr COLORREF kDefaultHighlight = 0x6A240A;

    CSkinListCtrlEx() = default;

    // Whether the horizontal bar is used; without it the vertical bar runs
    // down to the list's bottom.
    void SetScrollBarMode(bool horizontal);
    // Shows or hides the vertical bar.
    void SetFrameVisible(bool visible);
    // Selected rows are filled with the colour and keep their text colour.
    void SetSelectionHighlight(bool enable, COLORREF colour = kDefaultHighlight);
    // Shown over the whole list; null for the default handling.
    void SetListCursor(HCURSOR cursor) { m_hListCursor = cursor; }
    // For the owner's paint: the corner above the vertical bar, drawn so that
    // the header seems to run on over the bar. Nothing while the bar is hidden.
    void DrawFrame(CWnd* parent, CDC* dc);

    virtual void RedrawList();
    virtual void DrawBackground(CDC* dc, const CRect& rect);
    virtual void DrawRow(NMLVCUSTOMDRAW* draw);
    virtual void DrawCheckBox(NMLVCUSTOMDRAW* draw, CDC* dc, const CRect& rect);
    virtual void DrawGridLines(NMLVCUSTOMDRAW* draw);

protected:
    void PreSubclassWindow() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // The header's height, 0 without a header.
    int HeaderHeight() const;

    CSkinHeaderCtrl m_Header;
    COLORREF m_crBackground = 0xFFFFFF;
    CPrettyScrollBarV m_VScroll;
    CPrettyScrollBarH m_HScroll;

private:
    template <class List>
    friend bool Helpers::AnswerSkinListMessage(List&, UINT, WPARAM, LPARAM, LRESULT*, UINT);

    static constexpr UINT_PTR kClickTimer = 11;

    void LayoutScrollBars();
    void UpdateScrollBars();
    void OnShowWindow(bool shown);
    void OnPaint();
    LRESULT OnCustomDraw(NMLVCUSTOMDRAW& draw);
    void OnMouseWheel(WPARAM wParam);
    void OnMouseMove(CPoint point);
    void OnMouseLeave();
    void OnLButtonDown(CPoint point);
    void OnClickTimer();
    void InvalidateRow(int row);

    bool m_bLeaveTracked = false;
    CBitmap m_Unchecked;
    CBitmap m_Hover;
    CBitmap m_Checkmark;
    int m_nHoverRow = -1;
    int m_nClickRow = -1;
    bool m_bLeftDown = false;
    bool m_bHScrollShown = true;
    bool m_bVScrollShown = true;
    HCURSOR m_hListCursor = nullptr;
    bool m_bSelectionHighlight = false;
    COLORREF m_crSelectionHighlight = kDefaultHighlight;
};

}  // namespace PrettyUI
