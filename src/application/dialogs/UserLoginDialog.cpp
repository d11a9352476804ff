/*
 * Shows the skinned log-on dialog and decides whether the chosen user sets a first password or
 * logs on, then checks the entry itself. The template is registered in the constructor, before
 * DoModal needs it. SetupControls fills and arranges the rows, and UpdateForUser shows or hides
 * the confirmation row. OnOK takes that row's visibility as the choice between SetFirstPassword
 * and LogOn. Both paths change shared settings state: the common profile's CurrentUser and the
 * storage user name. They Remember these first so a refusal can Restore them, and LogOn also swaps
 * the profile's stored password in and out around CheckLogin.
 */
#include "application/dialogs/UserLoginDialog.h"

#include <exception>

#include "application/program/UserInstanceChecker.h"
#include "devices/DeviceFactory.h"
#include "operations/CheckStorageCredentialsOperation.h"
#include "operations/OperationQueue.h"
#include "platform/errors/LastError.h"
#include "platform/process/Process.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/WindowAligner.h"
#include "prettyui/dialogs/MsgBox.h"
#include "settings/ModesSupport.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/ApiErrorText.h"
#include "shared/PasswordBytes.h"
#include "shared/UserAccounts.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

namespace keys = settings::keys;

// The skin's size, which the template also takes as the dialog's size.
constexpr int kSkinWidth = 370;
constexpr int kSkinHeight = 295;
constexpr int kSkinStyle = 0x3F;
constexpr int kButtonSpacing = 20;
constexpr UINT kButtonAlignment = 0x605;
constexpr int kHintHeight = 50;
// The rows under the hint: labels in a column of their own, wide enough for
// the longest label of every language, the entries to their right.
constexpr int kRowsTop = kHintHeight + 10;
// Rows below kRowsTop start 32 apart: user at 0, password at 32, confirmation at 64.
constexpr int kRowPitch = 32;
constexpr int kRowHeight = 20;
// Labels sit 3 lower and 3 shorter than their entries, so both end on the same bottom edge.
constexpr int kLabelDrop = 3;
constexpr int kMargin = 10;
constexpr int kLabelWidth = 136;
constexpr int kDropListHeight = 120;
// In Windows-password mode the password row moves up by 8 and the
// confirmation row by 16, so the login password row fits under them.
constexpr int kPasswordRowShift = 8;
constexpr int kConfirmRowShift = 16;
// At 72, 8 below the confirmation row. After SetupControls' shifts the password row is at 24,
// confirmation at 48 and login at 72, again 24 apart.
constexpr int kWindowsRow = 2 * kRowPitch + 8;

// CBS_HASSTRINGS keeps the item texts in the owner-drawn combo box, which ChosenUser reads back
// with GetLBText.
constexpr DWORD kComboStyle = WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;

// The items as the layout places them again in the skin's areas; the
// template only has to make them.
void registerTemplate() {
    using platform::gui::DialogItem;
    using Dialog = CUserLoginDialog;
    // A function-local static runs its initializer once, so building several dialogs registers the
    // template only once.
    static const bool registered = [] {
        const auto label = [](UINT id, int top) {
            return DialogItem{id, WC_STATIC, {20, top, 20 + kLabelWidth, top + kRowHeight}, WS_VISIBLE, 0, u""};
        };
        const auto entry = [](UINT id, int top) {
            return DialogItem{id, AFX_WND_CLASS, {166, top, 350, top + kRowHeight}, WS_VISIBLE | WS_TABSTOP, 0, u""};
        };
        // The combo box's template height includes its drop list; PlaceRows reads back the closed
        // height instead.
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            Dialog::IDD,
            {kSkinWidth, kSkinHeight},
            WS_POPUP,
            {DialogItem{Dialog::IDC_HINT, WC_HTMLVIEW, {10, 60, 360, 110}, WS_VISIBLE, 0, u""},
             label(Dialog::IDC_USER_LABEL, 120),
             DialogItem{Dialog::IDC_USER, WC_COMBOBOX, {166, 120, 350, 120 + kDropListHeight}, kComboStyle, 0, u""},
             label(Dialog::IDC_PASSWORD_LABEL, 152), entry(Dialog::IDC_PASSWORD, 152),
             label(Dialog::IDC_CONFIRM_LABEL, 184), entry(Dialog::IDC_CONFIRM, 184),
             label(Dialog::IDC_WINDOWS_PASSWORD_LABEL, 192), entry(Dialog::IDC_WINDOWS_PASSWORD, 192),
             DialogItem{IDOK, WC_BUTTON, {76, 255, 180, 279}, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, u""},
             DialogItem{IDCANCEL, WC_BUTTON, {200, 255, 304, 279}, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, u""}}});
        return true;
    }();
    (void)registered;
}

