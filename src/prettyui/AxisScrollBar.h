#pragma once
// What the two bitmap scroll bars do alike along their own axis: the buttons
// that repeat while held, the thumb drag, the page requests and following the
// master. Each bar adds its bitmaps, its layout and its drawing.
#include "platform_gui/ui/CStatic.h"

namespace PrettyUI {

class AxisScrollBar : public CStatic {
public:
    // Places the thumb for the master's position and limit and redraws.
    void UpdateFromMaster();

protected:
    // `sharesCapture`: the bar takes the capture only when no window holds
    // it and releases only its own, for owners that forward presses to it.
    AxisScrollBar(bool vertical, bool sharesCapture) : m_bVertical(vertical), m_bSharesCapture(sharesCapture) {}

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool IsHeld() const { return m_bHeld; }
    void Redraw();
    int MasterLimit() const;
    // Where the near button ends, along the axis.
    int TrackStart() const;
    void OnButtonDown(CPoint point);

    CWnd* m_pMaster = nullptr;
    // The button at the top or left, and the one at the bottom or right.
    CBitmap m_bmpNearButton;
    CBitmap m_bmpFarButton;
    // The channel, composed by the layout along the track.
    CBitmap m_bmpBackground;
    CBitmap m_bmpThumb;
    CRect m_rcNearButton;
    CRect m_rcFarButton;
    int m_nThumbLength = 0;
    int m_nNearButtonLength = 0;
    // From the near button's end to the far button's start.
    int m_nTrackLength = 0;
    int m_nThumbStart = 0;

private:
    virtual LRESULT OnCreate() = 0;
    virtual void Draw(CDC& dc) = 0;
    // Called before the thumb follows the master.
    virtual void LayOutIfNeeded() {}
    int Along(CPoint point) const { return m_bVertical ? point.y : point.x; }
    int Range() const { return m_nTrackLength - m_nThumbLength; }
    CRect ThumbRect() const;
    void OnButtonUp(CPoint point);
    void DragTo(int along);
    void OnTimer(UINT_PTR id);
    // Sends the request, then follows the master.
    void Scroll(WORD code);
    void Request(WORD code, int position);

    const bool m_bVertical;
    const bool m_bSharesCapture;
    bool m_bHeld = false;
    bool m_bNearPressed = false;
    bool m_bFarPressed = false;
    bool m_bDragging = false;
    // Press - thumb start, along the axis.
    int m_nDragOffset = 0;
};

}  // namespace PrettyUI
