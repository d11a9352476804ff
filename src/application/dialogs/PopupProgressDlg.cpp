/*
 * Shows a modeless progress popup over a disabled main window while a backup runs. ShowPopup
 * creates the window from the registered template, disables the main dialog, resets the bar and
 * centres the popup on the screen; HidePopup destroys it and enables the main dialog again.
 * SetProgress, ignored while hidden, moves the bar to the highest percent reported for the named
 * item and shows the item's path. Cancel does not close the popup: it disables it and sends the
 * main dialog a click from its start button, leaving closing to a later HidePopup.
 */
#include "application/dialogs/PopupProgressDlg.h"

#include <algorithm>

#include "application/mainwindow/MainDialog.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "platform_gui/ui/PaintDC.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "prettyui/WindowAligner.h"
#include "shared/Assertion.h"
#include "shared/Paths.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

constexpr int kSkinWidth = 415;
constexpr int kSkinHeight = 210;
constexpr int kSkinStyle = 0x3F;
constexpr int kButtonMargin = 10;
constexpr int kButtonSpacing = 5;
constexpr UINT kRightCentred = 0x602;
constexpr int kIconLeft = 15;
constexpr int kIconTop = 95;

// The picture at the left of the inner panel, the item above the bar to
// its right, Cancel at the right of the bottom band. Shown by ShowPopup.
void registerTemplate() {
    using platform::gui::DialogItem;
    static const bool registered = [] {
        using Dialog = CPopupProgressDlg;
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            Dialog::IDD,
            {kSkinWidth, kSkinHeight},
            WS_POPUP,
            {DialogItem{Dialog::IDC_TEXT, WC_STATIC, {85, 98, 395, 116}, WS_VISIBLE, 0, u""},
             DialogItem{Dialog::IDC_PROGRESS, AFX_WND_CLASS, {85, 124, 395, 142}, WS_VISIBLE, 0, u""},
             DialogItem{
                 IDCANCEL, WC_BUTTON, {300, 178, 400, 200}, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, u"Cancel"}}});
        return true;
    }();
    (void)registered;
}

// Does nothing when there is no main dialog or it has no window.
void enableMainWindow(bool enable) {
    CMainDialog* main = GetMainDialog();
    if (main && main->m_hWnd) main->EnableWindow(enable ? TRUE : FALSE);
}

}  // namespace

CPopupProgressDlg::CPopupProgressDlg() : CCustomSkinDialog(IDD, CSize(kSkinWidth, kSkinHeight), kSkinStyle) {
    registerTemplate();
}

CPopupProgressDlg::~CPopupProgressDlg() {
    // The main window goes with its popup: nothing to enable.
    if (m_hWnd) DestroyWindow();
}

// 0 for a total of 0; otherwise done as a share of total, clamped to 0 to 100 and truncated: 1 of
// 3 gives 33.33 and so 33, 5 of 4 gives 100.
int CPopupProgressDlg::Percent(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return 0;
    const double share = static_cast<double>(done) * 100 / static_cast<double>(total);
    return static_cast<int>(std::clamp(share, 0.0, 100.0));
}

