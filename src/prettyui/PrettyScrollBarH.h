#pragma once
// The toolkit's horizontal scroll bar, 15 pixels high: a static window drawn
// from bitmaps below a master control whose own bar is hidden. It shows the
// master's horizontal position and drives the master with WM_HSCROLL
// requests; the master's owner places it with MoveWindow and tells it to
// follow the master after every change.
#include "platform_gui/ui/CStatic.h"

class CPrettyScrollBarH : public CStatic {
public:
    // Makes the bar's window in the master's parent; ends the process when it
    // cannot be made.
    void Create(CWnd* master);
    // Places the thumb for the master's horizontal position and limit and
    // redraws.
    void UpdateFromMaster();
    static int GetHeight() { return 15; }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    LRESULT OnCreate();
    void Layout();
    void Draw(CDC& dc);
    void Redraw();
    void OnButtonDown(CPoint point);
    void OnButtonUp(CPoint point);
    void DragTo(int x);
    void OnTimer(UINT_PTR id);
    // Sends the request, then follows the master.
    void Scroll(WORD code);
    void Request(WORD code, int position);
    int Range() const { return m_nTrackLength - m_nThumbWidth; }
    CRect ThumbRect() const;

    CWnd* m_pMaster = nullptr;
    CBitmap m_bmpLeftButton;
    CBitmap m_bmpRightButton;
    // The channel, composed by the layout: track length x client height.
    CBitmap m_bmpBackground;
    CBitmap m_bmpThumb;
    CRect m_rcRightButton;
    CRect m_rcLeftButton;
    int m_nThumbWidth = 0;
    int m_nLeftButtonWidth = 0;
    // From the left button's right to the right button's left.
    int m_nTrackLength = 0;
    int m_nThumbLeft = 0;
    // Press x - thumb left.
    int m_nDragOffset = 0;
    bool m_bLeftPressed = false;
    bool m_bRightPressed = false;
    bool m_bDragging = false;
};
