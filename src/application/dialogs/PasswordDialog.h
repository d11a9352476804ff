#pragma once
// Asks for a new password of the current user: the old one (unless the
// caller waives it), the new one and its confirmation. The dialog only
// checks the entries; the caller stores the accepted password.
#include "platform/text/CString.h"
#include "prettyui/PrettyEdit.h"
#include "prettyui/SkinButton.h"
#include "prettyui/TransparentStatic.h"
#include "prettyui/dialogs/CustomSkinDialog.h"

namespace dialogs {

class CPasswordDialog : public CCustomSkinDialog {
public:
    static constexpr UINT IDD = 4125;
    static constexpr UINT IDC_NEW_PASSWORD = 4126;
    static constexpr UINT IDC_CONFIRM = 4127;
    static constexpr UINT IDC_OLD_PASSWORD = 4128;
    static constexpr UINT IDC_OLD_LABEL = 4129;
    static constexpr UINT IDC_NEW_LABEL = 4130;
    static constexpr UINT IDC_CONFIRM_LABEL = 4131;

    explicit CPasswordDialog(CWnd* parent = nullptr);
    // Wipes the passwords the caller has read.
    ~CPasswordDialog() override;

    // Out: the accepted new password; empty unless the dialog ended with OK.
    CString newPassword;
    // In: the password the old-password entry must match.
    CString currentPassword;
    // In: the old password is asked for and checked.
    bool askOldPassword = true;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    CString GetTitle() override;

    PrettyUI::CPrettySEdit m_NewPassword{4};
    PrettyUI::CPrettySEdit m_Confirm{4};
    PrettyUI::CPrettySEdit m_OldPassword{4};
    PrettyUI::Controls::CSkinButton m_Ok;
    PrettyUI::Controls::CSkinButton m_Cancel;
    PrettyUI::Controls::CTransparentStatic m_OldLabel;
    PrettyUI::Controls::CTransparentStatic m_NewLabel;
    // Names the third entry, which would otherwise stand without a label.
    PrettyUI::Controls::CTransparentStatic m_ConfirmLabel;

private:
    void PlaceRows();
    // The key of the first rule the entries break; empty when they pass.
    CString Refusal(const CString& oldPassword, const CString& password, const CString& confirmation) const;
};

}  // namespace dialogs
