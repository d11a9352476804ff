#pragma once
// A horizontal bar built from the skin's empty and full strips, with an
// optional percentage at its right end. Owners create it as a child of the
// class library's default class. SetPos and GetPos may be called from any
// thread (a worker reporting progress); everything else belongs to the UI
// thread.
#include <atomic>

#include "platform_gui/ui/CWnd.h"
#include "prettyui/DIB.h"
#include "prettyui/TransparentBackgroundImpl.h"

namespace PrettyUI {

class CPrettyProgressCtrl : public CWnd, public Controls::CTransparentBackgroundImpl<CPrettyProgressCtrl> {
public:
    CPrettyProgressCtrl() = default;
    ~CPrettyProgressCtrl() override = default;

    // Each bound is kept as a 16-bit signed value, as the common control's
    // 16-bit range message keeps it. No repaint.
    void SetRange(int lower, int upper);
    // Stores a changed position and, on the UI thread, redraws at once when
    // the bar is visible and has been painted before; from another thread
    // the redraw is posted to the bar. Returns the position given.
    int SetPos(int position);
    int GetPos() const { return m_nPos.load(); }
    // Shown from the next paint on; the strips keep the length of the first.
    void ShowPercent(bool show) { m_bShowPercent = show; }
    // Paints this colour under the strips instead of the parent's background.
    void SetBackgroundColor(COLORREF colour);

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void redrawIfShown();
    void buildStrips();
    void onPaint();
    void drawPercent(CDC& dc, const CRect& client, int percent) const;
    void drawStrips(CDC& dc, const CRect& client, int filled);

    CDIB m_dibClear;
    CDIB m_dibFull;
    std::atomic<int> m_nPos{-1};
    int m_nUpper = 0;
    int m_nLower = 0;
    bool m_bSolidBackground = false;
    COLORREF m_crBackground = 0;
    bool m_bLayoutPending = true;
    bool m_bShowPercent = true;
};

}  // namespace PrettyUI
