/*
 * Routes the page's window messages: background, erasing and control colours go to the shared
 * answer first, and painting and sizing go to the page's own hooks.
 */
#include "application/settings/SettingsPage.h"

namespace dialogs {

void CSettingsPage::RedrawNow() {
    constexpr UINT flags = RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE;
    RedrawWindow(nullptr, nullptr, flags);
    // Without RDW_ALLCHILDREN the page's redraw leaves its child controls alone, so each visible
    // one is redrawn here; hidden or not yet created ones are skipped.
    for (CWnd* control : RedrawnControls())
        if (control->GetSafeHwnd() && control->IsWindowVisible()) control->RedrawWindow(nullptr, nullptr, flags);
}

BOOL CSettingsPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (AnswerPageBackgroundMessage(*this, message, wParam, lParam, result)) return TRUE;
    switch (message) {
        case WM_PAINT:
            Paint();
            *result = 0;
            return TRUE;
        case WM_SIZE:
            *result = Default();
            if (m_bInitialized) OnSized();
            return TRUE;
        default:
            return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
}

}  // namespace dialogs
