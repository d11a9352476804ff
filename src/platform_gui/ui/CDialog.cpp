#include "CDialog.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "CMenu.h"
#include "Controls.h"
#include "DialogTemplate.h"
#include "SystemMetrics.h"
#include "WindowObject.h"
#include "platform/errors/LastError.h"
#include "platform/messages/MessageBoxService.h"

namespace {

constexpr DWORD kErrorResourceNameNotFound = 1814;

// The modal dialogs whose loops run on the UI thread, outermost first.
std::vector<CDialog*>& runningModals() {
    static std::vector<CDialog*> dialogs;
    return dialogs;
}

int currentLoopLevel() {
    return QThread::currentThread()->loopLevel();
}

// Thrown by CDataExchange::Fail, caught by UpdateData.
struct DataExchangeFailure {};

HWND topLevelOf(HWND window) {
    HWND top = window;
    while (top && (GetWindowLongW(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
    return top;
}

// The items that Tab visits, in z-order: shown (by their own style, so that
// this also works before the dialog appears), enabled tab stops, and those
// inside children marked as control parents.
void collectTabStops(HWND parent, std::vector<HWND>& stops) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const auto style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
        if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) continue;
        if (static_cast<DWORD>(GetWindowLongW(child, GWL_EXSTYLE)) & WS_EX_CONTROLPARENT) {
            collectTabStops(child, stops);
        } else if (style & WS_TABSTOP) {
            stops.push_back(child);
        }
    }
}

HWND defaultPushButton(HWND dialog) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (platform::gui::windowKind(child) == platform::gui::WindowKind::Button &&
            (static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            return child;
        }
    }
    return nullptr;
}

// The window a modal dialog is owned by, kept above and blocks: its
// parent's top-level window. One made without a parent is owned, as MFC's
// are, by the program's main window (the outermost modal dialog: the main
// window of a dialog-based program), or by the window that blocks that one
// now, so that it never falls behind the window the user would click.
HWND modalOwner(const CWnd* parent) {
    if (parent) return topLevelOf(parent->m_hWnd);
    const std::vector<CDialog*>& running = runningModals();
    if (running.empty() || !running.front()->m_hWnd) return nullptr;
    return platform::gui::lastActivePopup(topLevelOf(running.front()->m_hWnd));
}

// Where a top-level dialog appears: centred over its owner, else on the screen.
POINT placeOf(HWND owner, SIZE size) {
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner) GetWindowRect(owner, &area);
    return POINT{area.left + (area.right - area.left - size.cx) / 2, area.top + (area.bottom - area.top - size.cy) / 2};
}

}  // namespace

HWND CDataExchange::PrepareCtrl(int id) {
    const HWND item = GetDlgItem(m_pDlgWnd ? m_pDlgWnd->m_hWnd : nullptr, id);
    if (!item) Fail();
    return item;
}

void CDataExchange::Fail() {
    throw DataExchangeFailure{};
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    if (control.m_hWnd) return;
    pDX->PrepareCtrl(id);
    if (!control.SubclassDlgItem(static_cast<UINT>(id), pDX->m_pDlgWnd)) pDX->Fail();
}

BOOL CDialog::createFromTemplate(HWND parent, bool modal) {
    const auto dialog = platform::gui::findDialogTemplate(m_nIDTemplate);
    if (!dialog) {
        SetLastError(kErrorResourceNameNotFound);
        return FALSE;
    }
    DWORD style = dialog->style & ~WS_VISIBLE;
    if (modal) style = (style & ~WS_CHILD) | WS_POPUP;
    const bool child = (style & WS_CHILD) != 0;
    // A dialog inside another takes part in the outer one's Tab order.
    const DWORD exStyle = child ? WS_EX_CONTROLPARENT : 0;
    const POINT at = child ? POINT{0, 0} : placeOf(topLevelOf(parent), dialog->size);
    if (!CreateEx(exStyle, WC_DIALOG, u"", style, at.x, at.y, dialog->size.cx, dialog->size.cy, parent, nullptr)) {
        return FALSE;
    }
    for (const platform::gui::DialogItem& item : dialog->items) {
        const HWND made = CreateWindowExW(item.exStyle, item.className.GetString(), item.text.GetString(),
                                          item.style | WS_CHILD, item.rect.left, item.rect.top,
                                          item.rect.right - item.rect.left, item.rect.bottom - item.rect.top, m_hWnd,
                                          reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)), nullptr, nullptr);
        if (!made) {
            const DWORD error = GetLastError();
            DestroyWindow();
            SetLastError(error);
            return FALSE;
        }
    }
    std::vector<HWND> stops;
    collectTabStops(m_hWnd, stops);
    const HWND first = stops.empty() ? nullptr : stops.front();
    const LRESULT focus = SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(first), 0);
    if (!m_hWnd) return FALSE;
    if (focus && first && IsWindow(first)) ::SetFocus(first);
    if (!modal && (dialog->style & WS_VISIBLE) && !ended_) ShowWindow(SW_SHOW);
    return TRUE;
}

