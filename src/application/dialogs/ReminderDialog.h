#pragma once
// Reminds the user, in the reminder backup mode, how many days have passed
// since the last backup, and offers to back up now, to be reminded later (in
// 30 minutes, an hour or a day) or to let it be.
#include "prettyui/GroupBox.h"
#include "prettyui/IECtrl.h"
#include "prettyui/PrettyRadioButton.h"
#include "prettyui/SkinButton.h"
#include "prettyui/dialogs/CustomSkinDialog.h"

namespace dialogs {

class CReminderDialog : public CCustomSkinDialog {
public:
    static constexpr UINT IDD = 4206;
    static constexpr UINT IDC_LATER = 4207;
    static constexpr UINT IDC_START = 4208;
    static constexpr UINT IDC_CANCEL = 4209;
    static constexpr UINT IDC_HOUR = 4211;
    static constexpr UINT IDC_HALF_HOUR = 4212;
    static constexpr UINT IDC_DAY = 4213;
    static constexpr UINT IDC_FRAME = 4184;
    static constexpr UINT IDC_TEXT = 4190;

    // The answers.
    static constexpr int kStart = 0;
    static constexpr int kLater = 1;
    static constexpr int kCancel = 2;

    explicit CReminderDialog(CWnd* parent = nullptr);

    // kCancel unless the start or the later button closed the dialog.
    int GetAnswer() const { return m_nAnswer; }
    // The postponement chosen: 1 in 30 minutes, 2 in an hour, 3 in a day.
    int GetPostponeChoice() const;
    // Whole days from `lastBackup` to `now` (seconds since 1970); 0 when the
    // last backup lies in the future (the clock was set back).
    static int DaysSince(int64_t lastBackup, int64_t now);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    CString GetTitle() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void Select(PrettyUI::CPrettyRadioButton& radio);
    void Layout();

    PrettyUI::Controls::CSkinButton m_btnStart;
    PrettyUI::Controls::CSkinButton m_btnLater;
    PrettyUI::Controls::CSkinButton m_btnCancel;
    PrettyUI::CPrettyRadioButton m_radioHalfHour;
    PrettyUI::CPrettyRadioButton m_radioHour;
    PrettyUI::CPrettyRadioButton m_radioDay;
    PrettyUI::Controls::CIECtrl m_text;
    // The layer draws no native frame: the skin's group box stands in.
    PrettyUI::CGroupBox m_frame;
    int m_nAnswer = kCancel;
    // The page the text shows.
    CString m_strPage;
};

}  // namespace dialogs
