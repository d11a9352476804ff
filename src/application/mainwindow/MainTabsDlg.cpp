/*
 * Builds the main window's tab strip and its four child pages, and switches between them.
 * OnInitDialog creates the strip over the top of the client area, adds one tab per key in
 * kTabKeys, creates each page from its template and selects the first. A selection can come from
 * code through SelectTab or from the strip through WM_TAB_SELECTED; either way the old page is
 * hidden, the new one shown, m_current updated and the listener told. WM_SIZE lays the strip
 * across the top and every created page below it.
 */
#include "application/mainwindow/MainTabsDlg.h"

#include "application/program/PrivateMessages.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/IBackground.h"
#include "shared/Assertion.h"

namespace dialogs {

namespace {

// Same order as Page() and the templates in OnInitDialog: tab n shows page n.
constexpr const char16_t* kTabKeys[CMainTabsDlg::kPageCount] = {u"BackupTab", u"RestoreTab", u"SettingsTab", u"LogTab"};

void registerTemplate() {
    // The static initialiser runs once per process, on the first construction.
    static const bool registered = [] {
        platform::gui::registerDialogTemplate(
            platform::gui::DialogTemplate{CMainTabsDlg::IDD, {503, 325}, WS_CHILD, {}});
        return true;
    }();
    (void)registered;
}

}  // namespace

CMainTabsDlg::CMainTabsDlg() : CDialog(IDD) {
    registerTemplate();
}

CDialog& CMainTabsDlg::Page(int n) {
    // An index outside 0 to kPageCount - 1 fails the requirement.
    BRIMVEL_REQUIRE(n >= 0 && n < kPageCount, "n >= 0 && n < kPageCount");
    CDialog* pages[kPageCount] = {&m_BackupTab, &m_RestoreTab, &m_SettingsTab, &m_LogTab};
    return *pages[n];
}

BOOL CMainTabsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(u"MainTabsWnd");
    BRIMVEL_REQUIRE(m_tabControl.Create(this, IDC_TAB_CONTROL, GetTabBounds()), "m_tabControl.Create");
    for (const char16_t* key : kTabKeys) m_tabControl.AddTab(key);
    const UINT templates[kPageCount] = {CBackupViewDialog::IDD, IDD_RESTORE_VIEW, IDD_SETTINGS_VIEW, IDD_LOG_VIEW};
    // Each page is created as a child of this dialog, from the template at the same index.
    for (int n = 0; n < kPageCount; ++n) BRIMVEL_REQUIRE(Page(n).Create(templates[n], this), "Page(n).Create");
    SelectTab(0);
    return TRUE;
}

CRect CMainTabsDlg::GetTabBounds() const {
    CRect client;
    GetClientRect(&client);
    return CRect(client.left, client.top, client.right, client.top + m_tabControl.GetTabHeight());
}

// Unlike OnTabSelectedNotify, this also moves the strip's selection, for changes that start in
// code; no page is hidden while m_current is negative.
void CMainTabsDlg::SelectTab(int n) {
    if (m_current >= 0) ShowPage(m_current, SW_HIDE);
    ShowPage(n, SW_SHOW);
    m_current = n;
    m_tabControl.SetCurSel(n);
    if (m_tabListener) m_tabListener->OnTabSelected(n);
}

void CMainTabsDlg::ShowPage(int n, int show) {
    Page(n).ShowWindow(show);
}

void CMainTabsDlg::UpdateTexts() {
    m_tabControl.RecalcLayout();
    m_BackupTab.SetupColumns();
    m_RestoreTab.SetupColumns();
    m_SettingsTab.UpdateTexts();
    m_LogTab.UpdateColumnTexts();
}

LRESULT CMainTabsDlg::OnTabSelectedNotify(int selected, int previous) {
    // A click on the current tab changes nothing.
    if (selected == previous) return 0;
    ShowPage(previous, SW_HIDE);
    ShowPage(selected, SW_SHOW);
    m_current = selected;
    if (m_tabListener) m_tabListener->OnTabSelected(selected);
    return 0;
}

void CMainTabsDlg::OnSize(UINT type, int width, int height) {
    // Layout happens only for a restored size and only once the strip exists. Example: a 600 by
    // 400 client with a 30-pixel strip puts each page at y 30, 600 wide and 370 high.
    if (type != SIZE_RESTORED || !m_tabControl.GetSafeHwnd()) return;
    const CRect strip = GetTabBounds();
    m_tabControl.MoveWindow(strip.left, strip.top, strip.Width(), strip.Height(), TRUE);
    for (int n = 0; n < kPageCount; ++n) {
        if (Page(n).GetSafeHwnd())
            Page(n).MoveWindow(0, strip.Height(), width, std::max(0, height - static_cast<int>(strip.Height())), TRUE);
    }
}

BOOL CMainTabsDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_TAB_SELECTED:
            *result = OnTabSelectedNotify(static_cast<int>(wParam), static_cast<int>(lParam));
            return TRUE;
        case UWM_GET_BACKGROUND:
            *result = PrettyUI::Controls::AnswerGetBackground(this, lParam);
            return TRUE;
        case WM_SIZE:
            OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
            *result = 0;
            return TRUE;
        case WM_PAINT:
            // Nothing is drawn here; validating the area stops further WM_PAINT messages for it.
            ValidateRect(nullptr);
            *result = 0;
            return TRUE;
        case WM_ERASEBKGND:
            *result = TRUE;
            return TRUE;
        default:
            return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
}

}  // namespace dialogs
