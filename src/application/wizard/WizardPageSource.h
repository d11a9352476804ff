#pragma once
// The wizard's page for what to back up: a check tree of the desktop, the
// drives with their folders and the mail roots, and check boxes beside it
// that stand for My Documents and for the mail clients the backup list
// knows. The tree is filled once from the record's paths and mail entries;
// its selection goes back into the record when the wizard finishes.
#include "application/wizard/WizardPageBase.h"
#include "prettyui/CheckTransparentTreeCtrl.h"
#include "prettyui/MailItemEntry.h"
#include "prettyui/PrettyCheckBox.h"

namespace Wizard {

class CWizardPageSource : public CWizardPageBase {
public:
    static constexpr UINT IDD = 4245;
    static constexpr UINT IDC_OUTLOOK = 4246;
    static constexpr UINT IDC_MAIL_STORE = 4247;
    static constexpr UINT IDC_MY_DOCUMENTS = 4248;
    static constexpr UINT IDC_TREE = 4249;
    static constexpr UINT IDC_DATABASE = 4250;
    static constexpr UINT IDC_MAIL_SERVER = 4251;

    explicit CWizardPageSource(CWnd* parent = nullptr);
    ~CWizardPageSource() override;

    bool GetTitles(CString& big, CString& small) override;
    // The tree keeps what the user ticked while the steps change.
    void LoadData() override {}
    // The tree's ticked paths and its mail entries into the record; false
    // (having said so) when nothing is ticked.
    bool StoreData() override;
    bool AllowsNextStep() override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Return and Escape belong to the wizard, not to the page.
    void OnOK() override {}
    void OnCancel() override {}

    void OnMailBox(MailItemKind kind);
    LRESULT OnTreeChanged(int state, HTREEITEM item);

    PrettyUI::CPrettyCheckBox m_Outlook;
    PrettyUI::CPrettyCheckBox m_MailStore;
    PrettyUI::CPrettyCheckBox m_MyDocuments;
    PrettyUI::CPrettyCheckBox m_Database;
    PrettyUI::CPrettyCheckBox m_MailServer;
    PrettyUI::Controls::CCheckTransparentTreeCtrl m_Tree;

private:
    bool BindControls();
    void PlaceBoxes();
    bool FillTree();
    // Asks for the folders of the kind's first entry; on OK the entry takes
    // the chosen folders and is marked checked. False when the folders could
    // not be read or the user cancelled.
    bool ChooseFolders(MailItemKind kind);
    PrettyUI::CPrettyCheckBox& BoxOf(MailItemKind kind);
    HTREEITEM RootOf(MailItemKind kind) const;
    void CheckRoot(MailItemKind kind, bool check);
    void SetBox(PrettyUI::CPrettyCheckBox& box, bool check);
    // Whether a path or a mail entry is ticked; tells the user when not.
    bool AcceptsSelection(const std::vector<CString>& paths, const std::vector<MailItemEntry>& mailItems);
    // Ends the page's own dialog; the wizard learns of it from the window
    // being gone.
    void Fail();
};

// Makes this page the wizard's step 0.
void RegisterSourcePage();

}  // namespace Wizard
