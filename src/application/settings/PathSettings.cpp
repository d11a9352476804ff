/*
 * Implements the destination page, which keeps no state of its own beyond its controls: the
 * template is registered on construction, and OnInitDialog binds the skinned controls, styles
 * them, loads the profile and fits them to the target type. Handlers read and write the current
 * user's profile directly, and several decide by the stored target type rather than by the radios.
 * OnCommand routes edit focus loss, drive list close-up and button clicks; focus loss and close-up
 * act only while m_bInitialized is set. After a target change, OnTargetChanged may switch a
 * realtime backup to manual for a CD/DVD target, posts a state refresh to the main window and
 * tells the owner.
 */
#include "application/settings/PathSettings.h"

#include "application/dialogs/FtpTestDialog.h"
#include "application/mainwindow/MainDialog.h"
#include "application/pickers/BrowseForFolderDlg.h"
#include "application/program/PrivateMessages.h"
#include "application/settings/PageTemplate.h"
#include "application/settings/SettingsPageBackground.h"
#include "application/wizard/TargetPageTools.h"
#include "devices/DeviceFactory.h"
#include "devices/ftp/FtpSettings.h"
#include "prettyui/DisabledLook.h"
#include "prettyui/DlgItemBinder.h"
#include "prettyui/dialogs/MsgBox.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "shared/Assertion.h"
#include "shared/EasyException.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

using Page = CPathSettings;
namespace keys = settings::keys;

// One entry per letter, A to Z, in the drive list.
constexpr int kDriveCount = 26;
// A frame's caption is the radio over it and this much more.
constexpr int kCaptionGap = 10;
// The FTP radio sits on the same top edge, this far right of the share radio.
constexpr int kRadioSpacing = 16;

// The layout for a page of 479 x 236: the drive frame above the frame of the
// share and FTP targets, whose lower part holds the proxy fields; each
// frame's radio on its top edge. The frames come first, so the controls lie
// above them.
void registerTemplate() {
    using platform::gui::DialogItem;
    // Entries are 20 pixels high, the height PageLabel's offset of 3 and bottom of top + 20 are
    // made for.
    const auto edit = [](UINT id, int left, int top, int right) {
        return DialogItem{id, AFX_WND_CLASS, {left, top, right, top + 20}, kPageEntry, 0, u""};
    };
    // The target frame starts at the FTP height; UpdateControls shrinks it to kShareFrameHeight
    // for a share, and FitCaptions later moves and resizes the three radios.
    RegisterPageTemplate(
        Page::IDD, {479, 236},
        {DialogItem{Page::IDC_DRIVE_FRAME, WC_STATIC, {10, 6, 469, 66}, kPageStatic, 0, u""},
         DialogItem{Page::IDC_TARGET_FRAME, WC_STATIC, {10, 76, 469, 76 + Page::kFtpFrameHeight}, kPageStatic, 0, u""},
         DialogItem{Page::IDC_TO_DRIVE, WC_BUTTON, {22, 6, 222, 22}, kPageOwnerDrawn, 0, u""},
         DialogItem{Page::IDC_TO_SHARE, WC_BUTTON, {22, 76, 222, 92}, kPageOwnerDrawn, 0, u""},
         DialogItem{Page::IDC_TO_FTP, WC_BUTTON, {240, 76, 440, 92}, kPageOwnerDrawn, 0, u""},
         PageLabel(Page::IDC_DRIVE_LABEL, 24, 30, 120),
         DialogItem{Page::IDC_DRIVE, WC_COMBOBOX, {124, 30, 240, 150}, kPageDropList, 0, u""},
         DialogItem{Page::IDC_AUTO_BACKUP, WC_BUTTON, {256, 31, 459, 49}, kPageOwnerDrawn, 0, u""},
         PageLabel(Page::IDC_PATH_LABEL, 24, 98, 144),
         edit(Page::IDC_PATH, 148, 98, 330),
         DialogItem{Page::IDC_BROWSE_OR_TEST, WC_BUTTON, {336, 96, 452, 120}, kPageButton, 0, u""},
         PageLabel(Page::IDC_USER_LABEL, 24, 126, 144),
         edit(Page::IDC_USER, 148, 126, 248),
         PageLabel(Page::IDC_PASSWORD_LABEL, 256, 126, 366),
         edit(Page::IDC_PASSWORD, 370, 126, 459),
         DialogItem{Page::IDC_USE_PROXY, WC_BUTTON, {24, 168, 300, 186}, kPageOwnerDrawn, 0, u"Use FTP proxy"},
         PageLabel(Page::IDC_PROXY_LOGIN_LABEL, 24, 192, 140, u"Login ( user@host ):"),
         edit(Page::IDC_PROXY_LOGIN, 144, 192, 248),
         PageLabel(Page::IDC_PROXY_PASSWORD_LABEL, 256, 192, 346, u"Password:"),
         edit(Page::IDC_PROXY_PASSWORD, 350, 192, 459)});
}

