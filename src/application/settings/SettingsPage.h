#pragma once
// The base of the settings dialog's pages: a child dialog without a picture
// of its own. It paints from its parent's background (see
// SettingsPageBackground.h), leaves Return and Escape to the window around
// it, and once initialised redraws itself and its visible controls at once
// whenever it is sized.
#include <vector>

#include "application/settings/SettingsPageBackground.h"
#include "platform_gui/ui/CDialog.h"
#include "prettyui/BackgroundTool.h"

namespace dialogs {

class CSettingsPage : public CDialog, public PrettyUI::Controls::CBackgroundTool<CSettingsPage> {
public:
    static constexpr COLORREF kTextColour = kSettingsTextColour;

protected:
    CSettingsPage(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // Return and Escape belong to the window around the page.
    void OnOK() override {}
    void OnCancel() override {}
    // Paints the page from the parent's background with its frames over it.
    virtual void Paint() = 0;
    // The controls redrawn with the page.
    virtual std::vector<CWnd*> RedrawnControls() = 0;
    // A change of size once the page is initialised.
    virtual void OnSized() { RedrawNow(); }
    // Redraws the page and each of its visible controls at once.
    void RedrawNow();

    bool m_bInitialized = false;
};

}  // namespace dialogs
