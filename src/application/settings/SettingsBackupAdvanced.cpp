/*
 * Runs the advanced backup settings page: it registers the page layout, binds the controls, fills
 * them from the current user's profile, and writes each change back at once from OnCommand. Which
 * versioning types are offered depends on the incremental and differential mode support in the
 * common profile. TypeOfIndex and IndexOfType translate between list positions and stored types. A
 * password change goes through the password dialog and then either posts a re-encryption to the
 * main window or queues a ChangePasswordOperation and waits for it. The main window is reached
 * through IAdvancedPageMainWindow, which by default looks up the program's main dialog on each
 * call.
 */
#include "application/settings/SettingsBackupAdvanced.h"

#include "application/dialogs/PasswordDialog.h"
#include "application/mainwindow/MainDialog.h"
#include "application/program/BrimvelApp.h"
#include "application/program/PrivateMessages.h"
#include "application/settings/PageTemplate.h"
#include "application/settings/SettingsPageBackground.h"
#include "devices/DeviceFactory.h"
#include "operations/ChangePasswordOperation.h"
#include "operations/OperationQueue.h"
#include "prettyui/DlgItemBinder.h"
#include "prettyui/dialogs/MsgBox.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/ShellIcons.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

using Page = CSettingsBackupAdvanced;
namespace keys = settings::keys;

// The list holds the counts 1 to 10 at indexes 0 to 9, so count n sits at index n - 1. A stored
// maximum above 10 is appended as an eleventh item.
constexpr int kListedVersions = 10;
// The flags passed to ShowMessage for the prompt that asks whether to re-encrypt after a password
// change.
constexpr UINT kReencryptPromptFlags = 0x303;
// The cipher list's items and the names the profile stores for them.
constexpr const char16_t* kCipherItems[] = {u"AES256", u"3DES", u"FastAES256"};
// Index-aligned with kCipherItems: list item i is stored as name i. For example, "3DES" at index 1
// is written as "DES".
constexpr const char16_t* kCipherNames[] = {u"AES", u"DES", u"FastAES"};

// The layout for a page of 479 x 236: the general, encryption and
// versioning frames one under the other, the frames first so that the
// controls lie above them.
void registerTemplate() {
    using platform::gui::DialogItem;
    // The maximum may also be typed.
    constexpr DWORD editable = (kPageDropList & ~CBS_DROPDOWNLIST) | CBS_DROPDOWN;
    // The combo boxes' rectangles include their dropped lists, so the cipher list is 100 units
    // high although it shows one line. The reset-password button is created without WS_VISIBLE and
    // nothing on this page shows it.
    RegisterPageTemplate(
        Page::IDD, {479, 236},
        {DialogItem{Page::IDC_GENERAL_FRAME, WC_STATIC, {10, 4, 469, 64}, kPageStatic, 0, u""},
         DialogItem{Page::IDC_ENCRYPTION_FRAME, WC_STATIC, {10, 70, 469, 146}, kPageStatic, 0, u""},
         DialogItem{Page::IDC_VERSIONS_FRAME, WC_STATIC, {10, 152, 469, 230}, kPageStatic, 0, u""},
         DialogItem{Page::IDC_COMPRESS, WC_BUTTON, {24, 20, 300, 38}, kPageOwnerDrawn, 0, u""},
         DialogItem{Page::IDC_OVERLAYS, WC_BUTTON, {24, 40, 459, 58}, kPageOwnerDrawn, 0, u""},
         DialogItem{Page::IDC_SERVICE, WC_BUTTON, {310, 20, 459, 38}, kPageOwnerDrawn, 0, u""},
         DialogItem{Page::IDC_ENCRYPT, WC_BUTTON, {24, 88, 300, 106}, kPageOwnerDrawn, 0, u""},
         DialogItem{Page::IDC_CIPHER, WC_COMBOBOX, {309, 86, 459, 186}, kPageDropList, 0, u""},
         DialogItem{Page::IDC_CHANGE_PASSWORD, WC_BUTTON, {24, 114, 200, 138}, kPageButton, 0, u""},
         DialogItem{Page::IDC_REENCRYPT, WC_BUTTON, {208, 114, 351, 138}, kPageButton, 0, u""},
         DialogItem{Page::IDC_RESET_PASSWORD, WC_BUTTON, {359, 114, 459, 138}, kPageButton & ~WS_VISIBLE, 0, u""},
         DialogItem{Page::IDC_VERSION_TYPE, WC_COMBOBOX, {24, 170, 224, 250}, kPageDropList, 0, u""},
         DialogItem{Page::IDC_MAX_VERSIONS_LABEL, WC_STATIC, {24, 203, 300, 220}, kPageStatic, 0, u""},
         DialogItem{Page::IDC_MAX_VERSIONS, WC_COMBOBOX, {320, 200, 400, 330}, editable, 0, u""}});
}