// Every setting of the page is the current user's.
const CString& me() {
    // Built on the first call; every read and write on the page goes through this one profile key.
    static const CString profile(settings::kCurrentUserProfile);
    return profile;
}

// Read from the profile on each call, so decisions made with it follow the stored target even
// where the radios might say otherwise.
settings::backup_target_type targetType() {
    return settings::get<settings::backup_target_type>(keys::BackupTargetType, me());
}

CString textOf(const PrettyUI::CPrettyEdit& edit) {
    CString text;
    edit.m_Edit.GetWindowText(text);
    return text;
}

CString translated(const char16_t* key) {
    return CLangDictionary::Translate(key);
}

}  // namespace

// The template must exist before the dialog is created from IDD; repeat registrations by later
// page objects are ignored.
CPathSettings::CPathSettings(IPathSettingsOwner* owner) : CSettingsPage(IDD, nullptr), m_pOwner(owner) {
    registerTemplate();
}

CPathSettings::~CPathSettings() {
    // The controls go while the window that holds them is still there.
    DestroyWindow();
}

// Controls are bound before anything touches them, texts are set before UpdateControls sizes the
// button and labels, and m_bInitialized is set last so focus and close-up notifications raised
// during setup write nothing to the profile.
BOOL CPathSettings::OnInitDialog() {
    CDialog::OnInitDialog();
    m_Password.m_bPassword = true;
    m_ProxyPassword.m_bPassword = true;
    if (!BindControls()) {
        // A page without its controls would write settings through controls
        // that are not there: the report says so and the process ends.
        CheckAssertion(0, "[ CPathSettings::OnInitDialog ] <error> can't subclass controls", __LINE__);
        ExitProcess(static_cast<UINT>(-1));
    }
    SetUpControls();
    LoadSettings(false);
    UpdateTexts();
    UpdateControls();
    m_AutoBackup.ShowWindow(SW_SHOW);
    m_bInitialized = true;
    // The page is made hidden: the focus stays where its owner has it.
    return FALSE;
}

// The same twenty ids the template creates; a false result from Bind ends the process in
// OnInitDialog.
bool CPathSettings::BindControls() {
    PrettyUI::Helpers::CDlgItemBinder binder;
    binder.Add(IDC_TO_DRIVE, &m_ToDrive, CString());
    binder.Add(IDC_TO_SHARE, &m_ToShare, CString());
    binder.Add(IDC_TO_FTP, &m_ToFtp, CString());
    binder.Add(IDC_DRIVE_FRAME, &m_DriveFrame, CString());
    binder.Add(IDC_TARGET_FRAME, &m_TargetFrame, CString());
    binder.Add(IDC_DRIVE_LABEL, &m_DriveLabel, CString());
    binder.Add(IDC_DRIVE, &m_DriveList, CString());
    binder.Add(IDC_PATH_LABEL, &m_PathLabel, CString());
    binder.Add(IDC_PATH, &m_Path, CString());
    binder.Add(IDC_USER_LABEL, &m_UserLabel, CString());
    binder.Add(IDC_USER, &m_User, CString());
    binder.Add(IDC_PASSWORD_LABEL, &m_PasswordLabel, CString());
    binder.Add(IDC_PASSWORD, &m_Password, CString());
    binder.Add(IDC_BROWSE_OR_TEST, &m_BrowseOrTest, CString());
    binder.Add(IDC_AUTO_BACKUP, &m_AutoBackup, CString());
    binder.Add(IDC_USE_PROXY, &m_UseProxy, CString());
    binder.Add(IDC_PROXY_LOGIN_LABEL, &m_ProxyLoginLabel, CString());
    binder.Add(IDC_PROXY_LOGIN, &m_ProxyLogin, CString());
    binder.Add(IDC_PROXY_PASSWORD_LABEL, &m_ProxyPasswordLabel, CString());
    binder.Add(IDC_PROXY_PASSWORD, &m_ProxyPassword, CString());
    return binder.Bind(this);
}

