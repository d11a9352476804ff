/*
 * Shows the backup wizard in several set-ups, plus its FTP proxy dialog and the storage chooser.
 * Page makers set per step decide what each step holds: FixturePage, a single line of text with
 * fixed titles, or the real source, target and options pages. The makers are set before Create and
 * cleared for every step right after it, whether or not it succeeded, so none outlives the wizard
 * built. GalleryWizard starts from a filled WizardData record and is moved forward with IDC_NEXT
 * commands. The storage chooser writes its settings into a scratch profile it holds as a member.
 */
#include "WizardFrame.h"

#include "DriveCombos.h"
#include "ScratchProfile.h"
#include "application/wizard/BrowseForStorage.h"
#include "application/wizard/WizardBase.h"
#include "application/wizard/WizardFTPProxySettingsDlg.h"
#include "application/wizard/WizardPageOptions.h"
#include "application/wizard/WizardPageSource.h"
#include "application/wizard/WizardPageTarget.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/ItemPath.h"

namespace {

constexpr UINT kFixturePage = 9601;

// A page with one line of text and fixture titles, as the wizard shows the
// titles of the real pages.
class FixturePage : public Wizard::CWizardPageBase {
public:
    FixturePage() : CWizardPageBase(kFixturePage) {}
    bool GetTitles(CString& big, CString& small) override {
        big = u"What to back up";
        small = u"Choose the files, folders and mail of this backup job";
        return true;
    }
    bool StoreData() override { return true; }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        // Static text takes its colours from OnCtlColorText, and the message counts as handled.
        // Any other message goes to the base page.
        if (message == WM_CTLCOLORSTATIC) {
            *result = OnCtlColorText(reinterpret_cast<HDC>(wParam));
            return TRUE;
        }
        return CWizardPageBase::OnWndMsg(message, wParam, lParam, result);
    }
};

// The wizard with a record of its own, shown on one of its steps.
class GalleryWizard : public Wizard::CWizardBase {
public:
    // The record replaces m_Data in the body, before any caller runs Create on the wizard.
    explicit GalleryWizard(const Wizard::WizardData& data) { m_Data = data; }
};

// An FTP target reached through a proxy, with a share filled in as well.
Wizard::WizardData ftpRecord() {
    Wizard::WizardData data;
    // Defaults come first, then only target fields change. toDrive false and toFtp true select
    // FTP, while the drive and share fields stay filled as well.
    data.SetDefaults();
    data.toDrive = false;
    data.toFtp = true;
    data.driveName = u"E";
    data.uncPath = u"\\\\nas\\Backups";
    data.uncUserName = u"anna";
    data.ftpPath = u"ftp://files.example.org/backup";
    data.ftpUserName = u"anna";
    data.ftpPassword = u"secret";
    data.useFtpProxy = true;
    data.proxyLogin = u"anna@proxy.example.org:8021";
    data.proxyPassword = u"secret";
    return data;
}

// The storage location chooser on a profile of the gallery's own with a
// share target; the profile outlives the chooser's page.
class GalleryStorageChooser : public dialogs::CBrowseForStorage {
public:
    // profile_ is a member, so it exists before this body runs. Settings are written only when it
    // is ready; otherwise ready() reports false and storageChooser shows nothing.
    GalleryStorageChooser() {
        if (!profile_.ready()) return;
        const CString me = settings::kCurrentUserProfile;
        settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_NETWORK_SHARE, me);
        settings::set<CString>(settings::keys::DriveName, u"E", me);
        settings::set<CString>(settings::keys::UncBackupPath, u"\\\\nas\\Backups\\anna", me);
        settings::set<CString>(settings::keys::UncUserName, u"anna", me);
    }
    bool ready() const { return profile_.ready(); }

private:
    ScratchProfile profile_;
};

void registerFixturePage() {
    // Registered again on each wizard build. Its one static line, id 100, runs across the top of
    // the page.
    platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
        kFixturePage,
        {440, 230},
        WS_CHILD | WS_VISIBLE,
        {platform::gui::DialogItem{100, WC_STATIC, {10, 10, 430, 30}, WS_VISIBLE, 0, u"A page of the wizard"}}});
}

}  // namespace

std::vector<std::unique_ptr<CWnd>> wizardFrame() {
    registerFixturePage();
    // Every step gets a FixturePage, so only the frame around them is the real wizard.
    for (int step = 0; step < Wizard::CWizardBase::kStepCount; ++step)
        Wizard::SetPageMaker(step, [] { return std::make_unique<FixturePage>(); });
    std::vector<std::unique_ptr<CWnd>> windows;
    auto wizard = std::make_unique<Wizard::CWizardBase>();
    const bool made = wizard->Create(Wizard::CWizardBase::IDD);
    for (int step = 0; step < Wizard::CWizardBase::kStepCount; ++step) Wizard::SetPageMaker(step, {});
    if (!made) return windows;
    wizard->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(wizard));
    return windows;
}

