#pragma once
// A static text drawn over its parent's background, which tells its parent
// when the mouse enters and leaves it.
#include "platform_gui/ui/CWnd.h"
#include "prettyui/TransparentBackgroundImpl.h"

namespace PrettyUI::Controls {

class CTransparentStatic : public CWnd, public CTransparentBackgroundImpl<CTransparentStatic> {
public:
    ~CTransparentStatic() override = default;

    // Shown at the next repaint.
    void SetTextColor(COLORREF colour) { m_crText = colour; }
    // Draws in `font` (null: the dictionary's medium font) at once.
    void SetFont(CFont* font);

    // A font an owner may create here and pass to SetFont.
    CFont m_Font;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void onPaint();
    void onMouseMove(LPARAM position);
    void onMouseLeave();

    COLORREF m_crText = 0;
    CFont* m_pFont = nullptr;
    bool m_bHover = false;
};

}  // namespace PrettyUI::Controls
