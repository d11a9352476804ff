/*
 * Builds the splash window from a template registered once, centres it on the screen and shows and
 * paints it at once. OnInitDialog runs the skin dialog's set-up, then kills its exit-poll timer.
 */
#include "application/program/SplashDlg.h"

#include "platform_gui/ui/DialogTemplate.h"
#include "platform_gui/ui/SystemMetrics.h"

namespace dialogs {

namespace {

// The skin sizes the window to the picture.
void registerTemplate() {
    // The static initialiser registers the template only on the first construction.
    static const bool registered = [] {
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{CSplashDlg::IDD, {400, 250}, WS_POPUP, {}});
        return true;
    }();
    (void)registered;
}

}  // namespace

CSplashDlg::CSplashDlg() : CSkinDialog(IDD, IDB_SPLASH, PrettyUI::CDIB::SIT_PNG) {
    registerTemplate();
}

BOOL CSplashDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    KillTimer(TIMER_EXIT_POLL);
    return TRUE;
}

std::unique_ptr<CSplashDlg> CSplashDlg::ShowCentred() {
    auto splash = std::make_unique<CSplashDlg>();
    if (!splash->Create(IDD)) return nullptr;
    CRect place;
    splash->GetWindowRect(&place);
    // Example: a 400x250 window on a 1920x1080 screen lands at (760, 415). Size and z-order stay,
    // and the window does not take focus.
    splash->SetWindowPos(nullptr, (GetSystemMetrics(SM_CXSCREEN) - place.Width()) / 2,
                         (GetSystemMetrics(SM_CYSCREEN) - place.Height()) / 2, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    splash->ShowWindow(SW_SHOW);
    splash->UpdateWindow();
    return splash;
}

}  // namespace dialogs