INT_PTR CDialog::DoModal() {
    if (m_hWnd) return -1;
    const HWND owner = modalOwner(m_pParentWnd);
    ended_ = false;
    result_ = -1;
    modal_ = true;
    if (!createFromTemplate(owner, true)) {
        modal_ = false;
        return -1;
    }
    bool ownerDisabled = false;
    if (!ended_) {
        ShowWindow(SW_SHOW);
        if (owner && ::IsWindowEnabled(owner)) {
            ::EnableWindow(owner, FALSE);
            ownerDisabled = true;
        }
    }
    if (!ended_ && m_hWnd) {
        QEventLoop loop;
        loop_ = &loop;
        loopLevel_ = currentLoopLevel() + 1;
        runningModals().push_back(this);
        loop.exec(QEventLoop::DialogExec);
        std::erase(runningModals(), this);
        loop_ = nullptr;
        // Only the end of the application's loops ends it otherwise.
        if (!ended_) EndDialog(IDCANCEL);
    }
    // The owner may be gone by now; then this does nothing.
    if (ownerDisabled) ::EnableWindow(owner, TRUE);
    if (m_hWnd) {
        ShowWindow(SW_HIDE);
        DestroyWindow();
    }
    modal_ = false;
    return result_;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    if (m_hWnd) return FALSE;
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    ended_ = false;
    return createFromTemplate(parent ? parent->m_hWnd : nullptr, false);
}

void CDialog::EndDialog(int result) {
    result_ = result;
    ended_ = true;
    if (loop_) loop_->exit();
    // A modeless dialog only hides; it lives until it is destroyed.
    if (!modal_ && m_hWnd) ShowWindow(SW_HIDE);
}

bool CDialog::HasLoopsInside() const {
    return loop_ && currentLoopLevel() > loopLevel_;
}

void CDialog::EndDialogsInside() {
    if (!loop_) return;
    std::vector<CDialog*>& running = runningModals();
    const auto self = std::find(running.begin(), running.end(), this);
    if (self == running.end()) return;
    // Innermost first; ending one removes nothing from the list before its
    // loop returns.
    const std::vector<CDialog*> inside(self + 1, running.end());
    for (auto dialog = inside.rbegin(); dialog != inside.rend(); ++dialog)
        if (!(*dialog)->ended_) (*dialog)->EndDialog(IDCANCEL);
    // Qt's own modal windows (a plain message box), a Qt menu and a menu of
    // TrackPopupMenu (the tray's) run loops of their own inside this one.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    ::EndMenu();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog->isVisible() && dialog->isModal()) dialog->reject();
    }
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    try {
        DoDataExchange(&exchange);
    } catch (const DataExchangeFailure&) {
        return FALSE;
    }
    return TRUE;
}

BOOL CDialog::OnInitDialog() {
    if (!UpdateData(FALSE)) {
        EndDialog(-1);
        return FALSE;
    }
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A modal dialog whose window goes (with its owner, for example) ends
    // instead of leaving its loop running with the owner disabled.
    if (message == WM_DESTROY && modal_ && !ended_) EndDialog(IDCANCEL);
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_INITDIALOG:
            *result = OnInitDialog();
            return TRUE;
        case WM_CLOSE:
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDCANCEL), BN_CLICKED),
                        reinterpret_cast<LPARAM>(::GetDlgItem(m_hWnd, IDCANCEL)));
            *result = 0;
            return TRUE;
        default:
            return CWnd::OnWndMsg(message, wParam, lParam, result);
    }
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == IDOK) {
            OnOK();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            OnCancel();
            return TRUE;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (!msg || !m_hWnd || (GetStyle() & WS_CHILD)) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP && msg->message != WM_CHAR) return FALSE;
    return IsDialogMessage(msg);
}

BOOL CDialog::IsDialogMessage(MSG* msg) {
    if (!msg || !m_hWnd || (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd))) return FALSE;
    if (msg->message == WM_CHAR) {
        // The characters of the keys handled below.
        return msg->wParam == u'\t' || msg->wParam == u'\r' || msg->wParam == 0x1B ? TRUE : FALSE;
    }
    if (msg->message != WM_KEYDOWN) return FALSE;
    // A control that takes the key itself (an open drop-down list) keeps it.
    if (::SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) & DLGC_WANTMESSAGE) {
        return FALSE;
    }
    switch (msg->wParam) {
        case VK_TAB: {
            std::vector<HWND> stops;
            collectTabStops(m_hWnd, stops);
            if (stops.empty()) return TRUE;
            const bool back = GetKeyState(VK_SHIFT) < 0;
            // The focus may be inside a stop, as in a combo box's edit.
            auto at = stops.end();
            for (HWND w = ::GetFocus(); w && w != m_hWnd && at == stops.end(); w = ::GetParent(w))
                at = std::find(stops.begin(), stops.end(), w);
            size_t next = back ? stops.size() - 1 : 0;
            if (at != stops.end()) {
                const size_t index = static_cast<size_t>(at - stops.begin());
                next = back ? (index + stops.size() - 1) % stops.size() : (index + 1) % stops.size();
            }
            ::SetFocus(stops[next]);
            return TRUE;
        }
        case VK_RETURN: {
            HWND button = defaultPushButton(m_hWnd);
            const int id = button ? ::GetDlgCtrlID(button) : IDOK;
            if (!button) button = ::GetDlgItem(m_hWnd, IDOK);
            // A disabled default button does nothing.
            if (button && !::IsWindowEnabled(button)) return TRUE;
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
            return TRUE;
        }
        case VK_ESCAPE:
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDCANCEL), BN_CLICKED),
                        reinterpret_cast<LPARAM>(::GetDlgItem(m_hWnd, IDCANCEL)));
            return TRUE;
        default:
            return FALSE;
    }
}
