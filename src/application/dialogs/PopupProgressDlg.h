#pragma once
// The small window that shows the progress of a run the user did not start
// by hand while the main window is disabled: a percentage, the item being
// processed, and Cancel, which cancels the main window's run. The main
// window owns it and installs it as its popup progress; its window exists
// only between ShowPopup and HidePopup.
#include <map>

#include "application/mainwindow/PopupProgress.h"
#include "prettyui/DIB.h"
#include "prettyui/PrettyProgressCtrl.h"
#include "prettyui/SkinButton.h"
#include "prettyui/TransparentStatic.h"
#include "prettyui/dialogs/CustomSkinDialog.h"

namespace dialogs {

class CPopupProgressDlg : public CCustomSkinDialog, public PopupProgress {
public:
    static constexpr UINT IDD = 4191;
    static constexpr UINT IDC_PROGRESS = 4192;
    static constexpr UINT IDC_TEXT = 4603;
    static constexpr UINT IDB_ICON = 4510;

    CPopupProgressDlg();
    ~CPopupProgressDlg() override;

    bool IsShown() const override { return m_bShown; }
    // Modeless, without a parent, centred on the desktop and in front; the
    // main window stays disabled until HidePopup.
    void ShowPopup() override;
    void HidePopup() override;
    // Within a run an item's bar never goes back: a skipped entry or the
    // check of what was stored counts the item anew from less.
    void SetProgress(std::uint64_t done, std::uint64_t total, const CString& item) override;

    // The bar's position: 0 for a total of 0, else clamped to 0..100.
    static int Percent(std::uint64_t done, std::uint64_t total);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Cancels the main window's run; the popup stays until HidePopup.
    void OnCancel() override;
    void OnCaptionButton(const CaptionButton& area, int x, int y) override;
    CString GetTitle() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    PrettyUI::CPrettyProgressCtrl m_progress;
    PrettyUI::Controls::CSkinButton m_btnCancel;
    bool m_bShown = false;
    PrettyUI::CDIB m_icon;
    PrettyUI::Controls::CTransparentStatic m_text;
    // The highest percentage each item has shown in this run.
    std::map<CString, int> m_itemPercents;
};

}  // namespace dialogs