// Callers hold the returned copy of a password and wipe it themselves.
CString entryText(const PrettyUI::CPrettyEdit& edit) {
    CString text;
    edit.m_Edit.GetWindowText(text);
    return text;
}

// Tests the window's own WS_VISIBLE bit, so a row hidden with ShowRow reads false even before the
// dialog is on screen.
bool isShown(const CWnd& window) {
    return (window.GetStyle() & WS_VISIBLE) != 0;
}

void showError(const CString& key, const CString& argument, CWnd* owner) {
    ShowMessage(key, argument, MSG_BUTTONS_OK | MSG_ICON_ERROR, true, owner);
}

void showErrorText(const CString& text, CWnd* owner) {
    ShowMessage(text, CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, owner);
}

// The account the process runs as; empty when the system cannot tell.
CString processUserName() {
    // An empty name differs from any non-empty preselected user, so SetupControls then shows the
    // login password row.
    try {
        return CSystem::GetCurrentUserName();
    } catch (const std::exception&) {
        return {};
    }
}

// Creates the user's profile when missing, makes it current and stores the
// password with its check text in it; false when the profile cannot be had
// or saved.
bool storePasswordInProfile(const CString& user, const CString& secret) {
    // Loading with true makes the profile current, so StorePassword writes into it; only then is
    // it saved.
    if (!settings::loadUserProfile(user, true)) return false;
    settings::tools::StorePassword(secret, user);
    return settings::saveUserProfile(user);
}

CString profileErrorText() {
    // Read first, before Translate or FormatString can change the thread's last error; 0 gives an
    // empty argument.
    const DWORD error = GetLastError();
    return FormatString(CLangDictionary::Translate(u"MsgUserProfileNotSaved"),
                        error ? getApiErrorText(error) : CString());
}

}  // namespace

CUserLoginDialog::CUserLoginDialog(CWnd* parent)
    : CCustomSkinDialog(IDD, CSize(kSkinWidth, kSkinHeight), kSkinStyle, parent),
      titleText(CLangDictionary::Translate(u"MsgPasswordTitle")) {
    // Must precede DoModal, which creates the dialog from the template registered under IDD.
    registerTemplate();
}

CUserLoginDialog::~CUserLoginDialog() {
    // ShowUserLoginDialog copies both out before the dialog goes out of scope, so the wipe never
    // reaches the caller's copies.
    wipePassword(password);
    wipePassword(windowsPassword);
}

CString CUserLoginDialog::HintHtml(const CString& text) {
    return u"<font style='FONT-SIZE: 8pt; FONT-FAMILY: Tahoma; COLOR:#000000;'>" + text + u"</font>";
}

void CUserLoginDialog::DoDataExchange(CDataExchange* pDX) {
    CCustomSkinDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_HINT, m_Hint);
    DDX_TextControl(pDX, IDC_USER_LABEL, m_UserLabel, u"MsgUserAccount");
    DDX_Control(pDX, IDC_USER, m_User);
    DDX_TextControl(pDX, IDC_PASSWORD_LABEL, m_PasswordLabel, u"Password");
    DDX_Control(pDX, IDC_PASSWORD, m_Password);
    DDX_TextControl(pDX, IDC_CONFIRM_LABEL, m_ConfirmLabel, u"MsgConfirmPassword");
    DDX_Control(pDX, IDC_CONFIRM, m_Confirm);
    DDX_TextControl(pDX, IDC_WINDOWS_PASSWORD_LABEL, m_WindowsPasswordLabel, u"MsgWindowsPassword");
    DDX_Control(pDX, IDC_WINDOWS_PASSWORD, m_WindowsPassword);
    DDX_TextControl(pDX, IDOK, m_Ok, u"LoginBtn");
    DDX_TextControl(pDX, IDCANCEL, m_Cancel, u"CancelButton");
}

