/*
 * Builds settings pages as the gallery shows them, each filled from a scratch profile. Every host
 * owns its profile and its page, checks that the profile is ready, writes the values the page
 * should show, then creates itself as a popup and the page as its child. made reports whether all
 * of that got through, and only then is a window passed to the caller. Separate pages sit on
 * SettingsBody, which paints the dialog's body and gives the page its background; SettingsTabHost
 * instead hosts the whole settings dialog with one page chosen.
 */
#include "SettingsPages.h"

#include "DriveCombos.h"
#include "GalleryWindows.h"
#include "ScratchProfile.h"
#include "application/dialogs/PasswordDialog.h"
#include "application/settings/PathSettings.h"
#include "application/settings/SettingsBackupAdvanced.h"
#include "application/settings/SettingsBackupGeneral.h"
#include "application/settings/SettingsChooseUser.h"
#include "application/settings/SettingsDialog.h"
#include "application/settings/SettingsLanguageDlg.h"
#include "devices/DeviceFactory.h"
#include "prettyui/BitmapDC.h"
#include "prettyui/GradientBackground.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"

namespace {

namespace keys = settings::keys;

// 528 x 290 px popup at (40, 40), the size of the background bitmap.
const CRect kWindow(40, 40, 568, 330);
// The page's place, as the settings dialog gives it below its page list.
const CRect kPage(14, 41, 514, 283);

// One page alone on the settings dialog's body, drawn as the dialog draws
// it: its gradient and etched frame, a profile of the gallery's own, and a
// page over it. The profile outlives the page, which the subclass holds.
class SettingsBody : public BackgroundWnd {
public:
    SettingsBody() : BackgroundWnd(kWindow.Size()) {
        // Painted once into the background bitmap: the gradient, then two nested 3D rectangles,
        // dark over light and light over dark, giving an etched line.
        PrettyUI::BitmapDC dc(nullptr, m_spBackgroundImage->GetHandle());
        CDC* body = dc.GetDC();
        PrettyUI::Helpers::IGradientBackground::DrawDialogBackground(body, 0, 0, kWindow.Width(), kWindow.Height());
        CRect frame(5, 11, kWindow.Width() - 5, kWindow.Height() - 5);
        body->Draw3dRect(&frame, RGB(128, 128, 128), RGB(255, 255, 255));
        frame.DeflateRect(1, 1);
        body->Draw3dRect(&frame, RGB(255, 255, 255), RGB(128, 128, 128));
    }

    bool made() const { return made_; }

    // The page asks in its own client coordinates.
    bool CopyBackground(PrettyUI::CDIB* target, const CRect& rect) override {
        // Moves a rectangle from page client coordinates into the body's by the page's top-left
        // corner: (0, 0, 100, 20) on the page becomes (14, 41, 114, 61) on the body.
        CRect own = rect;
        own.OffsetRect(kPage.TopLeft());
        return CBackground::CopyBackground(target, own);
    }

protected:
    // Derived hosts check this before writing any setting.
    bool profileReady() const { return profile_.ready(); }
    void show(CDialog& page, UINT templateId, const char16_t* title) {
        // A failed page leaves made_ false; the popup may then exist, but no window reaches the
        // caller.
        CreateEx(0, nullptr, title, WS_POPUP, kWindow, nullptr, 0);
        if (!page.Create(templateId, this)) return;
        page.MoveWindow(&kPage);
        ShowWindow(SW_SHOWNA);
        page.ShowWindow(SW_SHOW);
        made_ = true;
    }

private:
    // A base member, so it is built before the derived hosts' page members and destroyed after
    // them.
    ScratchProfile profile_;
    bool made_ = false;
};

// The destination page with the given target.
class SettingsHost : public SettingsBody, public dialogs::IPathSettingsOwner {
public:
    // Runs after SettingsBody has set up the profile; with a failed profile nothing is created and
    // made stays false.
    explicit SettingsHost(settings::backup_target_type target) {
        if (!profileReady()) return;
        fillProfile(target);
        show(page_, dialogs::CPathSettings::IDD, u"Destination");
    }