// The profile name is built once, on the first call, and every helper below shares it.
const CString& me() {
    static const CString profile(settings::kCurrentUserProfile);
    return profile;
}

// Mode support is read from the common profile, not the user's. A value above 0 means the mode is
// listed in the version type list.
int modeSupport(const char16_t* key) {
    return settings::get<int>(key, settings::kCommonProfile);
}

// The versioning type stored for the current user, as a number comparable with the VERSION_CONTROL
// constants.
int storedType() {
    return settings::get<settings::e_version_control_type>(keys::VersionControlType, me());
}

CString translated(const char16_t* key) {
    return CLangDictionary::Translate(key);
}

// A negative index (nothing selected) yields an empty string, which LeadingNumber turns into 0.
CString itemText(const CComboBox& list, int index) {
    CString text;
    if (index >= 0) list.GetLBText(index, text);
    return text;
}

// Takes the text of the dictionary's control entry for `key`, whereas translated() uses the
// dictionary's plain translation.
void setFromEntry(CWnd& button, const char16_t* key) {
    LangMessage entry;
    CLangDictionary::Instance().FindControlInfo(key, entry);
    button.SetWindowText(entry.text);
}

// The program's main window, found afresh for each request.
class ProgramMainWindow : public IAdvancedPageMainWindow {
public:
    // Each call looks the main dialog up again. Without a main dialog the request is dropped,
    // IsTargetPresent gives false and OperationEvents gives null.
    void SetReencryptRequest(const CString& oldPassword, bool confirm) override {
        if (CMainDialog* window = GetMainDialog()) {
            window->m_reencryptOldPassword = oldPassword;
            window->m_reencryptConfirm = confirm;
        }
    }
    // Posted, not sent: the re-encryption starts after this handler returns, using the request
    // fields set just before.
    void PostReencryptStorage() override { PostToMainDialog(WM_REENCRYPT_STORAGE, 0, 0); }
    bool IsTargetPresent() override {
        const CMainDialog* window = GetMainDialog();
        return window && window->m_targetPresent;
    }
    IBackupHandlerEvents* OperationEvents() override { return GetMainDialog(); }
};

}  // namespace

// m_ownMainWindow is declared before m_mainWindow, so it is already built when the reference binds
// to it. With a caller-supplied window it stays null and the caller keeps ownership.
CSettingsBackupAdvanced::CSettingsBackupAdvanced(IAdvancedPageMainWindow* mainWindow)
    : CSettingsPage(IDD, nullptr),
      m_ownMainWindow(mainWindow ? nullptr : std::make_unique<ProgramMainWindow>()),
      m_mainWindow(mainWindow ? *mainWindow : *m_ownMainWindow) {
    registerTemplate();
}

CSettingsBackupAdvanced::~CSettingsBackupAdvanced() {
    // The controls go while the window that holds them is still there.
    DestroyWindow();
}

// Index 0 is the first listed mode: incremental when supported, otherwise differential, which is
// then first. Index 1 exists only when both are listed. For example, with incremental 1 and
// differential 1, index 0 gives INCREMENTAL and index 1 gives DIFFERENTIAL. With incremental 0 and
// differential 1, index 0 gives DIFFERENTIAL. Any other index gives -1.
int CSettingsBackupAdvanced::TypeOfIndex(int index, int incremental, int differential) {
    if (index == 0)
        return incremental > 0 ? settings::VERSION_CONTROL_INCREMENTAL : settings::VERSION_CONTROL_DIFFERENTIAL;
    if (index == 1)
        return differential > 0 ? settings::VERSION_CONTROL_DIFFERENTIAL : settings::VERSION_CONTROL_INCREMENTAL;
    return -1;
}