BOOL CUserLoginDialog::OnInitDialog() {
    // Set before the base OnInitDialog runs DoDataExchange and attaches the entries to their
    // template items.
    for (PrettyUI::CPrettyEdit* entry : {&m_Password, &m_Confirm, &m_WindowsPassword}) entry->m_bPassword = true;
    CCustomSkinDialog::OnInitDialog();
    SetupControls();
    m_Password.m_Edit.SetFocus();
    return TRUE;
}

CString CUserLoginDialog::GetTitle() {
    return CLangDictionary::Translate(u"MsgLoginCaption");
}

void CUserLoginDialog::SetupControls() {
    // Rows go to their base places first; the Windows-password shifts below are offsets from those
    // places.
    PlaceRows();
    // Linux account names differ by case, so every name compares exactly.
    const CString storageUser = GetStorageUserName();
    // The storage user is preselected first; a non-empty userName overrides it. With users {alice,
    // Bob} and storage user "bob", nothing is selected by this loop.
    for (const auto& [name, onStorage] : users) {
        const int index = m_User.AddString(name);
        if (name == storageUser) m_User.SetCurSel(index);
    }
    // With no users offered, the preselected name becomes the only entry, so ChosenUser and OnOK
    // still have a user.
    if (!userName.IsEmpty()) {
        if (m_User.GetCount() > 0)
            m_User.SelectItemByText(userName);
        else
            m_User.SetCurSel(m_User.AddString(userName));
    }
    if (windowsPasswordMode) {
        PrettyUI::Helpers::CWindowAligner aligner(this, 0, 0);
        aligner.m_windows = {&m_Password, &m_PasswordLabel};
        aligner.Offset(0, -kPasswordRowShift);
        aligner.m_windows = {&m_Confirm, &m_ConfirmLabel};
        aligner.Offset(0, -kConfirmRowShift);
        // The login row stays hidden only when the preselected user is the account the process
        // runs as.
        ShowRow(m_WindowsPasswordLabel, m_WindowsPassword, userName.IsEmpty() || userName != processUserName());
    } else {
        ShowRow(m_WindowsPasswordLabel, m_WindowsPassword, false);
    }
    // Runs after the rows are placed and shown, since it may show or hide the confirmation row and
    // sets the hint.
    UpdateForUser();
    if (!okCaption.IsEmpty()) m_Ok.SetWindowText(okCaption);
    if (!userSelectable) {
        m_UserLabel.EnableWindow(FALSE);
        m_User.EnableWindow(FALSE);
    }
    // Last, so the hint is placed after UpdateForUser has set its HTML.
    PlaceButtonsAndHint();
}

// The rows at their places under the hint, before any mode moves them.
void CUserLoginDialog::PlaceRows() {
    const CRect body = GetAreaRect(1);
    const int labelLeft = body.left + kMargin;
    // With body.left 0 the labels start at 10 and the entries at 152, each entry reaching to 10
    // short of the body's right edge.
    const int entryLeft = labelLeft + kLabelWidth + 6;
    const int entryWidth = body.right - kMargin - entryLeft;
    const int top = body.top + kRowsTop;
    const auto place = [&](CWnd& label, CWnd& entry, int row, int height) {
        label.MoveWindow(labelLeft, top + row + kLabelDrop, kLabelWidth, kRowHeight - kLabelDrop);
        entry.MoveWindow(entryLeft, top + row, entryWidth, height);
    };
    // A closed combo box is as high as its field: only its width changes.
    CRect combo;
    m_User.GetWindowRect(&combo);
    place(m_UserLabel, m_User, 0, combo.Height());
    place(m_PasswordLabel, m_Password, kRowPitch, kRowHeight);
    place(m_ConfirmLabel, m_Confirm, 2 * kRowPitch, kRowHeight);
    place(m_WindowsPasswordLabel, m_WindowsPassword, kWindowsRow, kRowHeight);
    m_User.SetDropListHeight(kDropListHeight);
}

