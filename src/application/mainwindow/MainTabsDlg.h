#pragma once
// The tab container in the body of the main window: the skinned tab strip and
// the four pages (backup list, restore, settings, log), exactly one shown at a
// time. It draws nothing of its own: transparent controls on its pages get
// the main window's background through it.
#include "application/mainwindow/BackupViewDialog.h"
#include "application/mainwindow/LogViewDialog.h"
#include "application/mainwindow/RestoreViewDialog.h"
#include "application/mainwindow/TabCtrlEvents.h"
#include "application/settings/SettingsDialog.h"
#include "platform_gui/ui/CDialog.h"
#include "prettyui/SkinTabControl.h"
#include "prettyui/TransparentBackgroundImpl.h"

namespace dialogs {

class CMainTabsDlg : public CDialog, public PrettyUI::Controls::CTransparentBackgroundImpl<CMainTabsDlg> {
public:
    static constexpr UINT IDD = 4150;  // IDD_TABS_DLG
    static constexpr UINT IDC_TAB_CONTROL = 4485;
    static constexpr UINT IDD_RESTORE_VIEW = CRestoreViewDialog::IDD;
    static constexpr UINT IDD_SETTINGS_VIEW = CSettingsDialog::IDD;
    static constexpr UINT IDD_LOG_VIEW = CLogViewDialog::IDD;
    static constexpr int kPageCount = 4;

    CMainTabsDlg();

    // The client rectangle's top band that the strip takes.
    CRect GetTabBounds() const;
    // Shows page n and makes its tab current; the listener is told.
    void SelectTab(int n);
    // SW_SHOW or SW_HIDE of page n (0 to 3).
    void ShowPage(int n, int show);
    // After a language change: the strip, then the pages' column texts.
    void UpdateTexts();
    // While locked the strip ignores clicks; SelectTab still switches.
    void SetTabsLocked(bool locked) { m_tabControl.SetLocked(locked); }
    int GetCurrentTab() const { return m_current; }
    CDialog& Page(int n);

    PrettyUI::Controls::CSkinTabControl m_tabControl;
    CBackupViewDialog m_BackupTab;
    CRestoreViewDialog m_RestoreTab;
    CSettingsDialog m_SettingsTab;
    CLogViewDialog m_LogTab;
    ITabCtrlEvents* m_tabListener = nullptr;

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    LRESULT OnTabSelectedNotify(int selected, int previous);
    void OnSize(UINT type, int width, int height);

    int m_current = -1;
};

}  // namespace dialogs
