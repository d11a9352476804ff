// The main window's tray icon, its menu, the update notice, help, and the
// guards that keep an invisible program's window hidden.
#include <algorithm>
#include <utility>

#include "application/mainwindow/MainDialog.h"
#include "application/program/Help.h"
#include "application/program/PrivateMessages.h"
#include "application/update/UpdateInstallFlag.h"
#include "platform/messages/MessageBoxService.h"
#include "platform_gui/resources/Resources.h"
#include "platform_gui/shell/NotifyIcon.h"
#include "prettyui/dialogs/MsgBox.h"
#include "shared/ProcessFlags.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

// The single icon this window puts in the tray; every record from trayRecord carries this id, so
// add, modify and delete all address the same icon.
constexpr UINT kTrayIconId = 0;

// True: the next animation tick shows the program icon.
bool nextFrameIsProgramIcon = true;

// LoadIcon hands back a shared icon from the module's resources, so nothing here destroys it.
HICON trayIcon(UINT id) {
    return ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
}

// Read anew on each call, so a change of the dictionary's language shows the next time the tip is
// set.
CString tooltipText() {
    return FormatString(u"%s", CLangDictionary::Instance().GetText(u"SystrayIconTooltip"));
}

// Only window, id and flags are filled in; each caller sets the members its flags name.
NOTIFYICONDATAW trayRecord(HWND window, UINT flags) {
    NOTIFYICONDATAW record;
    record.hWnd = window;
    record.uID = kTrayIconId;
    record.uFlags = flags;
    return record;
}

// The text TrayTipText returns is at most one unit shorter than szTip, which leaves room for the
// closing zero.
void putTip(NOTIFYICONDATAW& record, const CString& tooltip) {
    const CString tip = CMainDialog::TrayTipText(tooltip);
    std::copy_n(tip.GetString(), tip.GetLength(), record.szTip);
    record.szTip[tip.GetLength()] = 0;
}

// A UTF-16 lead unit (0xD800 to 0xDBFF) begins a surrogate pair; the unit after it completes the
// character.
bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

}  // namespace

// Example: szTip holds 128 units, so kMaxTip is 127. A 200-unit tooltip whose unit 126 is a lead
// surrogate is cut to 126 units; otherwise it is cut to 127.
CString CMainDialog::TrayTipText(const CString& tooltip) {
    constexpr int kMaxTip = static_cast<int>(std::size(NOTIFYICONDATAW{}.szTip)) - 1;
    if (tooltip.GetLength() <= kMaxTip) return tooltip;
    // Half a pair would show as a broken character.
    const int cut = isHighSurrogate(tooltip[kMaxTip - 1]) ? kMaxTip - 1 : kMaxTip;
    return tooltip.Left(cut);
}

// The next run's first animation tick then starts again from the program icon.
void CMainDialog::ForgetTrayFrameForNextRun() {
    nextFrameIsProgramIcon = true;
}

