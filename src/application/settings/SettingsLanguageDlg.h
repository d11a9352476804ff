#pragma once
// The settings dialog's language page: the user interface languages the
// dictionary holds and the format dates and times are shown in. A choice is
// written to the current user's profile at once and told to the listener
// (the main window), which switches the interface over. The page paints
// from its parent's background.
#include <vector>

#include "application/settings/LangSettingsEvents.h"
#include "application/settings/SettingsPage.h"
#include "operations/EventProvider.h"
#include "prettyui/ComboCtrl.h"
#include "prettyui/GroupBox.h"

namespace dialogs {

class CSettingsLanguageDlg : public CSettingsPage, public EventProvider<ILangSettingsEvents> {
public:
    static constexpr UINT IDD = 4152;
    static constexpr UINT IDC_LANGUAGE_FRAME = 4153;
    static constexpr UINT IDC_LANGUAGE = 4154;
    static constexpr UINT IDC_DATE_FRAME = 4289;
    static constexpr UINT IDC_DATE_FORMAT = 4290;
    // The system code page of the old Windows family, as the program
    // assumes it here.
    static constexpr const char16_t* kSystemCodePage = u"65001";

    CSettingsLanguageDlg();
    ~CSettingsLanguageDlg() override;

    // Lists the languages and selects both lists from the profile.
    void LoadSettings();
    void UpdateTexts();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The frames take the page's width, less their margin on either side.
    void OnSized() override;

    void OnLanguageChosen();
    void OnDateFormatChosen();

    PrettyUI::CGroupBox m_LanguageFrame;
    PrettyUI::CComboCtrl m_Language;
    PrettyUI::CGroupBox m_DateFrame;
    PrettyUI::CComboCtrl m_DateFormat;
    // The names of the language list's items, in its order.
    std::vector<CString> m_LangNames;

private:
    void Paint() override;
    std::vector<CWnd*> RedrawnControls() override;
};

}  // namespace dialogs
