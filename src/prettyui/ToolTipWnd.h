#pragma once
// A plain popup that shows one line of text near the mouse, without taking
// the activation or the focus from the window under it.
#include "platform/text/CString.h"
#include "platform_gui/ui/CWnd.h"

class CToolTipWnd : public CWnd {
public:
    CToolTipWnd();
    ~CToolTipWnd() override = default;

    // A hidden popup owned by `parent`'s window; the process ends when it
    // cannot be made.
    void Create(CWnd* parent);
    // Sizes the tip to the text; it stays where it is.
    void SetTipText(const CString& text);
    void MoveTo(int x, int y);
    void Show(bool show);

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void onPaint();

    CString m_strText;
    // The class every tip shares, registered by the first.
    static LPCWSTR m_pszWndClass;
};