    // The page's callbacks to its owner do nothing here.
    void ReloadGeneralPage() override {}
    void MarkUserListOutdated() override {}

private:
    // Fills drive, network share and FTP values alike, so only the target type differs between the
    // three destination pictures.
    static void fillProfile(settings::backup_target_type target) {
        const CString me = settings::kCurrentUserProfile;
        settings::set<settings::backup_target_type>(keys::BackupTargetType, target, me);
        settings::set<CString>(keys::DriveName, u"D", me);
        settings::set<bool>(keys::AutoBackup, true, me);
        settings::set<CString>(keys::UncBackupPath, u"\\\\nas\\Backups\\anna", me);
        settings::set<CString>(keys::UncUserName, u"anna", me);
        settings::set<CString>(keys::UncPassword, u"secret", me);
        settings::set<CString>(keys::FtpBackupPath, u"ftp://files.example.org/backup", me);
        settings::set<CString>(keys::FtpUserName, u"anna", me);
        settings::set<CString>(keys::FtpPassword, u"secret", me);
        settings::set<bool>(keys::UseFtpProxy, true, me);
        settings::set<CString>(keys::FirewallLogin, u"anna@proxy.example.org:8021", me);
        settings::set<CString>(keys::FirewallPassword, u"secret", me);
    }

    // The page gets this host as its IPathSettingsOwner.
    dialogs::CPathSettings page_{this};
};

// The advanced page with encryption on, a target that is there, and both
// versioning types offered, differential chosen.
class AdvancedHost : public SettingsBody, public dialogs::IAdvancedPageMainWindow {
public:
    AdvancedHost() {
        if (!profileReady()) return;
        fillProfile();
        show(page_, dialogs::CSettingsBackupAdvanced::IDD, u"Advanced");
    }

    void SetReencryptRequest(const CString&, bool) override {}
    void PostReencryptStorage() override {}
    // The target always counts as present, and no operation events are given.
    bool IsTargetPresent() override { return true; }
    IBackupHandlerEvents* OperationEvents() override { return nullptr; }

private:
    static void fillProfile() {
        const CString me = settings::kCurrentUserProfile;
        settings::set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_DRIVE, me);
        settings::set<CString>(keys::DriveName, u"D", me);
        settings::set<bool>(keys::UseCompression, true, me);
        settings::set<bool>(keys::UseOverlayIcons, true, me);
        settings::set<bool>(keys::UseEncryption, true, me);
        settings::set<CString>(keys::DefaultEncryptionType, u"AES", me);
        // These two go to the common profile; the rest go to the current user.
        settings::set<int>(keys::ConfigIncrementalMode, 1, settings::kCommonProfile);
        settings::set<int>(keys::ConfigDiffMode, 1, settings::kCommonProfile);
        settings::set<settings::e_version_control_type>(keys::VersionControlType,
                                                        settings::VERSION_CONTROL_DIFFERENTIAL, me);
        settings::set<int>(keys::MaxStoredVersions, 5, me);
    }

    dialogs::CSettingsBackupAdvanced page_{this};
};

// The general page with a weekly schedule and only the listed file types.
class GeneralHost : public SettingsBody, public dialogs::IGeneralPageServices {
public:
    GeneralHost() {
        if (!profileReady()) return;
        fillProfile();
        show(page_, dialogs::CSettingsBackupGeneral::IDD, u"General");
    }

    void UpdateRealtimeMonitors() override {}
    void UpdateBackupFilter() override {}
    void AskBackupAll() override {}

private:
    static void fillProfile() {
        const CString me = settings::kCurrentUserProfile;
        settings::set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_DRIVE, me);
        settings::set<CString>(keys::DriveName, u"D", me);
        settings::set<bool>(keys::ProcessOnlyNewFiles, true, me);
        settings::set<bool>(keys::VerifyAlways, false, me);
        settings::set<settings::filter_mode>(keys::BackupFilterMode, settings::FILTER_ONLY_LISTED, me);
        settings::set<settings::backupmode>(keys::BackupMode, settings::BACKUP_SCHEDULED, me);
        settings::set<int>(keys::ScheduleType, 1, me);
        settings::set<int>(keys::ScheduleTime, 37, me);
    }

    dialogs::CSettingsBackupGeneral page_{this};
};