// An invisible program gets no tray icon. m_inTray records whether the shell took the add, and
// RetextTrayIcon and TellRunningWithoutTray read it.
void CMainDialog::AddTrayIcon() {
    if (isInvisibleMode()) return;
    NOTIFYICONDATAW record = trayRecord(m_hWnd, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    record.uCallbackMessage = WM_TRAY_NOTIFY;
    record.hIcon = trayIcon(IDI_PROGRAM);
    putTip(record, tooltipText());
    m_inTray = ::Shell_NotifyIconW(NIM_ADD, &record) != FALSE;
}

// The delete is sent whether or not an icon was added. The cached menu is dropped, so the next
// right click builds it again.
void CMainDialog::RemoveTrayIcon() {
    NOTIFYICONDATAW record = trayRecord(m_hWnd, NIF_ICON);
    ::Shell_NotifyIconW(NIM_DELETE, &record);
    m_inTray = false;
    m_trayMenu.DestroyMenu();
}

// Changed in place: an icon taken away and added again is a new window that
// an XEmbed tray must dock anew, and a click meanwhile finds no icon. The
// first timer tick of every start applies the texts again.
void CMainDialog::RetextTrayIcon() {
    // Destroying the menu makes ShowTrayMenu rebuild it with the dictionary's current texts.
    m_trayMenu.DestroyMenu();
    NOTIFYICONDATAW record = trayRecord(m_hWnd, NIF_TIP);
    putTip(record, tooltipText());
    // With no icon in the tray, or when the shell refuses the change, the icon is added whole
    // instead.
    if (!m_inTray || !::Shell_NotifyIconW(NIM_MODIFY, &record)) AddTrayIcon();
}

// Changes the icon and tip of the icon already in the tray; the result says whether the shell
// accepted them.
bool CMainDialog::SetTrayIcon(HICON icon, const CString& tooltip) {
    NOTIFYICONDATAW record = trayRecord(m_hWnd, NIF_ICON | NIF_TIP);
    record.hIcon = icon;
    putTip(record, tooltip);
    return ::Shell_NotifyIconW(NIM_MODIFY, &record) != FALSE;
}

// The timer is killed first, so no later tick swaps the frame after the program icon is put back.
void CMainDialog::StopTrayAnimation() {
    KillTimer(TIMER_TRAY_ANIMATION);
    SetTrayIcon(trayIcon(IDI_PROGRAM), tooltipText());
}

void CMainDialog::OnTrayAnimationTick() {
    const HICON icon = trayIcon(nextFrameIsProgramIcon ? IDI_PROGRAM : IDI_TRAY_FRAME);
    // A refused frame is tried again on the next tick.
    if (SetTrayIcon(icon, tooltipText())) nextFrameIsProgramIcon = !nextFrameIsProgramIcon;
}

// Only a hidden window is restored, and only then are the close request and the backup-at-exit
// mark cleared; a visible one is just brought forward.
void CMainDialog::RestoreFromTray() {
    if (!IsWindowVisible()) {
        m_closeRequested = false;
        ShowWindow(SW_RESTORE);
        m_exitBackupDone = false;
    }
    ::SetForegroundWindow(m_hWnd);
}

// Tells at most once per run, and only while no tray icon exists; std::exchange sets the mark in
// the same step that tests it.
void CMainDialog::TellRunningWithoutTray() {
    if (m_inTray || std::exchange(m_toldNoTray, true)) return;
    // The desktop entry's action that ends the program bears the menu's name.
    ShowMessage(u"MsgRunningWithoutTray", CLangDictionary::Instance().GetText(u"MsgCloseProgramMenu"),
                MSG_BUTTONS_OK | MSG_ICON_SUCCESS, true, nullptr);
}

// The menu is built on first use and kept until RemoveTrayIcon or RetextTrayIcon destroys it.
void CMainDialog::ShowTrayMenu() {
    if (!m_trayMenu.m_hMenu) {
        m_trayMenu.CreatePopupMenu();
        CLangDictionary& dictionary = CLangDictionary::Instance();
        m_trayMenu.AppendMenu(MF_STRING, ID_SHOW_PROGRAM, dictionary.GetText(u"MsgShowProgramMenu"));
        m_trayMenu.AppendMenu(MF_STRING, ID_CLOSE_PROGRAM, dictionary.GetText(u"MsgCloseProgramMenu"));
        m_trayMenu.AppendMenu(MF_STRING, ID_START_WIZARD, dictionary.GetText(u"MsgContextMenuStartWizard"));
    }
    ::SetForegroundWindow(m_hWnd);
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // The menu answers with the command chosen; the window gets it as the
    // menu's command after the menu has closed.
    const UINT command = static_cast<UINT>(m_trayMenu.TrackPopupMenu(TPM_RETURNCMD, cursor.x, cursor.y, this));
    // A zero command means the menu closed without a choice, and nothing is posted; a high word of
    // 0 makes the command arrive like one from a menu.
    if (command) PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
}

// lParam carries the mouse message the shell reports for the icon. A double left click restores
// the window and a right press opens the menu; every message then still goes to default handling.
LRESULT CMainDialog::OnTrayNotify(WPARAM, LPARAM lParam) {
    if (lParam == WM_LBUTTONDBLCLK) RestoreFromTray();
    if (lParam == WM_RBUTTONDOWN) ShowTrayMenu();
    return Default();
}

void CMainDialog::OnShowProgram() {
    RestoreFromTray();
}

// The mark is set before WM_CLOSE is posted, so the close handler finds it set when the message
// arrives.
void CMainDialog::OnCloseProgram() {
    m_closeRequested = true;
    PostMessage(WM_CLOSE, 0, 0);
}

// Only an invisible program changes here. The mode is cleared before AddTrayIcon, which refuses to
// add an icon while the program is invisible.
void CMainDialog::ShowMainWindow() {
    if (!isInvisibleMode()) return;
    m_exitBackupDone = false;
    setInvisibleMode(false);
    AddTrayIcon();
    ShowWindow(SW_RESTORE);
    ::SetForegroundWindow(m_hWnd);
    m_closeRequested = false;
}

LRESULT CMainDialog::OnUpdateAvailable() {
    const int answer = ShowMessage(u"MsgNewUpdate", CString(), MSG_BUTTONS_YESNO | MSG_ICON_QUESTION, true, nullptr);
    // Only the first button, Yes, requests the install; any other answer clears a request made
    // earlier.
    application::g_updateInstallRequested = answer == MSG_RESULT_FIRST;
    return 0;
}

void CMainDialog::OnHelp() {
    application::ShowHelp();
}

// Returns true when the message was handled and *result set; false passes it on to the usual
// handling.
bool CMainDialog::OnTrayMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const bool invisible = isInvisibleMode();
    switch (message) {
        case WM_ERASEBKGND:
            // The background is painted whole in WM_PAINT.
            if (invisible) ShowWindow(SW_HIDE);
            *result = 1;
            return true;
        case WM_NCACTIVATE:
            // While invisible, every activation hides the window again.
            if (!invisible) return false;
            ShowWindow(SW_HIDE);
            *result = 1;
            return true;
        case WM_SHOWWINDOW:
        case WM_ACTIVATEAPP:
            // While invisible, only showing and activation (a nonzero wParam) are swallowed;
            // hiding and deactivation take their usual course.
            if (!invisible || !wParam) return false;
            *result = 0;
            return true;
        case WM_TRAY_NOTIFY:
            *result = OnTrayNotify(wParam, lParam);
            return true;
        case WM_UPDATE_AVAILABLE:
            *result = OnUpdateAvailable();
            return true;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case ID_SHOW_PROGRAM:
                    OnShowProgram();
                    break;
                case ID_CLOSE_PROGRAM:
                    OnCloseProgram();
                    break;
                case IDC_HELP:
                    // The help button counts only on a click; its other notifications go on to the
                    // usual handling.
                    if (HIWORD(wParam) != BN_CLICKED) return false;
                    OnHelp();
                    break;
                default:
                    return false;
            }
            *result = 0;
            return true;
        default:
            return false;
    }
}

}  // namespace dialogs