void CPopupProgressDlg::ShowPopup() {
    // A second ShowPopup while shown does nothing; if Create fails the main window stays enabled
    // and m_bShown stays false.
    if (m_bShown) return;
    if (!Create(IDD, nullptr)) return;
    m_bShown = true;
    // Percents from an earlier showing are forgotten, so every item starts again from 0.
    m_itemPercents.clear();
    enableMainWindow(false);
    m_progress.SetRange(0, 100);
    m_progress.SetPos(0);
    EnableWindow(TRUE);
    ShowWindow(SW_SHOW);
    UpdateWindow();
    ::SetForegroundWindow(m_hWnd);
    CRect place;
    GetWindowRect(&place);
    // Centres on the primary screen: a window 415 by 210 pixels on a 1920 by 1080 screen goes to
    // 752, 435.
    SetWindowPos(nullptr, (GetSystemMetrics(SM_CXSCREEN) - place.Width()) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - place.Height()) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void CPopupProgressDlg::HidePopup() {
    if (!m_bShown) return;
    m_bShown = false;
    m_progress.SetRange(0, 0);
    m_progress.SetPos(0);
    ShowWindow(SW_HIDE);
    // The window is destroyed, not only hidden, so the next ShowPopup can create it again; the
    // main window is enabled only after that.
    DestroyWindow();
    enableMainWindow(true);
}

void CPopupProgressDlg::SetProgress(std::uint64_t done, std::uint64_t total, const CString& item) {
    if (!m_bShown) return;
    // Redraw is off while the bar and text change, then the window is invalidated once, so both
    // changes appear in one paint.
    SendMessage(WM_SETREDRAW, FALSE, 0);
    // A new item gets an entry of 0; std::max keeps each item's bar from moving back, so reports
    // of 40 then 30 for the same item keep 40.
    int& shown = m_itemPercents[item];
    shown = std::max(shown, Percent(done, total));
    m_progress.SetPos(shown);
    // The item as the user finds it on the disk, not behind a folder token.
    m_text.SetWindowText(CLangDictionary::Translate(u"BackupTab") + u": " + ExpandPathVariables(item));
    SendMessage(WM_SETREDRAW, TRUE, 0);
    Invalidate();
}

void CPopupProgressDlg::DoDataExchange(CDataExchange* pDX) {
    CCustomSkinDialog::DoDataExchange(pDX);
    DDX_TextControl(pDX, IDC_PROGRESS, m_progress, CString());
    DDX_TextControl(pDX, IDCANCEL, m_btnCancel, u"CancelButton");
    DDX_TextControl(pDX, IDC_TEXT, m_text, CString());
}

BOOL CPopupProgressDlg::OnInitDialog() {
    CCustomSkinDialog::OnInitDialog();
    PrettyUI::Helpers::CWindowAligner aligner(this, kButtonMargin, kButtonSpacing);
    aligner.m_windows = {&m_btnCancel};
    aligner.Align(GetAreaRect(3), kRightCentred);
    BRIMVEL_ASSERT(m_icon.LoadFromResource(IDB_ICON, PrettyUI::CDIB::SIT_PNG));
    return TRUE;
}

void CPopupProgressDlg::OnCancel() {
    // Disabled at once so the popup takes no second cancel; the main dialog gets BN_CLICKED from
    // its start button, with that button's window in lParam, as a real click would send it.
    EnableWindow(FALSE);
    CMainDialog* main = GetMainDialog();
    // Without a main window the popup is left disabled and nothing is sent.
    if (!main || !main->m_hWnd) return;
    const HWND start = ::GetDlgItem(main->m_hWnd, CMainDialog::IDC_START);
    main->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(CMainDialog::IDC_START), BN_CLICKED),
                      reinterpret_cast<LPARAM>(start));
}

void CPopupProgressDlg::OnCaptionButton(const CaptionButton& area, int, int) {
    // Any caption button that is not disabled cancels.
    if (!area.disabled) OnCancel();
}

CString CPopupProgressDlg::GetTitle() {
    CString title;
    // Falls back to a fixed title when no dictionary is loaded or the key is missing.
    if (CLangDictionary::Exists() && CLangDictionary::TryTranslate(u"BackupInProgressText", title)) return title;
    return u"TITLE NOT FOUND";
}

BOOL CPopupProgressDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Only WM_PAINT is handled here: the icon is drawn at 15, 95 and the base class never sees
    // that message.
    if (message != WM_PAINT) return CCustomSkinDialog::OnWndMsg(message, wParam, lParam, result);
    CPaintDC dc(this);
    m_icon.Draw(&dc, kIconLeft, kIconTop);
    *result = 0;
    return TRUE;
}

}  // namespace dialogs
