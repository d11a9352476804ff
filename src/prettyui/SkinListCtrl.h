#pragma once
// The toolkit's report-view list: rows painted by the list itself through
// custom draw, check boxes from bitmaps that a click anywhere on the row
// toggles, a bitmap vertical scroll bar beside it in place of the native one,
// and runs of rows checked or unchecked by dragging over their check boxes.
// Attach it to a dialog item with LVS_OWNERDRAWFIXED (rows 20 pixels high).
#include "platform_gui/ui/CListCtrl.h"
#include "prettyui/PrettyScrollBarV.h"
#include "prettyui/SkinHeaderCtrl.h"
#include "prettyui/SkinListCommon.h"

class CSkinListCtrl : public CListCtrl {
public:
    CSkinListCtrl();

    // Whether the owner should frame list and bar together.
    bool IsFrameVisible() const { return m_bVScrollShown; }
    void SetColumnText(int column, LPCWSTR text);

    virtual void RedrawList();
    virtual void DrawBackground(CDC* dc, const CRect& rect);
    // `top` is the row's top plus one, in client coordinates.
    virtual COLORREF GetRowColor(int row, int top);
    virtual void DrawRow(NMLVCUSTOMDRAW* draw);
    virtual void DrawCheckBox(NMLVCUSTOMDRAW* draw, CDC* dc, const CRect& rect);
    virtual bool HitTestCheckBox(int row, int x, int y);

protected:
    void PreSubclassWindow() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // Where the check bitmaps show in a row of these bounds.
    virtual CRect CheckBitmapRect(const CRect& bounds) const;
    // The row's column texts in the medium font, column 0 from `offset`.
    void DrawRowTexts(CDC& dc, int row, const CRect& bounds, int offset);
    // A double click opens a row rather than ticking it: the first press's
    // pending click is dropped, before the owner hears of the double click.
    // A busy thread may have run the click timer before the second press
    // came through: the tick it flipped goes back.
    void CancelClick();

    PrettyUI::CSkinHeaderCtrl m_Header;
    COLORREF m_crBackground = 0xFFFFFF;
    CPrettyScrollBarV m_VScroll;
    bool m_bHighlightSelection = false;
    bool m_bVScrollShown = true;

private:
    template <class List>
    friend bool PrettyUI::Helpers::AnswerSkinListMessage(List&, UINT, WPARAM, LPARAM, LRESULT*, UINT);

    static constexpr UINT_PTR kAutoScrollTimer = 10;
    static constexpr UINT_PTR kClickTimer = 11;

    void LayoutScrollBar();
    void OnShowWindow(bool shown);
    void OnPaint();
    LRESULT OnCustomDraw(NMLVCUSTOMDRAW& draw);
    void DrawRowBackground(CDC& dc, int row);
    void OnScroll(UINT message, WPARAM wParam);
    void OnMouseWheel(WPARAM wParam);
    // Asks once for WM_MOUSELEAVE.
    void TrackMouseLeave();

    // SkinListCtrlInput.cpp
    void OnMouseMove(CPoint point);
    void OnMouseLeave();
    bool OnLButtonDown(CPoint point);
    void OnLButtonUp(CPoint point);
    void OnTimer(UINT_PTR id);
    void OnClickTimer();
    void OnAutoScrollTimer();
    void StartDrag(CPoint point);
    void ContinueDrag(CPoint point);
    void EndDrag();
    void DrawDragFrame();
    void ToggleCheck(int row);
    void InvalidateRow(int row);
    UINT StateImage(int row) const;
    int LastFullyVisibleRow() const;

    CBrush m_FrameBrush;
    CBrush m_EraseBrush;
    int m_nAutoScroll = 0;
    bool m_bAutoScrollRunning = false;
    int m_nPressedRow = -1;
    bool m_bArmed = false;
    bool m_bDragging = false;
    int m_nPressX = 0;
    int m_nPressY = 0;
    bool m_bTargetUncheck = false;
    int m_nCrossCursor = 0;
    int m_nAnchorRow = -1;
    int m_nEndRow = -1;
    bool m_bLeaveTracked = false;
    CBitmap m_Unchecked;
    CBitmap m_Hover;
    CBitmap m_Checkmark;
    int m_nHoverRow = -1;
    int m_nCheckAreaWidth = 0;
    int m_nClickRow = -1;
    bool m_bLeftDown = false;
    // The row whose tick the click timer flipped for the last press; -1: none.
    int m_nTimerToggledRow = -1;
};
