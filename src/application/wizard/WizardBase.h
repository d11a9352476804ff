#pragma once
// The backup-job wizard: a modal, caption-less window of three steps (what to
// back up, where to, how), with the step pager on the left, round help and
// close buttons below it and arrow buttons to the previous and next step. All
// pages edit one record, which the caller hands in with Run and takes back
// with GetData when Run gave 1.
#include <memory>
#include <vector>

#include "application/wizard/WizardData.h"
#include "application/wizard/WizardPageBase.h"
#include "platform_gui/gdi/CGdiObject.h"
#include "platform_gui/ui/CDialog.h"
#include "prettyui/Background.h"
#include "prettyui/Pager.h"
#include "prettyui/SkinButton.h"

namespace Wizard {

class CWizardBase : public CDialog, public PrettyUI::Controls::CBackground {
public:
    static constexpr UINT IDD = 4214;
    static constexpr UINT IDC_PREVIOUS = 4215;
    static constexpr UINT IDC_NEXT = 4216;
    static constexpr UINT IDC_PAGER = 4217;
    static constexpr UINT IDC_HELP = 4218;
    static constexpr UINT IDC_CLOSE = 4219;
    static constexpr UINT IDB_BACKGROUND = 4317;
    static constexpr int kStepCount = 3;
    // Run's answers besides 1 (finished) and IDCANCEL (2, Escape).
    static constexpr int kClosed = -1;

    explicit CWizardBase(CWnd* parent = nullptr);
    ~CWizardBase() override;

    // Edits a copy of `data` modally: 1 when every page accepted its data, 2
    // when cancelled with Escape, -1 after the close button or when the
    // wizard could not be set up.
    int Run(WizardData data);
    WizardData GetData() const { return m_Data; }
    int GetCurPage() const { return m_CurPage; }

protected:
    BOOL OnInitDialog() override;
    // Finishing, from Enter or Next on the last page: every page stores its
    // data in step order; the first that refuses is shown and the wizard
    // stays open.
    void OnOK() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    WizardData m_Data;
    PrettyUI::Controls::CPager m_Pager{0};
    PrettyUI::Controls::CSkinButton m_btnHelp;
    PrettyUI::Controls::CSkinButton m_btnClose;
    PrettyUI::Controls::CSkinButton m_btnPrevious;
    PrettyUI::Controls::CSkinButton m_btnNext;
    std::vector<std::unique_ptr<CWizardPageBase>> m_Pages;
    int m_CurPage = 0;
    CFont m_TitleFont;
    CFont m_SubtitleFont;
    CFont m_CaptionFont;
    CString m_Caption;

private:
    bool SetUp();
    void SetUpButtons();
    void SetUpPager();
    bool CreateFonts();
    bool CreatePages();
    void SwitchToPage(int n);
    // Previous and Next: the pager's step and the page.
    void GoToStep(int n);
    void UpdateButtons();
    void OnPaint();
};

}  // namespace Wizard
