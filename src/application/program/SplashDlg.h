#pragma once
// The window that shows the program's splash picture while the main window
// starts: the picture alone, no region, no caption buttons.
#include <memory>

#include "prettyui/dialogs/SkinDialog.h"

namespace dialogs {

class CSplashDlg : public CSkinDialog {
public:
    static constexpr UINT IDD = 4145;
    static constexpr UINT IDB_SPLASH = 4085;

    CSplashDlg();

    // Makes the window, centres it on the screen, shows and paints it now;
    // null when the window could not be made.
    static std::unique_ptr<CSplashDlg> ShowCentred();

protected:
    // The base initialisation without the exit poll: the splash ends with
    // its owner, who destroys it.
    BOOL OnInitDialog() override;
    bool CreateWindowRegion(CRgn&) override { return false; }
    bool GetCaptionButtons(std::vector<CaptionButton>&) override { return false; }
};

}  // namespace dialogs
