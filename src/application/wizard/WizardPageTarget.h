#pragma once
// The wizard's page for where backups go: a drive by its letter, a network
// share (folder, user, password) or an FTP server (address, user, password
// and, through its own dialog, a proxy). Every change goes into the record
// as it is made, so the page never refuses its data. The storage location
// chooser shows the same page in its own window.
#include <memory>

#include "application/wizard/WizardFramedPage.h"
#include "prettyui/ComboCtrlEx.h"
#include "prettyui/GroupBox.h"
#include "prettyui/PrettyCheckBox.h"
#include "prettyui/PrettyEdit.h"
#include "prettyui/PrettyRadioButton.h"
#include "prettyui/SkinButton.h"
#include "prettyui/TransparentStatic.h"

namespace Wizard {

class CWizardPageTarget : public CWizardFramedPage {
public:
    static constexpr UINT IDD = 4221;
    static constexpr UINT IDC_TO_DRIVE = 4222;
    static constexpr UINT IDC_AUTO_BACKUP = 4223;
    static constexpr UINT IDC_DRIVE_FRAME = 4224;
    static constexpr UINT IDC_TO_SHARE = 4225;
    static constexpr UINT IDC_SHARE_FRAME = 4226;
    static constexpr UINT IDC_FTP_FRAME = 4227;
    static constexpr UINT IDC_DRIVE_LABEL = 4228;
    static constexpr UINT IDC_DRIVE = 4229;
    static constexpr UINT IDC_SHARE_PATH_LABEL = 4230;
    static constexpr UINT IDC_SHARE_PATH = 4231;
    static constexpr UINT IDC_BROWSE = 4232;
    static constexpr UINT IDC_SHARE_USER_LABEL = 4233;
    static constexpr UINT IDC_SHARE_USER = 4234;
    static constexpr UINT IDC_SHARE_PASSWORD_LABEL = 4235;
    static constexpr UINT IDC_SHARE_PASSWORD = 4236;
    static constexpr UINT IDC_FTP_URL_LABEL = 4237;
    static constexpr UINT IDC_FTP_URL = 4238;
    static constexpr UINT IDC_PROXY = 4239;
    static constexpr UINT IDC_FTP_USER_LABEL = 4240;
    static constexpr UINT IDC_FTP_USER = 4241;
    static constexpr UINT IDC_FTP_PASSWORD_LABEL = 4242;
    static constexpr UINT IDC_FTP_PASSWORD = 4243;
    static constexpr UINT IDC_TEST = 4244;
    static constexpr UINT IDC_TO_FTP = 4276;

    // `embedded`: shown by the storage location chooser rather than the
    // wizard; the page behaves the same either way.
    CWizardPageTarget(CWnd* parent, bool embedded);
    ~CWizardPageTarget() override;

    bool GetTitles(CString& big, CString& small) override;
    void LoadData() override;
    // Every change was stored as it was made.
    bool StoreData() override { return true; }

    // Colours the drive list's letters by the drives there now: white when
    // present, grey when not (all grey when no drive could be read).
    void ColourDrives();

protected:
    BOOL OnInitDialog() override;
    // The drive list's drop-down is taken here, before the list itself fills
    // its drop list with the colours.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void UpdateControls();
    // A click on one of the three radios.
    void ChooseTarget(UINT radio);
    // An edit that lost the focus: its text into the record.
    void StoreEdit(UINT id);
    void OnBrowse();
    void OnProxy();
    void OnTest();

    PrettyUI::CGroupBox m_DriveFrame;
    PrettyUI::CGroupBox m_ShareFrame;
    PrettyUI::CGroupBox m_FtpFrame;
    PrettyUI::CPrettyRadioButton m_ToDrive;
    PrettyUI::CPrettyRadioButton m_ToShare;
    PrettyUI::CPrettyRadioButton m_ToFtp;
    PrettyUI::CPrettyCheckBox m_AutoBackup;
    PrettyUI::Controls::CTransparentStatic m_DriveLabel;
    PrettyUI::CComboCtrlEx m_DriveList;
    PrettyUI::Controls::CTransparentStatic m_SharePathLabel;
    PrettyUI::CPrettySEdit m_SharePath{4};
    PrettyUI::Controls::CTransparentStatic m_ShareUserLabel;
    PrettyUI::CPrettySEdit m_ShareUser{4};
    PrettyUI::Controls::CTransparentStatic m_SharePasswordLabel;
    PrettyUI::CPrettySEdit m_SharePassword{4};
    PrettyUI::Controls::CTransparentStatic m_FtpUrlLabel;
    PrettyUI::CPrettySEdit m_FtpUrl{4};
    PrettyUI::Controls::CTransparentStatic m_FtpUserLabel;
    PrettyUI::CPrettySEdit m_FtpUser{4};
    PrettyUI::Controls::CTransparentStatic m_FtpPasswordLabel;
    PrettyUI::CPrettySEdit m_FtpPassword{4};
    std::unique_ptr<PrettyUI::Controls::CSkinButton> m_pBrowse;
    std::unique_ptr<PrettyUI::Controls::CSkinButton> m_pProxy;
    std::unique_ptr<PrettyUI::Controls::CSkinButton> m_pTest;

private:
    bool BindControls();
    void SetUpControls();
    // The radio's width fitted to its text, and its frame's top edge left
    // open under it.
    void FitCaption(PrettyUI::CPrettyRadioButton& radio, PrettyUI::CGroupBox& frame);
    void ShowTargets();
    std::vector<PrettyUI::CGroupBox*> Frames() override;

    // Kept for the owner's sake; the page behaves the same either way.
    bool m_bEmbedded;
};

// Makes this page the wizard's step 1.
void RegisterTargetPage();

}  // namespace Wizard
