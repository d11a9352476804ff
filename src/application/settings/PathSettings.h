#pragma once
// The settings dialog's destination page: where the backup storage lives, on
// a drive by its letter, on a network share (path, user, password) or on an
// FTP server (address, user, password, optionally through a proxy), and
// whether a backup starts when the drive is attached. The page keeps no copy
// of the settings: every control writes the current user's profile when the
// user changes it, and the page reads the profile again whenever it is shown.
// It has no picture of its own; it paints from its parent's background and
// hands that background on to its transparent controls.
#include "application/settings/PathSettingsOwner.h"
#include "application/settings/SettingsPage.h"
#include "prettyui/ComboCtrlEx.h"
#include "prettyui/GroupBox.h"
#include "prettyui/PrettyCheckBox.h"
#include "prettyui/PrettyEdit.h"
#include "prettyui/PrettyRadioButton.h"
#include "prettyui/SkinButton.h"
#include "prettyui/TransparentStatic.h"

namespace dialogs {

class CPathSettings : public CSettingsPage {
public:
    static constexpr UINT IDD = 4348;
    static constexpr UINT IDC_PATH = 4349;
    static constexpr UINT IDC_USER = 4350;
    static constexpr UINT IDC_PASSWORD = 4351;
    static constexpr UINT IDC_AUTO_BACKUP = 4352;
    static constexpr UINT IDC_TO_DRIVE = 4353;
    static constexpr UINT IDC_TO_SHARE = 4354;
    static constexpr UINT IDC_BROWSE_OR_TEST = 4355;
    static constexpr UINT IDC_USER_LABEL = 4356;
    static constexpr UINT IDC_PASSWORD_LABEL = 4357;
    static constexpr UINT IDC_DRIVE_LABEL = 4358;
    static constexpr UINT IDC_PATH_LABEL = 4359;
    static constexpr UINT IDC_DRIVE_FRAME = 4360;
    static constexpr UINT IDC_DRIVE = 4361;
    static constexpr UINT IDC_TO_FTP = 4362;
    static constexpr UINT IDC_TARGET_FRAME = 4363;
    static constexpr UINT IDC_USE_PROXY = 4364;
    static constexpr UINT IDC_PROXY_LOGIN_LABEL = 4365;
    static constexpr UINT IDC_PROXY_PASSWORD_LABEL = 4366;
    static constexpr UINT IDC_PROXY_LOGIN = 4367;
    static constexpr UINT IDC_PROXY_PASSWORD = 4368;
    // The heights of the share and FTP frame for each of its two targets.
    static constexpr int kFtpFrameHeight = 147;
    static constexpr int kShareFrameHeight = 90;

    // `owner`: the dialog that holds the page (null: none to tell).
    explicit CPathSettings(IPathSettingsOwner* owner = nullptr);
    ~CPathSettings() override;

    // Fills the controls from the profile; with `updateControls` the
    // controls are then fitted to the target.
    void LoadSettings(bool updateControls);
    // The dictionary's texts, again after a change of language.
    void UpdateTexts();
    // Shows, hides, enables and sizes the controls for the chosen target.
    void UpdateControls();
    // After every change of the target: no realtime backup onto a CD/DVD
    // drive, and the main window and the user accounts page learn of it.
    void OnTargetChanged();

protected:
    BOOL OnInitDialog() override;
    // The drive list's drop-down is taken here, before the list itself fills
    // its drop list with the colours.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Has the main window read the state of the target again.
    virtual void PostRefreshState();

    void OnToDrive();
    void OnToShare();
    void OnToFtp();
    void OnDriveClosed();
    void OnEditLeft(UINT id);
    void OnBrowseOrTest();

    PrettyUI::CPrettyRadioButton m_ToDrive;
    PrettyUI::CPrettyRadioButton m_ToShare;
    PrettyUI::CPrettyRadioButton m_ToFtp;
    PrettyUI::CGroupBox m_DriveFrame;
    PrettyUI::CGroupBox m_TargetFrame;
    PrettyUI::Controls::CTransparentStatic m_DriveLabel;
    PrettyUI::CComboCtrlEx m_DriveList;
    PrettyUI::Controls::CTransparentStatic m_PathLabel;
    PrettyUI::CPrettyEdit m_Path{4};
    PrettyUI::Controls::CTransparentStatic m_UserLabel;
    PrettyUI::CPrettyEdit m_User{4};
    PrettyUI::Controls::CTransparentStatic m_PasswordLabel;
    PrettyUI::CPrettyEdit m_Password{4};
    PrettyUI::Controls::CSkinButton m_BrowseOrTest;
    PrettyUI::CPrettyCheckBox m_AutoBackup;
    PrettyUI::CPrettyCheckBox m_UseProxy;
    PrettyUI::Controls::CTransparentStatic m_ProxyLoginLabel;
    PrettyUI::CPrettyEdit m_ProxyLogin{4};
    PrettyUI::Controls::CTransparentStatic m_ProxyPasswordLabel;
    PrettyUI::CPrettyEdit m_ProxyPassword{4};

private:
    void Paint() override;
    std::vector<CWnd*> RedrawnControls() override;
    bool BindControls();
    void SetUpControls();
    // Each frame's top edge left open under the radio that captions it.
    void FitCaptions();
    void ShowTargetChecks(UINT checked);
    void ShowShareFields();
    void ShowFtpFields();
    // Text and, when the entry gives one, size of the dictionary's control
    // entry on button 4355.
    void SetButtonFromEntry(const CString& key);
    void EnableProxyFields(bool enable);

    IPathSettingsOwner* m_pOwner;
};

}  // namespace dialogs