// The language page with the profile's language and a day-first format.
class LanguageHost : public SettingsBody {
public:
    LanguageHost() {
        if (!profileReady()) return;
        settings::set<int>(keys::DateTimeFormat, 1, settings::kCurrentUserProfile);
        show(page_, dialogs::CSettingsLanguageDlg::IDD, u"Language");
        // LoadSettings runs only once the page window exists.
        if (made()) page_.LoadSettings();
    }

private:
    dialogs::CSettingsLanguageDlg page_;
};

// The user accounts page of a drive storage with three users, the second
// current, and its sizes measured (no scan runs in the gallery).
class UserAccountsHost : public SettingsBody {
public:
    UserAccountsHost() {
        if (!profileReady()) return;
        const CString me = settings::kCurrentUserProfile;
        settings::set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_DRIVE, me);
        // A drive name in a different form from the other hosts' D.
        settings::set<CString>(keys::DriveName, u"e:\\", me);
        SetStorageUserName(u"anna");
        // Set before Create, since the sizes are given by hand below rather than measured.
        page_.m_sizesKnown = true;
        show(page_, dialogs::CSettingsChooseUser::IDD, u"User accounts");
        if (!made()) return;
        // Sizes and the three users go in only once the page exists.
        page_.OnSizesMeasured(734003200, 16013942784);
        page_.FillUserList({{u"Default User", true}, {u"anna", true}, {u"judy", false}});
    }

private:
    dialogs::CSettingsChooseUser page_;
};

// The settings tab as the main window holds it, at the size it has there,
// with the page of list item `item` chosen. The profile holds what the
// separate pages above show.
// The client size of the main window's settings tab.
const CSize kTabSize(507, 289);

class SettingsTabHost : public CWnd {
public:

    // Same pattern as the hosts above, but the profile is checked through its own member, as this
    // class is a plain CWnd.
    explicit SettingsTabHost(int item) {
        if (!profile_.ready()) return;
        // Written before the dialog exists, including the page index item.
        fillProfile(item);
        CreateEx(0, nullptr, u"Settings", WS_POPUP, CRect(CPoint(40, 40), kTabSize), nullptr, 0);
        // The user accounts page measures nothing in the gallery.
        tab_.m_ChooseUserAccountSettings.m_sizesKnown = true;
        if (!tab_.Create(dialogs::CSettingsDialog::IDD, this)) return;
        // Moved to the full client size before ReloadPages and before the user list is filled.
        tab_.MoveWindow(0, 0, kTabSize.cx, kTabSize.cy);
        tab_.ReloadPages();
        tab_.m_ChooseUserAccountSettings.OnSizesMeasured(734003200, 16013942784);
        tab_.m_ChooseUserAccountSettings.FillUserList({{u"Default User", true}, {u"anna", true}, {u"judy", false}});
        ShowWindow(SW_SHOWNA);
        tab_.ShowWindow(SW_SHOW);
        made_ = true;
    }

    bool made() const { return made_; }

private:
    static void fillProfile(int item) {
        const CString me = settings::kCurrentUserProfile;
        settings::set<int>(keys::CurrentSettingsPage, item, me);
        settings::set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_DRIVE, me);
        settings::set<CString>(keys::DriveName, u"D", me);
        settings::set<bool>(keys::AutoBackup, true, me);
        settings::set<bool>(keys::ProcessOnlyNewFiles, true, me);
        settings::set<settings::filter_mode>(keys::BackupFilterMode, settings::FILTER_ONLY_LISTED, me);
        settings::set<settings::backupmode>(keys::BackupMode, settings::BACKUP_SCHEDULED, me);
        settings::set<int>(keys::ScheduleType, 1, me);
        settings::set<int>(keys::ScheduleTime, 37, me);
        settings::set<bool>(keys::UseCompression, true, me);
        settings::set<bool>(keys::UseEncryption, true, me);
        settings::set<CString>(keys::DefaultEncryptionType, u"AES", me);
        settings::set<int>(keys::ConfigIncrementalMode, 1, settings::kCommonProfile);
        settings::set<int>(keys::ConfigDiffMode, 1, settings::kCommonProfile);
        settings::set<int>(keys::MaxStoredVersions, 5, me);
        settings::set<int>(keys::DateTimeFormat, 1, me);
        SetStorageUserName(u"anna");
    }

    // Declared before tab_, so the dialog is destroyed while the profile still exists.
    ScratchProfile profile_;
    dialogs::CSettingsDialog tab_;
    bool made_ = false;
};

