#pragma once
// The toolkit's horizontal scroll bar, 15 pixels high: a static window drawn
// from bitmaps below a master control whose own bar is hidden. It shows the
// master's horizontal position and drives the master with WM_HSCROLL
// requests; the master's owner places it with MoveWindow and tells it to
// follow the master after every change.
#include "prettyui/AxisScrollBar.h"

class CPrettyScrollBarH : public PrettyUI::AxisScrollBar {
public:
    CPrettyScrollBarH() : AxisScrollBar(false, false) {}
    // Makes the bar's window in the master's parent; ends the process when it
    // cannot be made.
    void Create(CWnd* master);
    static int GetHeight() { return 15; }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    LRESULT OnCreate() override;
    void Draw(CDC& dc) override;
    void Layout();
};
