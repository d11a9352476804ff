#pragma once
// The toolkit's vertical scroll bar: a static window drawn from bitmaps that
// stands beside a master control (list, tree, drop list) whose own bar is
// hidden. It shows the master's position and drives the master with
// WM_VSCROLL requests; the master's owner places it with MoveWindow and tells
// it to follow the master after every change.
#include "platform_gui/ui/CStatic.h"

class CPrettyScrollBarV : public CStatic {
public:
    // Makes the bar's window in the master's parent (in the master with
    // `insideMaster`); ends the process when it cannot be made.
    void Create(CWnd* master, bool insideMaster);
    // Places the thumb for the master's vertical position and limit and
    // redraws.
    void UpdateFromMaster();
    // The width of the buttons; 15 while that cannot be read.
    int GetWidth() const;
    // The shortest bar that shows both buttons, the thumb and, with a
    // horizontal bar, the corner square.
    int GetMinimumLength() const;
    // Whether the lowest part of the bar holds the corner square beside a
    // horizontal bar. Takes effect at the next resize of the bar.
    void SetHasHorizontalBar(bool hasHorizontalBar) { m_bHasHorizontalBar = hasHorizontalBar; }
    bool HasHorizontalBar() const { return m_bHasHorizontalBar; }
    // Whether the left button went down on the bar and is not up yet: an
    // owner that holds the capture forwards the moves and the release then.
    bool IsHeld() const { return m_bHeld; }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    LRESULT OnCreate();
    void Layout();
    void Draw(CDC& dc);
    void Redraw();
    void OnButtonDown(CPoint point);
    void OnButtonUp(CPoint point);
    void DragTo(int y);
    void OnTimer(UINT_PTR id);
    // Sends the request, then follows the master.
    void Scroll(WORD code);
    void Request(WORD code, int position);
    int Range() const { return m_nTrackLength - m_nThumbHeight; }
    CRect ThumbRect() const;

    bool m_bHeld = false;
    CBitmap m_bmpBottomButton;
    CBitmap m_bmpTopButton;
    // The channel, composed by the layout: client width x track length.
    CBitmap m_bmpBackground;
    CBitmap m_bmpThumb;
    CBitmap m_bmpCross;
    bool m_bHasHorizontalBar = true;
    CRect m_rcBottomButton;
    CRect m_rcTopButton;
    int m_nThumbHeight = 0;
    int m_nTopButtonHeight = 0;
    // From the top button's bottom to the bottom button's top.
    int m_nTrackLength = 0;
    int m_nThumbTop = 0;
    bool m_bTopPressed = false;
    bool m_bBottomPressed = false;
    bool m_bDragging = false;
    // Press y - thumb top.
    int m_nDragOffset = 0;
    CWnd* m_pMaster = nullptr;
    bool m_bNeedsLayout = true;
};
