#pragma once
// An etched frame with a caption in the small font. It draws itself, or
// into its parent's DC when a page paints its group boxes with its own
// background (Draw). It has no picture of its own: its erase shows the part
// of the parent's background under it.
#include "platform_gui/ui/CStatic.h"
#include "prettyui/BackgroundTool.h"

namespace PrettyUI {

class CGroupBox : public CStatic, public Controls::CBackgroundTool<CGroupBox> {
public:
    ~CGroupBox() override = default;

    // The caption's colour, also the text colour of its child controls.
    void SetTextColor(COLORREF colour) { m_crText = colour; }
    // Draws frame and caption into `dc`, a DC of `parent`'s client area, at
    // the box's place; the caption stays excluded from the DC's clipping so
    // that what the parent draws next leaves it alone.
    void Draw(CDC* dc, CWnd* parent);

    // The gap left in the top edge when the caption is empty.
    int m_nEmptyCaptionWidth = 0;
    int m_nEmptyCaptionHeight = 0;

protected:
    void PreSubclassWindow() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void drawFrame(CDC& dc, CRect box) const;
    LRESULT erase(HDC dc);

    COLORREF m_crText = 0;
};

}  // namespace PrettyUI