void CPathSettings::SetUpControls() {
    // The five entries share the dictionary's medium font, so a change of font comes with the
    // dictionary.
    for (PrettyUI::CPrettyEdit* edit : {&m_Path, &m_User, &m_Password, &m_ProxyLogin, &m_ProxyPassword}) {
        edit->SetTextColor(kTextColour);
        edit->m_Edit.SetFont(CLangDictionary::Instance().GetMediumFont());
    }
    m_DriveFrame.SetTextColor(kTextColour);
    m_TargetFrame.SetTextColor(kTextColour);
    m_DriveList.SetTextColor(kTextColour);
    for (PrettyUI::Controls::CTransparentStatic* label :
         {&m_DriveLabel, &m_PathLabel, &m_UserLabel, &m_PasswordLabel, &m_ProxyLoginLabel, &m_ProxyPasswordLabel})
        label->SetTextColor(kTextColour);
    FitCaptions();
    // Letter 2 gives u'A' + 2, the string "C"; the list's order is alphabetical by construction.
    for (int letter = 0; letter < kDriveCount; ++letter) m_DriveList.AddString(CString(char16_t(u'A' + letter)));
    m_DriveList.FitWidthBeside(m_AutoBackup);
}

// The drive and share radios sit 12 pixels in from the drive frame's left edge, the FTP radio
// kRadioSpacing right of the share radio; each is widened or narrowed to its text, so this runs
// again whenever the texts change.
void CPathSettings::FitCaptions() {
    const auto fit = [this](PrettyUI::CPrettyRadioButton& radio, int left) {
        CRect box;
        radio.GetWindowRect(&box);
        ScreenToClient(&box);
        radio.MoveWindow(left, box.top, RadioWidthForText(radio), box.Height());
        // Read again after the move, so the box returned is the radio's actual place and size, not
        // the requested one.
        radio.GetWindowRect(&box);
        ScreenToClient(&box);
        return box;
    };
    // The gap in the frame's top edge spans all the radios that title it,
    // so that no piece of the edge shows between two of them.
    const auto caption = [](PrettyUI::CGroupBox& frame, const CRect& first, const CRect& last) {
        // With the share radio spanning 22 to 120 and the FTP radio 136 to 230, the gap is 230 -
        // 22 + 10 = 218 pixels; for the drive frame first and last are the same radio.
        frame.m_nEmptyCaptionWidth = last.right - first.left + kCaptionGap;
        frame.m_nEmptyCaptionHeight = first.Height();
        frame.Invalidate(TRUE);
    };
    CRect drive;
    m_DriveFrame.GetWindowRect(&drive);
    ScreenToClient(&drive);
    const CRect toDrive = fit(m_ToDrive, drive.left + 12);
    const CRect share = fit(m_ToShare, drive.left + 12);
    const CRect ftp = fit(m_ToFtp, share.right + kRadioSpacing);
    caption(m_DriveFrame, toDrive, toDrive);
    caption(m_TargetFrame, share, ftp);
}

// A stored type that is none of the three checks no radio, since 0 matches no radio id. The path,
// user and password entries are filled only for a share or FTP target; for a drive they are
// blanked by UpdateControls.
void CPathSettings::LoadSettings(bool updateControls) {
    m_AutoBackup.checked = settings::get<bool>(keys::AutoBackup, me());
    m_AutoBackup.Invalidate(TRUE);
    const settings::backup_target_type type = targetType();
    ShowTargetChecks(type == settings::TARGET_DRIVE
                         ? IDC_TO_DRIVE
                         : (type == settings::TARGET_NETWORK_SHARE ? IDC_TO_SHARE
                                                                   : (type == settings::TARGET_FTP ? IDC_TO_FTP : 0)));
    // The stored letter is selected whatever the target, so the list already shows it if the user
    // switches to a drive.
    m_DriveList.SelectItemByText(settings::get<CString>(keys::DriveName, me()));
    if (type == settings::TARGET_NETWORK_SHARE) ShowShareFields();
    if (type == settings::TARGET_FTP) ShowFtpFields();
    // The proxy fields are loaded for every target; UpdateControls hides them unless the target is
    // FTP.
    m_ProxyLogin.m_Edit.SetWindowText(settings::get<CString>(keys::FirewallLogin, me()));
    m_ProxyPassword.m_Edit.SetWindowText(settings::get<CString>(keys::FirewallPassword, me()));
    m_UseProxy.checked = settings::get<bool>(keys::UseFtpProxy, me());
    m_UseProxy.Invalidate(TRUE);
    if (updateControls) UpdateControls();
}