std::vector<std::unique_ptr<CWnd>> wizardTargetPage() {
    registerFixturePage();
    Wizard::SetPageMaker(0, [] { return std::make_unique<FixturePage>(); });
    // The target page's maker is left to RegisterTargetPage, with fixture pages set for steps 0
    // and 2.
    Wizard::RegisterTargetPage();
    Wizard::SetPageMaker(2, [] { return std::make_unique<FixturePage>(); });
    std::vector<std::unique_ptr<CWnd>> windows;
    auto wizard = std::make_unique<GalleryWizard>(ftpRecord());
    const bool made = wizard->Create(Wizard::CWizardBase::IDD);
    for (int step = 0; step < Wizard::CWizardBase::kStepCount; ++step) Wizard::SetPageMaker(step, {});
    if (!made) return windows;
    // One Next moves from the first step to the target page before the window is shown.
    wizard->SendMessage(WM_COMMAND, Wizard::CWizardBase::IDC_NEXT);
    wizard->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(wizard));
    return windows;
}

// A job with My Documents, checked Outlook mail and an unchecked mail store,
// encrypted and backed up every Friday at 19:30.
Wizard::WizardData jobRecord() {
    Wizard::WizardData data;
    data.SetDefaults();
    data.paths = {u"%USERPROFILE%"};
    // Named as the backup list names their rows, which is where the program
    // takes the names from.
    MailItemEntry outlook;
    outlook.kind = MailItemKind::Outlook;
    outlook.path = u"///O/|Inbox";
    // The display name is derived from the path through ItemPath, the same as for the mail store
    // below.
    outlook.name = ItemPath(outlook.path).getDisplayName();
    outlook.checked = 1;
    MailItemEntry mailStore;
    mailStore.kind = MailItemKind::MailStore;
    mailStore.path = u"///E/";
    mailStore.name = ItemPath(mailStore.path).getDisplayName();
    data.mailItems = {outlook, mailStore};
    data.filterMode = settings::FILTER_ONLY_LISTED;
    data.password = u"secret";
    data.backupMode = settings::BACKUP_SCHEDULED;
    data.scheduleType = 7;
    data.scheduleTime = 39;
    return data;
}

// The wizard over the three real pages, on step `step`.
std::vector<std::unique_ptr<CWnd>> wizardOnStep(int step) {
    Wizard::RegisterSourcePage();
    Wizard::RegisterTargetPage();
    Wizard::RegisterOptionsPage();
    std::vector<std::unique_ptr<CWnd>> windows;
    auto wizard = std::make_unique<GalleryWizard>(jobRecord());
    const bool made = wizard->Create(Wizard::CWizardBase::IDD);
    for (int each = 0; each < Wizard::CWizardBase::kStepCount; ++each) Wizard::SetPageMaker(each, {});
    if (!made) return windows;
    // Sends step Next commands in a row: 0 stays on the source page, 1 reaches the target page and
    // 2 the options page.
    for (int next = 0; next < step; ++next) wizard->SendMessage(WM_COMMAND, Wizard::CWizardBase::IDC_NEXT);
    wizard->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(wizard));
    return windows;
}

std::vector<std::unique_ptr<CWnd>> wizardSourceStep() {
    return wizardOnStep(0);
}

std::vector<std::unique_ptr<CWnd>> wizardTargetStep() {
    return wizardOnStep(1);
}

std::vector<std::unique_ptr<CWnd>> wizardOptionsStep() {
    return wizardOnStep(2);
}

std::vector<std::unique_ptr<CWnd>> ftpProxyDialog() {
    // The dialog gets a pointer to this record. Being static, it stays valid after the function
    // returns, for as long as the dialog lives.
    static Wizard::WizardData data = ftpRecord();
    std::vector<std::unique_ptr<CWnd>> windows;
    auto dialog = std::make_unique<Wizard::CWizardFTPProxySettingsDlg>(&data, nullptr);
    if (!dialog->Create(Wizard::CWizardFTPProxySettingsDlg::IDD)) return windows;
    dialog->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(dialog));
    return windows;
}

std::vector<std::unique_ptr<CWnd>> storageChooser() {
    std::vector<std::unique_ptr<CWnd>> windows;
    // Nothing is built when useGalleryDrives fails.
    if (!useGalleryDrives()) return windows;
    auto chooser = std::make_unique<GalleryStorageChooser>();
    // Create is tried only on a ready profile. On either failure the chooser and its profile are
    // destroyed on return.
    if (!chooser->ready() || !chooser->Create(dialogs::CBrowseForStorage::IDD)) return windows;
    chooser->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(chooser));
    return windows;
}
