#pragma once
// Asks for the password a stored piece of data was encrypted with when it is
// not the current one. The password serves the asking operation only; the
// dialog keeps it until it is destroyed and stores it nowhere.
#include "prettyui/PrettyEdit.h"
#include "prettyui/SkinButton.h"
#include "prettyui/TransparentStatic.h"
#include "prettyui/dialogs/CustomSkinDialog.h"

namespace dialogs {

class CTempPasswordDlg : public CCustomSkinDialog {
public:
    static constexpr UINT IDD = 4146;
    static constexpr UINT IDC_PASSWORD = 4147;
    static constexpr UINT IDC_PROMPT = 4145;

    // `prompt` is the text itself, shown above the entry.
    explicit CTempPasswordDlg(const CString& prompt, CWnd* parent = nullptr);

    // What was entered when the dialog ended with IDOK.
    const CString& GetPassword() const { return m_strPassword; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    CString GetTitle() override;

    CString m_strPassword;
    CString m_strPrompt;
    PrettyUI::Controls::CSkinButton m_btnOK;
    PrettyUI::Controls::CSkinButton m_btnCancel;
    PrettyUI::CPrettyEdit m_Password{4};
    PrettyUI::Controls::CTransparentStatic m_Prompt;
};

}  // namespace dialogs
