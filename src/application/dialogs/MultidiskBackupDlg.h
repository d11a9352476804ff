#pragma once
// Asks for the next disc while a backup spans several discs: which set is
// being written, how much is selected, how many discs are expected, the
// label to write on the disc just finished, and whether a blank disc or the
// set's last disc goes in next. Continue goes on; any other way out aborts.
#include "operations/MultidiskBackupDialog.h"
#include "operations/MultidiskBackupInfo.h"
#include "prettyui/IECtrl.h"
#include "prettyui/SkinButton.h"
#include "prettyui/dialogs/CustomSkinDialog.h"

namespace dialogs {

class CMultidiskBackupDlg : public CCustomSkinDialog {
public:
    static constexpr UINT IDD = 4176;
    static constexpr UINT IDC_BROWSER = 4190;
    static constexpr UINT IDB_PICTURE = 4509;

    explicit CMultidiskBackupDlg(const MultidiskBackupInfo& info, CWnd* parent = nullptr);

    // The message for the request, from the dictionary's texts.
    static CString BuildBody(const MultidiskBackupInfo& info);
    // The page the browser shows: the picture beside the body.
    static CString BuildPage(const CString& body);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    CString GetTitle() override;
    // Once the page is written: the dialog grows by the height the page
    // lacks (a language with taller lines).
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    void Layout();

    MultidiskBackupInfo m_Info;
    PrettyUI::Controls::CSkinButton m_btnContinue;
    PrettyUI::Controls::CSkinButton m_btnCancel;
    PrettyUI::Controls::CIECtrl m_Browser;
    // The page the browser was given.
    CString m_strPage;
};

// What the operations ask through: each request runs the dialog over the
// main window. Installs itself for its lifetime.
class MultidiskBackupPrompt final : public CMultidiskBackupDialog {
public:
    MultidiskBackupPrompt();
    ~MultidiskBackupPrompt() override;
    MultidiskBackupPrompt(const MultidiskBackupPrompt&) = delete;
    MultidiskBackupPrompt& operator=(const MultidiskBackupPrompt&) = delete;

    // True only when the continue button ended the dialog.
    bool Ask(const MultidiskBackupInfo& info) override;
};

}  // namespace dialogs
