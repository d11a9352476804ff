#pragma once
// The settings dialog's general backup page: which file types a backup
// takes (all, only the listed ones, all but the listed ones, with the
// file-type dialog for the list), whether only new files are processed and
// every backup verified, and the backup mode with its manual variant,
// reminder interval, or schedule and time of day. Every control writes the
// current user's profile at once. The page paints from its parent's
// background.
#include <memory>

#include "application/settings/GeneralPageServices.h"
#include "application/settings/SettingsPage.h"
#include "prettyui/ComboCtrl.h"
#include "prettyui/GroupBox.h"
#include "prettyui/PrettyCheckBox.h"
#include "prettyui/SkinButton.h"
#include "prettyui/TransparentStatic.h"

namespace dialogs {

class CFileTypesDialog;

class CSettingsBackupGeneral : public CSettingsPage {
public:
    static constexpr UINT IDD = 4000;
    static constexpr UINT IDC_ONLY_NEW = 4001;
    static constexpr UINT IDC_FILE_TYPES = 4003;
    static constexpr UINT IDC_GENERAL_FRAME = 4004;
    static constexpr UINT IDC_MODE_FRAME = 4005;
    static constexpr UINT IDC_FILE_TYPES_FRAME = 4006;
    static constexpr UINT IDC_SECOND = 4007;
    static constexpr UINT IDC_VERIFY = 4008;
    static constexpr UINT IDC_TIME = 4009;
    static constexpr UINT IDC_MODE = 4010;
    static constexpr UINT IDC_SECOND_LABEL = 4011;
    static constexpr UINT IDC_FILTER = 4307;

    // `services`: null for the running program's.
    explicit CSettingsBackupGeneral(IGeneralPageServices* services = nullptr);
    ~CSettingsBackupGeneral() override;

    // Fills the page from the current user's profile.
    void LoadSettings();
    void UpdateTexts();
    // The file-types button and the mode's secondary lists by the profile.
    void UpdateControls();
    void FillLists();
    // The "only new files" box as the page shows it.
    bool OnlyNewFilesChosen() const { return m_OnlyNew.checked; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Runs the file-type dialog; its result.
    virtual INT_PTR RunFileTypesDialog(CFileTypesDialog& dialog);

    void OnModeClosed();
    void OnSecondClosed();
    void OnFilterChosen();
    void OnFileTypes();

    PrettyUI::CGroupBox m_GeneralFrame;
    PrettyUI::CPrettyCheckBox m_OnlyNew;
    PrettyUI::CPrettyCheckBox m_Verify;
    PrettyUI::CGroupBox m_FileTypesFrame;
    PrettyUI::CComboCtrl m_Filter;
    PrettyUI::Controls::CSkinButton m_FileTypes;
    PrettyUI::CGroupBox m_ModeFrame;
    PrettyUI::CComboCtrl m_Mode;
    PrettyUI::CComboCtrl m_Second;
    // Names the second list, which in the manual mode reads "Manual" as the
    // first one does.
    PrettyUI::Controls::CTransparentStatic m_SecondLabel;
    PrettyUI::CComboCtrl m_Time;

private:
    void Paint() override;
    std::vector<CWnd*> RedrawnControls() override;
    void FillFilterList();
    // Selects the second list's item for `mode` from the profile.
    void SelectSecond(int mode);
    void InvalidateInParent(CWnd& control);

    std::unique_ptr<IGeneralPageServices> m_ownServices;
    IGeneralPageServices& m_services;
};

}  // namespace dialogs
