#pragma once
// The skinned check box: a small bitmap with the text beside it, an optional
// 16 x 16 icon between them, and a width fitted to the text when first drawn.
// Its value is the public `checked`, which every click (mouse or space key)
// inverts before the parent hears of it.
#include "platform/text/CString.h"
#include "platform_gui/gdi/ImageList.h"
#include "prettyui/PrettyButtonBase.h"
#include "prettyui/TransparentBackgroundImpl.h"

namespace PrettyUI {

class CPrettyCheckBox : public CPrettyButtonBase,
                        public Controls::CTransparentBackgroundImpl<CPrettyCheckBox> {
public:
    CPrettyCheckBox();

    // Shows the icon resource between the box and the text (0: none) and
    // redraws at once. An icon that cannot be added leaves none.
    void SetIcon(WORD iconId);
    // Sets the text and has the next draw fit the width to it.
    void SetWindowText(LPCWSTR text);
    void DrawItem(LPDRAWITEMSTRUCT item) override;

    // Owners read and write it as the value; writing does not repaint.
    bool checked = false;

protected:
    void PreSubclassWindow() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    CImageList m_IconsList;
    CBitmap m_BmpHover;
    CBitmap m_BmpCheck;
    CBitmap m_BmpBack;
    CBitmap m_BmpDisabled;
    bool m_bSized = false;

private:
    bool hasIcon() const { return m_IconsList.GetImageCount() > 0; }
    void fitWidth(CDC& dc, const CString& text, int bitmapWidth);
};

}  // namespace PrettyUI
