#pragma once
// The settings dialog's advanced backup page: compression, the file
// manager's overlay icons, encryption with its cipher, the change of the
// storage password with optional re-encryption of the stored data, and the
// versioning type with the maximum number of stored versions. Every control
// writes the current user's profile at once. The versioning modes offered
// follow the mode support of the common profile. The page paints from its
// parent's background.
#include <memory>

#include "application/settings/AdvancedPageMainWindow.h"
#include "application/settings/SettingsPage.h"
#include "backup/Device.h"
#include "prettyui/ComboCtrl.h"
#include "prettyui/GroupBox.h"
#include "prettyui/PrettyCheckBox.h"
#include "prettyui/SkinButton.h"
#include "prettyui/TransparentStatic.h"

namespace dialogs {

class CSettingsBackupAdvanced : public CSettingsPage {
public:
    static constexpr UINT IDD = 4333;
    static constexpr UINT IDC_COMPRESS = 4334;
    static constexpr UINT IDC_OVERLAYS = 4335;
    static constexpr UINT IDC_GENERAL_FRAME = 4336;
    static constexpr UINT IDC_CHANGE_PASSWORD = 4337;
    static constexpr UINT IDC_ENCRYPT = 4338;
    static constexpr UINT IDC_REENCRYPT = 4339;
    static constexpr UINT IDC_ENCRYPTION_FRAME = 4340;
    static constexpr UINT IDC_RESET_PASSWORD = 4341;
    static constexpr UINT IDC_CIPHER = 4342;
    static constexpr UINT IDC_SERVICE = 4343;
    static constexpr UINT IDC_VERSIONS_FRAME = 4344;
    static constexpr UINT IDC_VERSION_TYPE = 4345;
    static constexpr UINT IDC_MAX_VERSIONS = 4346;
    static constexpr UINT IDC_MAX_VERSIONS_LABEL = 4347;

    // `mainWindow`: null for the program's main window.
    explicit CSettingsBackupAdvanced(IAdvancedPageMainWindow* mainWindow = nullptr);
    ~CSettingsBackupAdvanced() override;

    // Re-reads the profile (after a change of user); the argument is unused.
    void LoadSettings(bool unused = false);
    void UpdateTexts();
    // The cipher and the password buttons by the encryption setting; the
    // re-encryption also by the target.
    void UpdateEncryptionControls();
    void UpdateVersionControls();

    // The versioning type of list index `index` and back, by the incremental
    // (I) and differential (D) mode support; -1: none.
    static int TypeOfIndex(int index, int incremental, int differential);
    static int IndexOfType(int type, int incremental, int differential);
    // The leading decimal digits of `text`; 0 when it starts with none.
    static int LeadingNumber(const CString& text);

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The device of the current target.
    virtual std::shared_ptr<Device> TargetDevice();
    // Runs the password dialog for the `current` password; false unless it
    // ended with OK, `fresh` then holding the new password.
    virtual bool AskNewPassword(const CString& current, CString& fresh);

    void LoadVersions();
    void FillVersionTypes();
    void OnChangePassword();
    void OnReencrypt();
    void OnVersionTypeClosed();
    void OnMaxVersionsText(const CString& text);

    PrettyUI::CGroupBox m_GeneralFrame;
    PrettyUI::CPrettyCheckBox m_Compress;
    PrettyUI::CPrettyCheckBox m_Overlays;
    PrettyUI::CPrettyCheckBox m_Service;
    PrettyUI::CGroupBox m_EncryptionFrame;
    PrettyUI::CPrettyCheckBox m_Encrypt;
    PrettyUI::CComboCtrl m_Cipher;
    PrettyUI::Controls::CSkinButton m_ChangePassword;
    PrettyUI::Controls::CSkinButton m_Reencrypt;
    PrettyUI::Controls::CSkinButton m_ResetPassword;
    PrettyUI::CGroupBox m_VersionsFrame;
    PrettyUI::CComboCtrl m_VersionType;
    PrettyUI::CComboCtrl m_MaxVersions;
    PrettyUI::Controls::CTransparentStatic m_MaxVersionsLabel;

private:
    void Paint() override;
    std::vector<CWnd*> RedrawnControls() override;
    void SelectCipher();
    void StoreCipher();
    // Queues the storage's password record anew and waits for it; false
    // when it was not written.
    bool ChangeStoragePassword(const CString& password);

    std::unique_ptr<IAdvancedPageMainWindow> m_ownMainWindow;
    IAdvancedPageMainWindow& m_mainWindow;
};

}  // namespace dialogs