void CPathSettings::ShowTargetChecks(UINT checked) {
    // Exactly one radio ends up checked, or none when `checked` matches no radio id.
    m_ToDrive.SetCheck(checked == IDC_TO_DRIVE ? 1 : 0);
    m_ToShare.SetCheck(checked == IDC_TO_SHARE ? 1 : 0);
    m_ToFtp.SetCheck(checked == IDC_TO_FTP ? 1 : 0);
}

void CPathSettings::ShowShareFields() {
    // Share and FTP keep separate stored path, user and password; the same three entries show
    // whichever target is chosen.
    m_Path.m_Edit.SetWindowText(settings::get<CString>(keys::UncBackupPath, me()));
    m_User.m_Edit.SetWindowText(settings::get<CString>(keys::UncUserName, me()));
    m_Password.m_Edit.SetWindowText(settings::get<CString>(keys::UncPassword, me()));
}

void CPathSettings::ShowFtpFields() {
    m_Path.m_Edit.SetWindowText(settings::get<CString>(keys::FtpBackupPath, me()));
    m_User.m_Edit.SetWindowText(settings::get<CString>(keys::FtpUserName, me()));
    m_Password.m_Edit.SetWindowText(settings::get<CString>(keys::FtpPassword, me()));
}

void CPathSettings::UpdateTexts() {
    // The radio texts are set before FitCaptions, which sizes the radios to them.
    m_AutoBackup.SetWindowText(translated(u"CheckBoxAutoBackup"));
    m_ToDrive.SetWindowText(translated(u"ToDrive"));
    m_ToShare.SetWindowText(translated(u"ToUnc"));
    m_ToFtp.SetWindowText(translated(u"ToFtp"));
    FitCaptions();
    // The drives' labels change with the language.
    m_DriveList.FitWidthBeside(m_AutoBackup);
    // The share wording is set first and then overwritten for an FTP target; the proxy labels are
    // translated only for FTP and otherwise keep their template text.
    m_DriveLabel.SetWindowText(translated(u"DriveName"));
    m_PathLabel.SetWindowText(translated(u"UncPath"));
    m_UserLabel.SetWindowText(translated(u"NetworkUser"));
    m_PasswordLabel.SetWindowText(translated(u"NetworkPassword"));
    const settings::backup_target_type type = targetType();
    // Anything but a share, a drive included, gets the test button text; for a drive the button is
    // hidden anyway.
    SetButtonFromEntry(type == settings::TARGET_NETWORK_SHARE ? u"BrowseBtn" : u"TestConnectionBtn");
    if (type == settings::TARGET_FTP) {
        m_PathLabel.SetWindowText(translated(u"FtpPath"));
        m_UserLabel.SetWindowText(translated(u"FtpUser"));
        m_PasswordLabel.SetWindowText(translated(u"FtpPassword"));
        m_ProxyLoginLabel.SetWindowText(translated(u"FtpProxyLogin"));
        m_ProxyPasswordLabel.SetWindowText(translated(u"FtpProxyPassw"));
    } else if (type == settings::TARGET_NETWORK_SHARE) {
        m_PathLabel.SetWindowText(translated(u"UncPath"));
        m_UserLabel.SetWindowText(translated(u"NetworkUser"));
        m_PasswordLabel.SetWindowText(translated(u"NetworkPassword"));
    }
}