// The inverse of TypeOfIndex for the same support values. Differential is at index 1 when
// incremental is listed before it, and at index 0 otherwise. An unsupported type gives -1, which
// leaves the list without a selection.
int CSettingsBackupAdvanced::IndexOfType(int type, int incremental, int differential) {
    if (type == settings::VERSION_CONTROL_INCREMENTAL) return incremental > 0 ? 0 : -1;
    if (type == settings::VERSION_CONTROL_DIFFERENTIAL && differential > 0) return incremental > 0 ? 1 : 0;
    return -1;
}

// Reading stops at the first non-digit: "12 copies" gives 12, and "x5" gives 0. The sum is kept in
// a long long so the INT_MAX check comes before any int overflow; "99999999999" gives 0.
int CSettingsBackupAdvanced::LeadingNumber(const CString& text) {
    long long value = 0;
    for (const char16_t c : text.str()) {
        if (c < u'0' || c > u'9') break;
        value = value * 10 + (c - u'0');
        // A number beyond an int is no count of versions.
        if (value > INT_MAX) return 0;
    }
    return static_cast<int>(value);
}

// Order matters. LoadVersions runs while the version type list is still empty, so its selection
// fails. FillVersionTypes, reached through UpdateTexts, then selects by IndexOfType. SelectCipher
// needs the cipher items added first. m_bInitialized is set last, so notifications raised during
// setup reach only the base class.
BOOL CSettingsBackupAdvanced::OnInitDialog() {
    CDialog::OnInitDialog();
    PrettyUI::Helpers::CDlgItemBinder binder;
    binder.Add(IDC_CIPHER, &m_Cipher, CString());
    binder.Add(IDC_GENERAL_FRAME, &m_GeneralFrame, CString());
    binder.Add(IDC_COMPRESS, &m_Compress, CString());
    binder.Add(IDC_OVERLAYS, &m_Overlays, CString());
    binder.Add(IDC_SERVICE, &m_Service, CString());
    binder.Add(IDC_ENCRYPTION_FRAME, &m_EncryptionFrame, CString());
    binder.Add(IDC_ENCRYPT, &m_Encrypt, CString());
    binder.Add(IDC_CHANGE_PASSWORD, &m_ChangePassword, CString());
    binder.Add(IDC_REENCRYPT, &m_Reencrypt, CString());
    binder.Add(IDC_RESET_PASSWORD, &m_ResetPassword, CString());
    binder.Add(IDC_VERSIONS_FRAME, &m_VersionsFrame, CString());
    binder.Add(IDC_VERSION_TYPE, &m_VersionType, CString());
    binder.Add(IDC_MAX_VERSIONS, &m_MaxVersions, CString());
    binder.Add(IDC_MAX_VERSIONS_LABEL, &m_MaxVersionsLabel, CString());
    // A control that could not be bound stays a plain one; the page works on.
    binder.Bind(this);
    for (PrettyUI::CGroupBox* frame : {&m_GeneralFrame, &m_EncryptionFrame, &m_VersionsFrame})
        frame->SetTextColor(kTextColour);
    for (PrettyUI::CComboCtrl* list : {&m_VersionType, &m_MaxVersions, &m_Cipher}) list->SetTextColor(kTextColour);
    m_MaxVersionsLabel.SetTextColor(kTextColour);
    LoadVersions();
    m_Compress.checked = settings::get<bool>(keys::UseCompression, me());
    m_Encrypt.checked = settings::get<bool>(keys::UseEncryption, me());
    m_Overlays.checked = settings::get<bool>(keys::UseOverlayIcons, me());
    // The service check box is hidden at every start, yet it still receives text and stays among
    // the redrawn controls.
    m_Service.ShowWindow(SW_HIDE);
    for (const char16_t* item : kCipherItems) m_Cipher.AddString(item);
    SelectCipher();
    UpdateTexts();
    UpdateEncryptionControls();
    UpdateVersionControls();
    m_bInitialized = true;
    return TRUE;
}

