/*
 * Keeps one page maker for each of the three steps in a function-local array. Every page draws its
 * background when erased, and its WM_PAINT only validates.
 */
#include "application/wizard/WizardPageBase.h"

#include <array>

#include "prettyui/BorrowedDC.h"
#include "prettyui/IBackground.h"
#include "prettyui/ToolkitMessages.h"

namespace Wizard {

namespace {

std::array<PageMaker, 3>& pageMakers() {
    static std::array<PageMaker, 3> makers;
    return makers;
}

}  // namespace

void SetPageMaker(int step, PageMaker maker) {
    // A step outside 0 to 2 is ignored.
    if (step >= 0 && step < static_cast<int>(pageMakers().size())) pageMakers()[step] = std::move(maker);
}

std::unique_ptr<CWizardPageBase> MakePage(int step) {
    // Out-of-range steps and empty makers both give null.
    if (step < 0 || step >= static_cast<int>(pageMakers().size()) || !pageMakers()[step]) return nullptr;
    return pageMakers()[step]();
}

bool CWizardPageBase::GetTitles(CString&, CString&) {
    return false;
}

LRESULT CWizardPageBase::OnCtlColorText(HDC dc) {
    // The default handling runs first for its brush; only the text colour is changed after it.
    const LRESULT brush = Default();
    ::SetTextColor(dc, kTextColour);
    return brush;
}

BOOL CWizardPageBase::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_ERASEBKGND: {
            PrettyUI::Helpers::BorrowedDC dc(reinterpret_cast<HDC>(wParam));
            DrawBackground(&dc);
            *result = 1;
            return TRUE;
        }
        case PrettyUI::UWM_GET_BACKGROUND:
            *result = PrettyUI::Controls::AnswerGetBackground(this, lParam);
            return TRUE;
        case WM_PAINT:
            // Nothing is drawn here, since the background comes from WM_ERASEBKGND; validating
            // stops further WM_PAINT messages.
            ValidateRect(nullptr);
            *result = 0;
            return TRUE;
        default:
            return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
}

}  // namespace Wizard
