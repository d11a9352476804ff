#pragma once
// A browser window that shows an HTML fragment held in memory: every
// SetHTML navigates to "about:blank" and, when that empty page is complete,
// writes the fragment into its body and styles the body to blend into the
// skin (no border, white, no scroll bars).
#include "platform/text/CString.h"
#include "prettyui/Ie.h"

namespace PrettyUI::Controls {

class CIECtrl : public CIe {
public:
    // `zeroMargin` 1 removes the body's margin; 0 keeps the view's default.
    void SetHTML(const CString& html, int zeroMargin);

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDocumentComplete();
    void WriteHTML();

private:
    CString m_strHTML;
    int m_nZeroMargin = 0;
};

}  // namespace PrettyUI::Controls