// Re-reads compression, encryption, cipher and versioning. The overlay box is not re-read. The
// check boxes are invalidated because setting `checked` alone does not repaint them.
void CSettingsBackupAdvanced::LoadSettings(bool) {
    m_Encrypt.checked = settings::get<bool>(keys::UseEncryption, me());
    m_Encrypt.Invalidate(TRUE);
    m_Compress.checked = settings::get<bool>(keys::UseCompression, me());
    m_Compress.Invalidate(TRUE);
    SelectCipher();
    UpdateEncryptionControls();
    LoadVersions();
    // LoadVersions selects by the stored type first. FillVersionTypes then refills the list and
    // keeps that selection whenever it is valid.
    FillVersionTypes();
}

// An empty stored name selects the first cipher, an unknown name selects nothing (-1), and a
// matching name selects its item. For example, "FastAES" selects index 2.
void CSettingsBackupAdvanced::SelectCipher() {
    const CString stored = settings::get<CString>(keys::DefaultEncryptionType, me());
    int index = stored.IsEmpty() ? 0 : -1;
    for (int i = 0; i < static_cast<int>(std::size(kCipherNames)); ++i)
        if (stored == kCipherNames[i]) index = i;
    m_Cipher.SetCurSel(index);
}

// A count of 0 selects index -1, leaving the list without a selection. A count of 5 selects "5".
void CSettingsBackupAdvanced::LoadVersions() {
    const int count = settings::get<int>(keys::MaxStoredVersions, me());
    // Filled anew each time, so that reloading never adds a second extra
    // item for a maximum beyond the list.
    m_MaxVersions.ResetContent();
    for (int n = 1; n <= kListedVersions; ++n) m_MaxVersions.AddString(FormatString(u"%d", n));
    if (count > kListedVersions)
        m_MaxVersions.SetCurSel(m_MaxVersions.AddString(FormatString(u"%d", count)));
    else
        m_MaxVersions.SetCurSel(count - 1);
    // The stored type number is applied directly as a list index here.
    m_VersionType.SetCurSel(storedType());
}

// The current selection survives the refill as a plain index. Only when nothing is selected is the
// position computed from the stored type.
void CSettingsBackupAdvanced::FillVersionTypes() {
    const int incremental = modeSupport(keys::ConfigIncrementalMode);
    const int differential = modeSupport(keys::ConfigDiffMode);
    const int selected = m_VersionType.GetCurSel();
    m_VersionType.ResetContent();
    if (incremental > 0) m_VersionType.AddString(translated(u"MsgIncremental"));
    if (differential > 0) m_VersionType.AddString(translated(u"MsgDifferential"));
    m_VersionType.SetCurSel(selected >= 0 ? selected : IndexOfType(storedType(), incremental, differential));
}

// With no differential support, the whole versioning group is hidden when incremental support is 0
// or 1; other values leave it as it is. With differential support, the maximum count is shown only
// while the chosen type is differential, and only when incremental support is exactly 1.
void CSettingsBackupAdvanced::UpdateVersionControls() {
    const int differential = modeSupport(keys::ConfigDiffMode);
    const int incremental = modeSupport(keys::ConfigIncrementalMode);
    if (differential == 0) {
        if (incremental != 0 && incremental != 1) return;
        for (CWnd* control :
             std::initializer_list<CWnd*>{&m_VersionsFrame, &m_VersionType, &m_MaxVersions, &m_MaxVersionsLabel})
            control->ShowWindow(SW_HIDE);
        return;
    }
    if (incremental != 1) return;
    const int selected = m_VersionType.GetCurSel();
    // With no selection, the profile's type decides visibility.
    const int type = selected >= 0 ? TypeOfIndex(selected, incremental, differential) : storedType();
    const int show = type == settings::VERSION_CONTROL_DIFFERENTIAL ? SW_SHOW : SW_HIDE;
    m_MaxVersions.ShowWindow(show);
    m_MaxVersionsLabel.ShowWindow(show);
}

// Reads the stored encryption flag, not the check box, so callers must write the setting first.
// Re-encryption also needs a non-disc target that the main window reports as present.
void CSettingsBackupAdvanced::UpdateEncryptionControls() {
    const bool encrypt = settings::get<bool>(keys::UseEncryption, me());
    m_Cipher.EnableWindow(encrypt);
    m_ChangePassword.EnableWindow(encrypt);
    m_Reencrypt.EnableWindow(encrypt && GetTargetDeviceType() != DEVICE_CDDVD && m_mainWindow.IsTargetPresent());
}