// Only the size is taken from the entry, with SWP_NOMOVE, so the button keeps its place; with
// noSize set it also keeps its size.
void CPathSettings::SetButtonFromEntry(const CString& key) {
    LangMessage entry;
    CLangDictionary::Instance().FindControlInfo(key, entry);
    m_BrowseOrTest.SetWindowText(entry.text);
    if (!entry.noSize)
        m_BrowseOrTest.SetWindowPos(nullptr, 0, 0, entry.cx, entry.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CPathSettings::UpdateControls() {
    const settings::backup_target_type type = targetType();
    const bool drive = type == settings::TARGET_DRIVE;
    const bool ftp = type == settings::TARGET_FTP;
    const bool share = type == settings::TARGET_NETWORK_SHARE;
    if (drive) {
        // Only the screen is cleared: the profile keeps the share and FTP values, which reappear
        // when that target is chosen again.
        for (PrettyUI::CPrettyEdit* edit : {&m_Path, &m_User, &m_Password}) edit->m_Edit.SetWindowText(u"");
        m_BrowseOrTest.ShowWindow(SW_HIDE);
    } else {
        SetButtonFromEntry(share ? u"BrowseBtn" : u"TestConnectionBtn");
        m_BrowseOrTest.ShowWindow(SW_SHOW);
    }
    // Realtime backups run whenever something changes, so a drive's own
    // trigger means nothing then.
    m_AutoBackup.EnableWindow(drive &&
                              settings::get<settings::backupmode>(keys::BackupMode, me()) != settings::BACKUP_REALTIME);
    // The drive list is usable only for a drive target, and the network entries and button only
    // for the others.
    m_DriveList.EnableWindow(drive);
    m_Path.EnableWindow(!drive);
    m_BrowseOrTest.EnableWindow(!drive);
    m_User.EnableWindow(!drive);
    m_Password.EnableWindow(!drive);
    PrettyUI::MatchLabel(m_DriveLabel, m_DriveList);
    PrettyUI::MatchLabel(m_PathLabel, m_Path);
    PrettyUI::MatchLabel(m_UserLabel, m_User);
    PrettyUI::MatchLabel(m_PasswordLabel, m_Password);
    // The proxy check box, labels and entries show for FTP only.
    const int proxyShow = ftp ? SW_SHOW : SW_HIDE;
    for (CWnd* proxy : std::initializer_list<CWnd*>{&m_UseProxy, &m_ProxyLoginLabel, &m_ProxyPasswordLabel,
                                                    &m_ProxyLogin, &m_ProxyPassword})
        proxy->ShowWindow(proxyShow);
    // For FTP the frame is 147 pixels tall and encloses the proxy fields at 168 to 212; for a
    // share it is 90 and ends above them. A drive target leaves the frame's height as it was.
    if (!drive) {
        CRect frame;
        m_TargetFrame.GetWindowRect(&frame);
        ScreenToClient(&frame);
        m_TargetFrame.MoveWindow(frame.left, frame.top, frame.Width(), ftp ? kFtpFrameHeight : kShareFrameHeight);
        SetButtonFromEntry(ftp ? u"TestConnectionBtn" : u"BrowseBtn");
    }
    // Follows the stored proxy flag, even while the proxy controls are hidden.
    EnableProxyFields(settings::get<bool>(keys::UseFtpProxy, me()));
    RedrawNow();
}

void CPathSettings::EnableProxyFields(bool enable) {
    m_ProxyLogin.EnableWindow(enable);
    m_ProxyPassword.EnableWindow(enable);
    PrettyUI::MatchLabel(m_ProxyLoginLabel, m_ProxyLogin);
    PrettyUI::MatchLabel(m_ProxyPasswordLabel, m_ProxyPassword);
}

// The same twenty controls that BindControls binds.
std::vector<CWnd*> CPathSettings::RedrawnControls() {
    return {&m_ToDrive,
            &m_ToShare,
            &m_ToFtp,
            &m_DriveFrame,
            &m_TargetFrame,
            &m_DriveLabel,
            &m_DriveList,
            &m_PathLabel,
            &m_Path,
            &m_UserLabel,
            &m_User,
            &m_PasswordLabel,
            &m_Password,
            &m_BrowseOrTest,
            &m_AutoBackup,
            &m_UseProxy,
            &m_ProxyLoginLabel,
            &m_ProxyLogin,
            &m_ProxyPasswordLabel,
            &m_ProxyPassword};
}

// A click on the radio already checked changes nothing; otherwise the profile is written before
// UpdateControls, which reads the type back from it.
void CPathSettings::OnToDrive() {
    if (m_ToDrive.GetCheck()) return;
    ShowTargetChecks(IDC_TO_DRIVE);
    settings::set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_DRIVE, me());
    UpdateControls();
    OnTargetChanged();
}

// Unlike the drive and FTP radios, UpdateControls runs here even when the share radio was already
// checked; the labels and stored fields change only on a real switch.
void CPathSettings::OnToShare() {
    if (!m_ToShare.GetCheck()) {
        ShowTargetChecks(IDC_TO_SHARE);
        settings::set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_NETWORK_SHARE, me());
        m_PathLabel.SetWindowText(translated(u"UncPath"));
        m_UserLabel.SetWindowText(translated(u"NetworkUser"));
        m_PasswordLabel.SetWindowText(translated(u"NetworkPassword"));
        ShowShareFields();
        OnTargetChanged();
    }
    UpdateControls();
}

