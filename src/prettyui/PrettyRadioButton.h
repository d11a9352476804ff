#pragma once
// The skinned radio button: a small bitmap with the text beside it. It never
// changes its own state; the owner sets every button of the group.
#include "prettyui/PrettyButtonBase.h"
#include "prettyui/TransparentBackgroundImpl.h"

namespace PrettyUI {

class CPrettyRadioButton : public CPrettyButtonBase,
                           public Controls::CTransparentBackgroundImpl<CPrettyRadioButton> {
public:
    // Stores the state (0 unchecked) and repaints later, over the face as it is.
    void SetCheck(int checked);
    int GetCheck() const { return m_nChecked; }
    void DrawItem(LPDRAWITEMSTRUCT item) override;

protected:
    void PreSubclassWindow() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    CBitmap m_BmpHover;
    CBitmap m_BmpCheck;
    CBitmap m_BmpBack;
    int m_nChecked = 0;
    const UINT m_idHover = 4033;
    const UINT m_idCheck = 4031;
    const UINT m_idBack = 4034;
};

}  // namespace PrettyUI
