/*
 * Gives framed pages their painting, which draws each frame in place of the base's empty WM_PAINT.
 * It also gives them their controls' text colour, entry reading, and a way to end a page that
 * cannot be used.
 */
#include "application/wizard/WizardFramedPage.h"

#include "platform_gui/ui/PaintDC.h"

namespace Wizard {

void CWizardFramedPage::Abandon() {
    EndDialog(-1);
    DestroyWindow();
}

CString CWizardFramedPage::EditText(const PrettyUI::CPrettyEdit& edit) {
    CString text;
    edit.m_Edit.GetWindowText(text);
    return text;
}

void CWizardFramedPage::PaintFrames() {
    CPaintDC dc(this);
    // Frames whose window was never made are skipped.
    for (PrettyUI::CGroupBox* frame : Frames())
        if (frame->m_hWnd) frame->Draw(&dc, this);
}

BOOL CWizardFramedPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_PAINT:
            PaintFrames();
            *result = 0;
            return TRUE;
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
            *result = OnCtlColorText(reinterpret_cast<HDC>(wParam));
            return TRUE;
        default:
            return CWizardPageBase::OnWndMsg(message, wParam, lParam, result);
    }
}

}  // namespace Wizard