// The FTP wording and stored values are in place before UpdateControls shows the proxy controls
// and resizes the frame.
void CPathSettings::OnToFtp() {
    if (m_ToFtp.GetCheck()) return;
    ShowTargetChecks(IDC_TO_FTP);
    settings::set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_FTP, me());
    m_PathLabel.SetWindowText(translated(u"FtpPath"));
    m_UserLabel.SetWindowText(translated(u"FtpUser"));
    m_PasswordLabel.SetWindowText(translated(u"FtpPassword"));
    ShowFtpFields();
    UpdateControls();
    OnTargetChanged();
}

// Runs on every close-up, even when the same letter stays selected, so OnTargetChanged and its
// checks run each time.
void CPathSettings::OnDriveClosed() {
    const int index = m_DriveList.GetCurSel();
    // A list without a selection names no drive: the stored one stays.
    if (index >= 0) {
        CString letter;
        m_DriveList.GetLBText(index, letter);
        settings::set<CString>(keys::DriveName, letter, me());
    }
    RedrawNow();
    OnTargetChanged();
}

// User and password go by the checked radios, the path by the stored type; with a drive target a
// left path entry stores nothing but still runs OnTargetChanged.
void CPathSettings::OnEditLeft(UINT id) {
    const bool share = m_ToShare.GetCheck() != 0;
    const bool ftp = m_ToFtp.GetCheck() != 0;
    switch (id) {
        case IDC_PATH: {
            const CString typed = textOf(m_Path);
            const settings::backup_target_type type = targetType();
            if (type == settings::TARGET_FTP) {
                // The typed FTP address is stored as FtpAddressOf makes it, and the entry shows
                // that form only when it differs from what was typed.
                const CString address = FtpAddressOf(typed);
                if (address != typed) m_Path.m_Edit.SetWindowText(address);
                settings::set<CString>(keys::FtpBackupPath, address, me());
            } else if (type == settings::TARGET_NETWORK_SHARE) {
                settings::set<CString>(keys::UncBackupPath, typed, me());
            }
            break;
        }
        case IDC_USER:
            if (share) settings::set<CString>(keys::UncUserName, textOf(m_User), me());
            if (ftp) settings::set<CString>(keys::FtpUserName, textOf(m_User), me());
            break;
        case IDC_PASSWORD:
            if (share) settings::set<CString>(keys::UncPassword, textOf(m_Password), me());
            if (ftp) settings::set<CString>(keys::FtpPassword, textOf(m_Password), me());
            break;
        case IDC_PROXY_LOGIN:
        case IDC_PROXY_PASSWORD:
            // Proxy values are stored only while the proxy box is checked; otherwise nothing is
            // written and OnTargetChanged is skipped.
            if (!m_UseProxy.checked) return;
            if (id == IDC_PROXY_LOGIN)
                settings::set<CString>(keys::FirewallLogin, textOf(m_ProxyLogin), me());
            else
                settings::set<CString>(keys::FirewallPassword, textOf(m_ProxyPassword), me());
            break;
        // Focus loss from any other control stores nothing and changes no target.
        default:
            return;
    }
    OnTargetChanged();
}

// For FTP the entries' settings are gathered and tested; a CEasyException thrown while gathering
// or testing is shown as an error box. Otherwise a folder picker starts from the path entry's
// text.
void CPathSettings::OnBrowseOrTest() {
    if (m_ToFtp.GetCheck()) {
        try {
            const FTPConnectionSettings ftp = FtpSettings();
            CFtpTestDialog dialog(this);
            dialog.RunTest(ftp);
        } catch (const CEasyException& e) {
            ShowMessage(e.GetText(true), CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, this);
        }
        return;
    }
    const CString chosen = BrowseForFolder(this, translated(u"MsgBrowseForOutput"), textOf(m_Path));
    // An empty result, such as a cancelled picker, leaves the entry and the profile as they were.
    if (chosen.IsEmpty()) return;
    m_Path.m_Edit.SetWindowText(chosen);
    settings::set<CString>(keys::UncBackupPath, chosen, me());
    OnTargetChanged();
}

