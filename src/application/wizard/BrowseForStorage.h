#pragma once
// Lets the user move the current user's storage (a drive, a network share or
// an FTP server) outside the backup wizard: the wizard's target page in a
// window of its own, on a record read from the current user's profile. OK
// writes the record back and has the main window check the target again;
// Cancel and the close box write nothing.
#include "application/wizard/WizardData.h"
#include "application/wizard/WizardPageTarget.h"
#include "prettyui/SkinButton.h"
#include "prettyui/dialogs/CustomSkinDialog.h"

namespace dialogs {

class CBrowseForStorage : public CCustomSkinDialog {
public:
    static constexpr UINT IDD = 4506;

    explicit CBrowseForStorage(CWnd* parent = nullptr);
    ~CBrowseForStorage() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    CString GetTitle() override;

    Wizard::CWizardPageTarget m_Page;
    PrettyUI::Controls::CSkinButton m_btnOk;
    PrettyUI::Controls::CSkinButton m_btnCancel;
    Wizard::WizardData m_Data;

private:
    void Layout();
};

}  // namespace dialogs
