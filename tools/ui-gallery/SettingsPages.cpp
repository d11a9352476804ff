#include "SettingsPages.h"

#include "DriveCombos.h"
#include "GalleryWindows.h"
#include "ScratchProfile.h"
#include "application/PathSettings.h"
#include "prettyui/BitmapDC.h"
#include "prettyui/GradientBackground.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"

namespace {

namespace keys = settings::keys;

const CRect kWindow(40, 40, 568, 330);
// The page's place, as the settings dialog gives it below its page list.
const CRect kPage(14, 41, 514, 283);

// The settings dialog's body as a stand-in until that dialog exists: its
// gradient and etched frame, a profile of the gallery's own with the given
// target, and the page over it. The profile outlives the page.
class SettingsHost : public BackgroundWnd, public dialogs::IPathSettingsOwner {
public:
    explicit SettingsHost(settings::backup_target_type target) : BackgroundWnd(kWindow.Size()) {
        {
            PrettyUI::BitmapDC dc(nullptr, m_spBackgroundImage->GetHandle());
            CDC* body = dc.GetDC();
            PrettyUI::Helpers::IGradientBackground::DrawDialogBackground(body, 0, 0, kWindow.Width(), kWindow.Height());
            CRect frame(5, 11, kWindow.Width() - 5, kWindow.Height() - 5);
            body->Draw3dRect(&frame, RGB(128, 128, 128), RGB(255, 255, 255));
            frame.DeflateRect(1, 1);
            body->Draw3dRect(&frame, RGB(255, 255, 255), RGB(128, 128, 128));
        }
        if (!profile_.ready()) return;
        fillProfile(target);
        CreateEx(0, nullptr, u"Destination", WS_POPUP, kWindow, nullptr, 0);
        if (!page_.Create(dialogs::CPathSettings::IDD, this)) return;
        page_.MoveWindow(&kPage);
        ShowWindow(SW_SHOWNA);
        page_.ShowWindow(SW_SHOW);
        made_ = true;
    }

    bool made() const { return made_; }

    // The page asks in its own client coordinates.
    bool CopyBackground(PrettyUI::CDIB* target, const CRect& rect) override {
        CRect own = rect;
        own.OffsetRect(kPage.TopLeft());
        return CBackground::CopyBackground(target, own);
    }
    void ReloadGeneralPage() override {}
    void MarkUserListOutdated() override {}

private:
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

    ScratchProfile profile_;
    dialogs::CPathSettings page_{this};
    bool made_ = false;
};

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
