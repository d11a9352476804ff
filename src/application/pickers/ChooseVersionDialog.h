#pragma once
// Lets the user pick the stored version a restore brings back: a month
// calendar drawing every day that holds a version bold, beside the list of
// all version times. Choosing a day selects that day's newest version;
// selecting a row makes its time the result. Times are UTC file times; days,
// months and the texts shown are local.
#include <vector>

#include "backup/StorageVersionControl.h"
#include "platform_gui/ui/CMonthCalCtrl.h"
#include "prettyui/SkinButton.h"
#include "prettyui/SkinListCtrlEx.h"
#include "prettyui/dialogs/CustomSkinDialog.h"

namespace dialogs {

class ChooseVersionDialog : public CCustomSkinDialog {
public:
    static constexpr UINT IDD = 4288;
    static constexpr UINT IDC_CALENDAR = 4287;
    static constexpr UINT IDC_VERSIONS = 4293;

    explicit ChooseVersionDialog(CWnd* parent = nullptr);

    // Shows the versions (at least one) and runs the dialog; IDOK means
    // m_chosenTime holds the choice. An empty set shows nothing and answers
    // IDCANCEL.
    INT_PTR RunModal(const backup::VersionTimes& versions);

    // The chosen version (file time ticks, UTC); 0 until a row is selected.
    ULONGLONG m_chosenTime = 0;

    // The calendar's last request for bold days: its first month (local) and
    // one day mask per month.
    SYSTEMTIME m_dayStateStart;
    std::vector<MONTHDAYSTATE> m_dayStates;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    CString GetTitle() override;
    bool CreateWindowRegion(CRgn& region) override;

    PrettyUI::Controls::CSkinButton m_btnCancel;
    PrettyUI::Controls::CSkinButton m_btnOk;
    PrettyUI::CSkinListCtrlEx m_versionList;
    CMonthCalCtrl m_calendar;
    backup::VersionTimes m_versions;
    std::vector<ULONGLONG> m_rowTimes;
    bool m_initialised = false;

private:
    void Layout();
    int ListWidthNeeded();
    void SetCalendarRange();
    void FillList();
    // Selects the newest version of the calendar's day in the list.
    void SelectCalendarDay();
    void OnDayState(NMDAYSTATE& request);
};

}  // namespace dialogs