void CUserLoginDialog::PlaceButtonsAndHint() {
    PrettyUI::Helpers::CWindowAligner aligner(this, 0, kButtonSpacing);
    aligner.m_windows = {&m_Ok, &m_Cancel};
    aligner.Align(GetAreaRect(3), kButtonAlignment);
    // Inside the body's frame, which the hint would otherwise cover along
    // its sides, leaving the text standing on the frame's cut ends.
    CRect body = GetAreaRect(1);
    // Deflated by 1 at left, top and right but not at the bottom.
    body.DeflateRect(1, 1, 1, 0);
    m_Hint.MoveWindow(body.left, body.top, body.Width(), kHintHeight);
    m_Hint.EnableWindow(TRUE);
    m_Hint.ShowWindow(SW_SHOW);
}

void CUserLoginDialog::ShowRow(CWnd& label, CWnd& entry, bool show) {
    label.ShowWindow(show ? SW_SHOW : SW_HIDE);
    entry.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CUserLoginDialog::SetHint(const CString& text) {
    m_strHint = HintHtml(text);
    m_Hint.SetHTML(m_strHint, 0);
}

CString CUserLoginDialog::ChosenUser() const {
    // GetCurSel gives a negative value when nothing is selected, and the name then stays empty.
    const int index = m_User.GetCurSel();
    CString name;
    if (index >= 0) m_User.GetLBText(index, name);
    return name;
}

// A user with a folder in the storage is never new; any other user is new unless a local profile
// exists. A user absent from the list with a profile is not new.
bool CUserLoginDialog::IsNewUser(const CString& user) const {
    for (const auto& [name, onStorage] : users)
        if (onStorage && name == user) return false;
    return !settings::tools::HasUser(user);
}

void CUserLoginDialog::UpdateForUser() {
    // Only an empty list reaches here. At start-up the confirmation label is shown, and that alone
    // sends OnOK to SetFirstPassword; otherwise the row is hidden and the hint is titleText.
    if (users.empty()) {
        m_UserLabel.EnableWindow(FALSE);
        m_User.EnableWindow(FALSE);
        if (exitOnCancel) {
            SetHint(CLangDictionary::Translate(u"FirstLoginCaption"));
            m_ConfirmLabel.ShowWindow(SW_SHOW);
        } else {
            ShowRow(m_ConfirmLabel, m_Confirm, false);
            SetHint(titleText);
        }
        return;
    }
    const CString user = ChosenUser();
    // With no selection, the hint and the confirmation row stay as they were.
    if (user.IsEmpty()) return;
    const bool isNew = IsNewUser(user);
    SetHint(CLangDictionary::Translate(isNew ? u"FirstLoginCaption" : u"LoginCaption"));
    ShowRow(m_ConfirmLabel, m_Confirm, isNew);
}

void CUserLoginDialog::OnOK() {
    const CString user = ChosenUser();
    if (user.IsEmpty()) return;
    CString secret = entryText(m_Password);
    CString confirmation = entryText(m_Confirm);
    CString windowsSecret = entryText(m_WindowsPassword);
    // The confirmation label's visibility, set by UpdateForUser, is what tells a first password
    // from a log-on.
    const bool accepted =
        isShown(m_ConfirmLabel) ? SetFirstPassword(user, secret, confirmation) : LogOn(user, secret, windowsSecret);
    // The local copies are wiped whether or not the entry was accepted; userName changes only on
    // success.
    wipePassword(secret);
    wipePassword(confirmation);
    wipePassword(windowsSecret);
    if (!accepted) return;
    userName = user;
    EndDialog(IDOK);
}

bool CUserLoginDialog::SetFirstPassword(const CString& user, const CString& secret, const CString& confirmation) {
    // An empty password fails here as well, and so does any shorter than six units.
    if (secret.GetLength() < kMinPasswordLength) {
        showError(u"EmptyPassword", CString(), this);
        return false;
    }
    if (secret != confirmation) {
        showError(u"PasswordInvalidConfirmation", CString(), this);
        return false;
    }
    // Captured before SetStorageUserName so that a failed save can put both values back.
    const Previous previous = Remember();
    SetStorageUserName(user);
    // Without the profile the password could not be kept: the dialog stays.
    if (!storePasswordInProfile(user, secret)) {
        // Built before Restore, whose settings calls could change the last error it reports.
        const CString error = profileErrorText();
        Restore(previous);
        showErrorText(error, this);
        return false;
    }
    password = secret;
    settings::applyModesSupport();
    return true;
}

bool CUserLoginDialog::LogOn(const CString& user, const CString& secret, const CString& windowsSecret) {
    // Checked before any setting changes, so this refusal has nothing to restore.
    if (UserInstanceChecker::isInstanceUser(user)) {
        showError(u"MsgInstanceAlreadyExistForUser", user, this);
        return false;
    }
    const Previous previous = Remember();
    // The entered password takes the stored one's place for the check; a
    // refused one must not stay in the profile, which is saved later.
    std::optional<CString> storedPassword;
    // Loading with false creates nothing. A user with only a storage folder has no profile,
    // storedPassword stays empty and there is nothing to put back.
    if (settings::loadUserProfile(user, false)) {
        storedPassword = settings::get<CString>(keys::Password, user);
        settings::set<CString>(keys::Password, secret, user);
        settings::applyModesSupport();
    }
    password = secret;
    SetStorageUserName(user);
    // A non-empty m_strCheckError means the check could not be made. Only a real refusal offers
    // OK, which empties the entry for another try, or Cancel, which leaves like closing.
    if (!CheckLogin(user, secret)) {
        if (storedPassword) settings::set<CString>(keys::Password, *storedPassword, user);
        Restore(previous);
        if (!m_strCheckError.IsEmpty()) {
            showErrorText(m_strCheckError, this);
            return false;
        }
        if (ShowMessage(u"WrongPassword", CString(), MSG_BUTTONS_OKCANCEL | MSG_ICON_WARNING, true, this) == IDCANCEL) {
            OnCancelOrClose();
            return false;
        }
        m_Password.m_Edit.SetWindowText(u"");
        m_Password.m_Edit.SetFocus();
        return false;
    }
    // When the login row was hidden for the process's own account, the mode is switched off and no
    // login password is checked.
    if (windowsPasswordMode) {
        if (isShown(m_WindowsPasswordLabel)) {
            if (!WindowsPasswordAccepted(user, windowsSecret, previous)) return false;
        } else {
            windowsPasswordMode = false;
        }
    }
    // A deletion claims no instance. A log-on claims it only now, after every check has passed.
    if (!deleteMode && !UserInstanceChecker::setInstanceUser(user)) {
        // Another process claimed the user meanwhile.
        Restore(previous);
        showError(u"MsgInstanceAlreadyExistForUser", user, this);
        return false;
    }
    return true;
}

// A refused login password never ends as a log-on: the previous user stays
// current and the dialog stays with the entry emptied.
bool CUserLoginDialog::WindowsPasswordAccepted(const CString& user, const CString& windowsSecret,
                                               const Previous& previous) {
    // GetLastError is read right after the failed call, before Restore's settings calls.
    if (validateUserPassword(u".", user, windowsSecret, nullptr)) {
        windowsPassword = windowsSecret;
        return true;
    }
    const DWORD error = GetLastError();
    Restore(previous);
    // For a privilege error there is no Cancel choice, and the entry is emptied for another try.
    if (error == ERROR_PRIVILEGE_NOT_HELD) {
        // Without root only the process's own account can be checked.
        showErrorText(getApiErrorText(error), this);
    } else if (ShowMessage(windowsSecret.IsEmpty() ? u"MsgEmptyWindowsPasswordIssue" : u"WrongWindowsPassword",
                           CString(), MSG_BUTTONS_OKCANCEL | MSG_ICON_ERROR, true, this) == IDCANCEL) {
        OnCancelOrClose();
        return false;
    }
    m_WindowsPassword.m_Edit.SetWindowText(u"");
    m_WindowsPassword.m_Edit.SetFocus();
    return false;
}

CUserLoginDialog::Previous CUserLoginDialog::Remember() {
    // The storage user, and the CurrentUser value of the common profile.
    return {GetStorageUserName(), settings::get<CString>(keys::CurrentUser, settings::kCommonProfile)};
}

void CUserLoginDialog::Restore(const Previous& previous) {
    // Loading the previous storage user's profile makes it current; CurrentUser is written back
    // directly only when there is no such profile.
    if (!settings::loadUserProfile(previous.storageUser, false))
        settings::set<CString>(keys::CurrentUser, previous.profile, settings::kCommonProfile);
    SetStorageUserName(previous.storageUser);
}

bool CUserLoginDialog::CheckLogin(const CString& user, const CString& secret) {
    m_strCheckError.Empty();
    if (settings::tools::HasUser(user)) {
        // CurrentUser is switched to the user so that ValidPassword checks this user's profile.
        // Only a valid password with userSelectable keeps that profile loaded; otherwise the
        // remembered value goes back.
        const CString remembered = settings::get<CString>(keys::CurrentUser, settings::kCommonProfile);
        settings::set<CString>(keys::CurrentUser, user, settings::kCommonProfile);
        const bool valid = settings::tools::ValidPassword();
        if (valid && userSelectable)
            settings::loadUserProfile(user, false);
        else
            settings::set<CString>(keys::CurrentUser, remembered, settings::kCommonProfile);
        return valid;
    }
    if (!StorageAccepts(user, secret)) return false;
    // A user the storage accepted who still has no local profile gets one holding this password;
    // if it cannot be saved, the log-on is refused with the reason.
    if (!settings::tools::HasUser(user) && !storePasswordInProfile(user, secret)) {
        m_strCheckError = profileErrorText();
        return false;
    }
    return true;
}

bool CUserLoginDialog::StorageAccepts(const CString& user, const CString& secret) {
    queueOperation(new CheckStorageCredentialsOperation(CreateTargetDevice(), user, secret));
    waitOperationsDone();
    // Read after waitOperationsDone, so the operation has stored its result. Any value other than
    // kCredentialsAccepted or kCredentialsUnreadable is a plain refusal.
    const int result = credentialsCheckResult.load();
    if (result == kCredentialsUnreadable) {
        // The run's error is the newest one the queue holds.
        for (CString error = popOperationError(); !error.IsEmpty(); error = popOperationError())
            m_strCheckError = error;
        if (m_strCheckError.IsEmpty()) m_strCheckError = CLangDictionary::Translate(u"ErrOpenStorage");
        return false;
    }
    return result == kCredentialsAccepted;
}

void CUserLoginDialog::OnCancel() {
    OnCancelOrClose();
}

void CUserLoginDialog::OnCancelOrClose() {
    // At start-up other threads already run: the process ends at once and
    // writes nothing.
    if (exitOnCancel) ExitProcess(0);
    EndDialog(IDCANCEL);
}

void CUserLoginDialog::OnCaptionButton(const CaptionButton& area, int x, int y) {
    // Only enabled caption buttons leave like Cancel; disabled ones go to the base class.
    if (area.disabled)
        CCustomSkinDialog::OnCaptionButton(area, x, y);
    else
        OnCancelOrClose();
}

BOOL CUserLoginDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_CLOSE:
            // Handled here without reaching the base class, so closing follows the same
            // exitOnCancel rule as Cancel.
            OnCancelOrClose();
            *result = 0;
            return TRUE;
        case WM_COMMAND:
            // Refreshes the hint and the confirmation row when a choice in the list is confirmed;
            // the message still reaches the base class.
            if (LOWORD(wParam) == IDC_USER && HIWORD(wParam) == CBN_SELENDOK) UpdateForUser();
            break;
        case WM_SHOWWINDOW:
            // Focus goes to the password entry each time the dialog is shown.
            if (wParam) m_Password.m_Edit.SetFocus();
            break;
        default:
            break;
    }
    return CCustomSkinDialog::OnWndMsg(message, wParam, lParam, result);
}

bool ShowUserLoginDialog(const CString& user, CString* password, bool deleteMode, bool windowsPasswordMode,
                         CString* windowsPassword) {
    // exitOnCancel stays false, so leaving without OK returns false here instead of ending the
    // process.
    CUserLoginDialog dialog(nullptr);
    dialog.userName = user;
    dialog.userSelectable = false;
    // In delete mode windowsPasswordMode is ignored, so no login password is ever asked for.
    if (deleteMode) {
        dialog.deleteMode = true;
        dialog.titleText = CLangDictionary::Translate(u"MsgDeleteUserConfirmation");
        dialog.okCaption = CLangDictionary::Translate(u"MsgDeleteButtonCaption");
    } else {
        dialog.windowsPasswordMode = windowsPasswordMode;
    }
    if (dialog.DoModal() != IDOK) return false;
    if (password) *password = dialog.password;
    if (windowsPassword) *windowsPassword = dialog.windowsPassword;
    return true;
}

}  // namespace dialogs