// Ends by refilling the version type list, so its item texts follow the current language while the
// selected index is kept.
void CSettingsBackupAdvanced::UpdateTexts() {
    m_GeneralFrame.SetWindowText(translated(u"MsgGroupGeneral"));
    m_Compress.SetWindowText(translated(u"Compress"));
    m_Overlays.SetWindowText(translated(u"EnableOverlaysCheck"));
    m_Service.SetWindowText(translated(u"RunAsService"));
    m_EncryptionFrame.SetWindowText(translated(u"MsgGroupEncryption"));
    m_Encrypt.SetWindowText(translated(u"Encrypt"));
    setFromEntry(m_ChangePassword, u"ChangePasswordButton");
    setFromEntry(m_Reencrypt, u"ReencryptButton");
    setFromEntry(m_ResetPassword, u"ResetPasswordButton");
    m_VersionsFrame.SetWindowText(translated(u"MsgVersionControlType"));
    m_MaxVersionsLabel.SetWindowText(translated(u"MsgMaxStoredVersions"));
    FillVersionTypes();
}

// Writes the profile name, not the list text, and ignores a missing or out-of-range selection.
void CSettingsBackupAdvanced::StoreCipher() {
    const int index = m_Cipher.GetCurSel();
    if (index < 0 || index >= static_cast<int>(std::size(kCipherNames))) return;
    settings::set<CString>(keys::DefaultEncryptionType, kCipherNames[index], me());
}

// An index that maps to no type (-1) leaves the stored type unchanged, but visibility and the
// count selection are still refreshed.
void CSettingsBackupAdvanced::OnVersionTypeClosed() {
    const int type = TypeOfIndex(m_VersionType.GetCurSel(), modeSupport(keys::ConfigIncrementalMode),
                                 modeSupport(keys::ConfigDiffMode));
    if (type >= 0)
        settings::set<settings::e_version_control_type>(keys::VersionControlType,
                                                        static_cast<settings::e_version_control_type>(type), me());
    UpdateVersionControls();
    const int count = settings::get<int>(keys::MaxStoredVersions, me());
    // The count list is reselected from the profile: a count of 5 selects "5", and a count of 0 or
    // less selects the first item.
    m_MaxVersions.SetCurSel(count > 0 ? count - 1 : 0);
}

// Only a positive count is written, so "0", an empty text or one without leading digits keeps the
// stored maximum.
void CSettingsBackupAdvanced::OnMaxVersionsText(const CString& text) {
    const int count = LeadingNumber(text);
    if (count > 0) settings::set<int>(keys::MaxStoredVersions, count, me());
}

// Wraps the factory call so a derived page can supply another device.
std::shared_ptr<Device> CSettingsBackupAdvanced::TargetDevice() {
    return CreateTargetDevice();
}

bool CSettingsBackupAdvanced::AskNewPassword(const CString& current, CString& fresh) {
    CPasswordDialog dialog(nullptr);
    dialog.currentPassword = current;
    if (dialog.DoModal() != IDOK) return false;
    fresh = dialog.newPassword;
    return true;
}

// An empty old password with confirm set, followed by the post, which the main window handles
// after this returns.
void CSettingsBackupAdvanced::OnReencrypt() {
    m_mainWindow.SetReencryptRequest(CString(), true);
    m_mainWindow.PostReencryptStorage();
}

// The old password is read before the new one is stored, because the re-encryption request needs
// it. The rest runs only while the re-encrypt button is enabled, that is, with encryption on, a
// non-disc target, and the target present. A first-button answer to the prompt re-encrypts. Any
// other answer changes only the storage's password record, and if that fails, the new password is
// also written to the Password key directly.
void CSettingsBackupAdvanced::OnChangePassword() {
    const CString oldPassword = settings::get<CString>(keys::Password, me());
    CString password;
    if (!AskNewPassword(oldPassword, password)) return;
    m_mainWindow.SetReencryptRequest(oldPassword, false);
    settings::tools::StorePassword(password, me());
    if (!m_Reencrypt.IsWindowEnabled()) return;
    if (ShowMessage(u"MsgReencryptDataPrompt", CString(), kReencryptPromptFlags, true, nullptr) == MSG_RESULT_FIRST) {
        m_mainWindow.PostReencryptStorage();
        return;
    }
    if (!ChangeStoragePassword(password)) settings::set<CString>(keys::Password, password, me());
}