// item is the page list index: 0 destination, 1 user accounts, 2 general, 3 advanced, 4 language,
// as the public functions below pass it. Nothing is made when useGalleryDrives returns false.
std::vector<std::unique_ptr<CWnd>> settingsTab(int item) {
    std::vector<std::unique_ptr<CWnd>> windows;
    if (!useGalleryDrives()) return windows;
    auto host = std::make_unique<SettingsTabHost>(item);
    if (host->made()) windows.push_back(std::move(host));
    return windows;
}

// Builds Host with its default constructor; a host that did not get through leaves the vector
// empty and is destroyed here.
template <class Host>
std::vector<std::unique_ptr<CWnd>> hosted() {
    std::vector<std::unique_ptr<CWnd>> windows;
    if (!useGalleryDrives()) return windows;
    auto host = std::make_unique<Host>();
    if (host->made()) windows.push_back(std::move(host));
    return windows;
}

// Types into the dialog's entries, which show them masked.
class TypedPasswordDialog : public dialogs::CPasswordDialog {
public:
    // Works only after Create, which makes the three edits.
    void type(const CString& old, const CString& fresh, const CString& confirmation) {
        m_OldPassword.m_Edit.SetWindowText(old);
        m_NewPassword.m_Edit.SetWindowText(fresh);
        m_Confirm.m_Edit.SetWindowText(confirmation);
    }
};

// Same pattern as hosted, for the host that takes a target type.
std::vector<std::unique_ptr<CWnd>> pathSettings(settings::backup_target_type target) {
    std::vector<std::unique_ptr<CWnd>> windows;
    if (!useGalleryDrives()) return windows;
    auto host = std::make_unique<SettingsHost>(target);
    if (host->made()) windows.push_back(std::move(host));
    return windows;
}

}  // namespace

std::vector<std::unique_ptr<CWnd>> pathSettingsDrive() {
    return pathSettings(settings::TARGET_DRIVE);
}

std::vector<std::unique_ptr<CWnd>> pathSettingsShare() {
    return pathSettings(settings::TARGET_NETWORK_SHARE);
}

std::vector<std::unique_ptr<CWnd>> pathSettingsFtp() {
    return pathSettings(settings::TARGET_FTP);
}

std::vector<std::unique_ptr<CWnd>> advancedSettings() {
    return hosted<AdvancedHost>();
}

std::vector<std::unique_ptr<CWnd>> passwordChangeDialog() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto dialog = std::make_unique<TypedPasswordDialog>();
    // Set before Create; this dialog is made without a scratch profile or the gallery drives.
    dialog->currentPassword = u"secret";
    if (!dialog->Create(dialogs::CPasswordDialog::IDD)) return windows;
    dialog->ShowWindow(SW_SHOWNA);
    dialog->type(u"secret", u"new secret", u"new secret");
    windows.push_back(std::move(dialog));
    return windows;
}

std::vector<std::unique_ptr<CWnd>> generalSettings() {
    return hosted<GeneralHost>();
}

std::vector<std::unique_ptr<CWnd>> languageSettings() {
    return hosted<LanguageHost>();
}

std::vector<std::unique_ptr<CWnd>> userAccountsSettings() {
    return hosted<UserAccountsHost>();
}

std::vector<std::unique_ptr<CWnd>> settingsTabDestination() {
    return settingsTab(0);
}

std::vector<std::unique_ptr<CWnd>> settingsTabUserAccounts() {
    return settingsTab(1);
}

std::vector<std::unique_ptr<CWnd>> settingsTabGeneral() {
    return settingsTab(2);
}

std::vector<std::unique_ptr<CWnd>> settingsTabAdvanced() {
    return settingsTab(3);
}

std::vector<std::unique_ptr<CWnd>> settingsTabLanguage() {
    return settingsTab(4);
}
