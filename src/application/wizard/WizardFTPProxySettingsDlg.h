#pragma once
// The small dialog behind the wizard's proxy button: whether the FTP server
// is reached through a proxy, and the proxy's login ("user@host" with an
// optional ":port") and password. Only OK writes them into the record; the
// texts are checked when the connection is tested or used.
#include "application/wizard/WizardData.h"
#include "prettyui/GroupBox.h"
#include "prettyui/PrettyCheckBox.h"
#include "prettyui/PrettyEdit.h"
#include "prettyui/SkinButton.h"
#include "prettyui/TransparentStatic.h"
#include "prettyui/dialogs/CustomSkinDialog.h"

namespace Wizard {

class CWizardFTPProxySettingsDlg : public dialogs::CCustomSkinDialog {
public:
    static constexpr UINT IDD = 4252;
    static constexpr UINT IDC_LOGIN = 4253;
    static constexpr UINT IDC_PASSWORD = 4254;
    static constexpr UINT IDC_USE_PROXY = 4255;
    static constexpr UINT IDC_FRAME = 4256;
    static constexpr UINT IDC_LOGIN_LABEL = 4257;
    static constexpr UINT IDC_PASSWORD_LABEL = 4258;

    // The record is not owned and must outlive the dialog.
    CWizardFTPProxySettingsDlg(WizardData* data, CWnd* parent);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // The text of the wizard's button that opens it, without its dots.
    CString GetTitle() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The two edits follow the box.
    void EnableEdits();

    PrettyUI::CPrettyCheckBox m_UseProxy;
    PrettyUI::CGroupBox m_Frame;
    PrettyUI::Controls::CTransparentStatic m_LoginLabel;
    PrettyUI::CPrettySEdit m_Login{4};
    PrettyUI::Controls::CTransparentStatic m_PasswordLabel;
    PrettyUI::CPrettySEdit m_Password{4};
    PrettyUI::Controls::CSkinButton m_Ok;
    PrettyUI::Controls::CSkinButton m_Cancel;
    WizardData* m_pData;

private:
    void Layout();
};

}  // namespace Wizard
