#include "prettyui/IECtrl.h"

namespace PrettyUI::Controls {

void CIECtrl::SetHTML(const CString& html, int zeroMargin) {
    m_strHTML = html;
    m_nZeroMargin = zeroMargin;
    Navigate(u"about:blank");
}

BOOL CIECtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_REFLECT_BASE + WM_NOTIFY &&
        reinterpret_cast<const NMHDR*>(lParam)->code == HVN_DOCUMENTCOMPLETE) {
        OnDocumentComplete();
        // The parent hears of the completion as well: a dialog may lay
        // itself out by the written page.
        return FALSE;
    }
    return CIe::OnWndMsg(message, wParam, lParam, result);
}

void CIECtrl::OnDocumentComplete() {
    WriteHTML();
}

void CIECtrl::WriteHTML() {
    if (!SetBodyHtml(m_strHTML)) return;
    SetBodyScroll(u"no");
    SetBodyStyle(u"border", u"none");
    SetBodyStyle(u"backgroundColor", u"white");
    if (m_nZeroMargin) SetBodyStyle(u"margin", u"0px");
}

}  // namespace PrettyUI::Controls
