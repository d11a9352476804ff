#pragma once
// The hover tracking that the skinned check box and radio button share, and
// the tooltip notifications a parent may answer: tip-show once the mouse has
// rested on the button for a second, tip-pop when it moves on or leaves.
#include "platform_gui/ui/CButton.h"

class CPrettyButtonBase : public CButton {
protected:
    void PreSubclassWindow() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    bool m_bHover = false;
    bool m_bTracking = false;
    bool m_bTipShown = false;
    // Client coordinates of the last move; outside any window at first, so
    // that the first move starts the tip timer.
    int m_nLastX = -1;
    int m_nLastY = -1;

private:
    void onMouseMove(int x, int y);
    void onMouseLeave();
    void notifyParent(UINT code);
};