// In realtime mode a CD/DVD target gets a warning and the mode becomes manual; the owner then
// reloads its general page so that page shows the new mode. The refresh and the owner's user list
// update follow every target change.
void CPathSettings::OnTargetChanged() {
    if (settings::get<settings::backupmode>(keys::BackupMode, me()) == settings::BACKUP_REALTIME &&
        GetTargetDeviceType() == DEVICE_CDDVD) {
        ShowMessage(u"MsgCDDVDBoNotSupportRealtime", CString(), MSG_BUTTONS_OK | MSG_ICON_WARNING, true, nullptr);
        settings::set<settings::backupmode>(keys::BackupMode, settings::BACKUP_MANUAL, me());
        if (m_pOwner) m_pOwner->ReloadGeneralPage();
    }
    PostRefreshState();
    if (m_pOwner) m_pOwner->MarkUserListOutdated();
}

void CPathSettings::PostRefreshState() {
    // Posted rather than sent, so the main window rereads the state after this handler returns.
    PostToMainDialog(WM_REFRESH_STATE, 0, 0);
}

void CPathSettings::Paint() {
    // The two frames are handed over apart from the other controls for painting on the parent's
    // background.
    PaintPageOnBackground(*this, GetParentBackground(), {&m_DriveFrame, &m_TargetFrame});
}

LRESULT CPathSettings::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Only the drive list's drop-down is intercepted, and the message still goes on to CDialog
    // afterwards.
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_DRIVE && HIWORD(wParam) == CBN_DROPDOWN)
        ColourDriveList(m_DriveList);
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CPathSettings::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_SHOWWINDOW:
            *result = Default();
            // The profile is reread on every show after initialisation, so changes made elsewhere,
            // such as a mode switched to manual, appear; hiding does nothing more, and the message
            // is not passed to CSettingsPage.
            if (wParam && m_bInitialized) {
                LoadSettings(false);
                UpdateControls();
            }
            return TRUE;
        case WM_DESTROY:
            // A field that loses the focus as the page goes stores nothing.
            m_bInitialized = false;
            // Handed to CDialog directly, not through CSettingsPage.
            return CDialog::OnWndMsg(message, wParam, lParam, result);
        default:
            return CSettingsPage::OnWndMsg(message, wParam, lParam, result);
    }
}

BOOL CPathSettings::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // Focus loss from any control is consumed here, and before initialisation or after WM_DESTROY
    // it writes nothing.
    if (code == EN_KILLFOCUS) {
        if (m_bInitialized) OnEditLeft(id);
        return TRUE;
    }
    // Every drive list notification is consumed; only the close-up acts, and only once the page is
    // initialised.
    if (id == IDC_DRIVE) {
        if (code == CBN_CLOSEUP && m_bInitialized) OnDriveClosed();
        return TRUE;
    }
    // Only clicks are routed below; other notifications go to CDialog.
    if (code != BN_CLICKED) return CDialog::OnCommand(wParam, lParam);
    switch (id) {
        case IDC_TO_DRIVE:
            OnToDrive();
            return TRUE;
        case IDC_TO_SHARE:
            OnToShare();
            return TRUE;
        case IDC_TO_FTP:
            OnToFtp();
            return TRUE;
        case IDC_BROWSE_OR_TEST:
            OnBrowseOrTest();
            return TRUE;
        case IDC_AUTO_BACKUP:
            // The box's `checked` is read at the click and written to the profile at once.
            settings::set<bool>(keys::AutoBackup, m_AutoBackup.checked, me());
            return TRUE;
        case IDC_USE_PROXY:
            settings::set<bool>(keys::UseFtpProxy, m_UseProxy.checked, me());
            // The proxy entries are enabled as the box is now, without waiting for UpdateControls.
            EnableProxyFields(m_UseProxy.checked);
            return TRUE;
        default:
            return CDialog::OnCommand(wParam, lParam);
    }
}

}  // namespace dialogs