// release() hands the operation to queueOperation, and the page keeps no pointer to it.
// waitOperationsDone blocks until the queue is done, so passwordChanged is read after the
// operation has run.
bool CSettingsBackupAdvanced::ChangeStoragePassword(const CString& password) {
    auto operation = std::make_unique<ChangePasswordOperation>(TargetDevice(), GetStorageUserName(), password);
    operation->sink = m_mainWindow.OperationEvents();
    queueOperation(operation.release());
    waitOperationsDone();
    return passwordChanged.load();
}

// Every bound control except the three frames, which Paint draws itself.
std::vector<CWnd*> CSettingsBackupAdvanced::RedrawnControls() {
    return {&m_Compress,  &m_Overlays,      &m_Service,     &m_Encrypt,     &m_Cipher,          &m_ChangePassword,
            &m_Reencrypt, &m_ResetPassword, &m_VersionType, &m_MaxVersions, &m_MaxVersionsLabel};
}

// A versions frame that is hidden, or has no window yet, is passed as null, so nothing is drawn
// where UpdateVersionControls removed the group.
void CSettingsBackupAdvanced::Paint() {
    PrettyUI::CGroupBox* versions =
        m_VersionsFrame.GetSafeHwnd() && m_VersionsFrame.IsWindowVisible() ? &m_VersionsFrame : nullptr;
    PaintPageOnBackground(*this, GetParentBackground(), {&m_GeneralFrame, &m_EncryptionFrame, versions});
}

// On WM_CLOSE the application learns the overlay box's state; the message then goes on to the base
// page.
BOOL CSettingsBackupAdvanced::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_CLOSE)
        if (application::CBrimvelApp* app = application::GetApp()) app->SetUseOverlayIcons(m_Overlays.checked);
    return CSettingsPage::OnWndMsg(message, wParam, lParam, result);
}

BOOL CSettingsBackupAdvanced::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // Before initialization ends, filling and selecting the lists raise notifications that must
    // not write the profile.
    if (!m_bInitialized) return CDialog::OnCommand(wParam, lParam);
    if (id == IDC_CIPHER) {
        if (code == CBN_SELENDOK) StoreCipher();
        return TRUE;
    }
    if (id == IDC_VERSION_TYPE) {
        if (code == CBN_CLOSEUP) OnVersionTypeClosed();
        return TRUE;
    }
    // On close-up the chosen item's text is used, and the typed text only when nothing is
    // selected. Edits store the count on every keystroke, for example "1" and then "12".
    if (id == IDC_MAX_VERSIONS) {
        CString typed;
        m_MaxVersions.GetWindowText(typed);
        if (code == CBN_CLOSEUP) {
            const int index = m_MaxVersions.GetCurSel();
            OnMaxVersionsText(index >= 0 ? itemText(m_MaxVersions, index) : typed);
        } else if (code == CBN_EDITCHANGE) {
            OnMaxVersionsText(typed);
        }
        return TRUE;
    }
    // Combo box notifications are handled above; every other command that is not a click goes to
    // the base dialog.
    if (code != BN_CLICKED) return CDialog::OnCommand(wParam, lParam);
    switch (id) {
        case IDC_COMPRESS:
            settings::set<bool>(keys::UseCompression, m_Compress.checked, me());
            return TRUE;
        case IDC_ENCRYPT:
            settings::set<bool>(keys::UseEncryption, m_Encrypt.checked, me());
            // The list shows a cipher while the box is clear too: ticking
            // the box takes that one.
            if (m_Encrypt.checked) StoreCipher();
            UpdateEncryptionControls();
            return TRUE;
        case IDC_OVERLAYS:
            settings::set<bool>(keys::UseOverlayIcons, m_Overlays.checked, me());
            // The shell icons are refreshed right after the setting is written, not when the
            // dialog closes.
            refreshShellIcons();
            return TRUE;
        case IDC_CHANGE_PASSWORD:
            OnChangePassword();
            return TRUE;
        case IDC_REENCRYPT:
            OnReencrypt();
            return TRUE;
        default:
            return CDialog::OnCommand(wParam, lParam);
    }
}

}  // namespace dialogs
