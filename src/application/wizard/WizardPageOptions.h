#pragma once
// The wizard's page for how to back up: which file types, compression, the
// cipher and its password, and when backups run (by hand, with a reminder,
// on a schedule or as files change). Every choice goes into the record at
// once; only the password waits for the end of the wizard, where the page
// refuses a missing or unconfirmed one.
#include "application/wizard/WizardFramedPage.h"
#include "prettyui/ComboCtrl.h"
#include "prettyui/GroupBox.h"
#include "prettyui/PrettyCheckBox.h"
#include "prettyui/PrettyEdit.h"
#include "prettyui/SkinButton.h"
#include "prettyui/TransparentStatic.h"

namespace Wizard {

class CWizardPageOptions : public CWizardFramedPage {
public:
    static constexpr UINT IDD = 4259;
    static constexpr UINT IDC_FILTER_FRAME = 4260;
    static constexpr UINT IDC_ENCRYPTION_FRAME = 4261;
    static constexpr UINT IDC_SCHEDULE_FRAME = 4262;
    static constexpr UINT IDC_FILE_TYPES = 4266;
    static constexpr UINT IDC_COMPRESS = 4267;
    static constexpr UINT IDC_CIPHER = 4268;
    static constexpr UINT IDC_PASSWORD = 4269;
    static constexpr UINT IDC_CONFIRMATION = 4270;
    static constexpr UINT IDC_PASSWORD_LABEL = 4271;
    static constexpr UINT IDC_CONFIRMATION_LABEL = 4272;
    static constexpr UINT IDC_CHOICE = 4273;
    static constexpr UINT IDC_TIME = 4274;
    static constexpr UINT IDC_MODE = 4275;
    static constexpr UINT IDC_FILTER = 4309;

    explicit CWizardPageOptions(CWnd* parent = nullptr);
    ~CWizardPageOptions() override;

    bool GetTitles(CString& big, CString& small) override;
    void LoadData() override;
    // The password into the record, unless encryption has none or the two
    // texts differ (the page then says why).
    bool StoreData() override;

    // The cipher list's index for a record: 0 without encryption, else by
    // the cipher's name ("DES" 1, "AES" 2, any other 3).
    static int CipherIndex(bool useEncryption, const CString& encryptionType);
    // The record's cipher name for an index above 0.
    static CString CipherName(int index);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void UpdateControls();
    // The reminder or schedule choices of the record's mode, or none.
    void FillChoices();
    void OnSelected(UINT list);
    void OnFileTypes();

    PrettyUI::CGroupBox m_FilterFrame;
    PrettyUI::CGroupBox m_EncryptionFrame;
    PrettyUI::CGroupBox m_ScheduleFrame;
    PrettyUI::CComboCtrl m_Filter;
    PrettyUI::Controls::CSkinButton m_FileTypes;
    PrettyUI::CComboCtrl m_Cipher;
    PrettyUI::Controls::CTransparentStatic m_PasswordLabel;
    PrettyUI::CPrettySEdit m_Password{4};
    PrettyUI::Controls::CTransparentStatic m_ConfirmationLabel;
    PrettyUI::CPrettySEdit m_Confirmation{4};
    PrettyUI::CPrettyCheckBox m_Compress;
    PrettyUI::CComboCtrl m_Mode;
    PrettyUI::CComboCtrl m_Choice;
    PrettyUI::CComboCtrl m_Time;

private:
    bool BindControls();
    void SetUpControls();
    void FillLists();
    std::vector<PrettyUI::CGroupBox*> Frames() override;
};

// Makes this page the wizard's step 2.
void RegisterOptionsPage();

}  // namespace Wizard
