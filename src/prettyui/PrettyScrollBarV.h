#pragma once
// The toolkit's vertical scroll bar: a static window drawn from bitmaps that
// stands beside a master control (list, tree, drop list) whose own bar is
// hidden. It shows the master's position and drives the master with
// WM_VSCROLL requests; the master's owner places it with MoveWindow and tells
// it to follow the master after every change.
#include "prettyui/AxisScrollBar.h"

class CPrettyScrollBarV : public PrettyUI::AxisScrollBar {
public:
    CPrettyScrollBarV() : AxisScrollBar(true, true) {}
    // Makes the bar's window in the master's parent (in the master with
    // `insideMaster`); ends the process when it cannot be made.
    void Create(CWnd* master, bool insideMaster);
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
    using AxisScrollBar::IsHeld;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    LRESULT OnCreate() override;
    void Draw(CDC& dc) override;
    void LayOutIfNeeded() override;
    void Layout();

    CBitmap m_bmpCross;
    bool m_bHasHorizontalBar = true;
    bool m_bNeedsLayout = true;
};
