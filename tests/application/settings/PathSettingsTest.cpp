// The settings dialog's destination page in a test parent: what it reads
// from the profile for each target and again when shown, the three radios,
// what each field stores when the focus leaves it, the FTP address's scheme,
// the automatic-backup box, the guard against realtime backup onto a CD/DVD
// drive, the drive colours, the browse and test button, the texts, and how
// it paints from and hands on its parent's background.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "application/ModalRun.h"
#include "application/SettingsPageHost.h"
#include "application/dialogs/FtpTestDialog.h"
#include "application/pickers/BrowseForFolderDlg.h"
#include "application/settings/PathSettings.h"
#include "application/wizard/TargetPageTools.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/shell/IconProvider.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/ui/CTreeCtrl.h"
#include "platform_gui/ui/Window.h"
#include "prettyui/ToolkitMessages.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsFixture.h"
#include "support/ManualTimerClock.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestIconProvider.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using apptest::TestSettingsParent;
using dialogs::CPathSettings;
namespace keys = settings::keys;

// Every setting in this file is read and written for the current user's profile.
const CString kMe = settings::kCurrentUserProfile;

// Short forms of settings get and set against kMe. The backup mode is passed as a plain int, so
// cases can list modes by number.
CString setting(const char16_t* key) {
    return settings::get<CString>(key, kMe);
}
void store(const char16_t* key, const CString& value) {
    settings::set<CString>(key, value, kMe);
}
void storeTarget(settings::backup_target_type type) {
    settings::set<settings::backup_target_type>(keys::BackupTargetType, type, kMe);
}
void storeMode(int mode) {
    settings::set<settings::backupmode>(keys::BackupMode, static_cast<settings::backupmode>(mode), kMe);
}
int storedMode() {
    return settings::get<settings::backupmode>(keys::BackupMode, kMe);
}

// Makes the page's protected controls reachable from the tests, and counts PostRefreshState calls
// instead of posting them, so a test can see how many refreshes the page asked for.
class PathProbe : public CPathSettings {
public:
    explicit PathProbe(dialogs::IPathSettingsOwner* owner) : CPathSettings(owner) {}
    using CPathSettings::m_AutoBackup;
    using CPathSettings::m_BrowseOrTest;
    using CPathSettings::m_DriveList;
    using CPathSettings::m_Password;
    using CPathSettings::m_PasswordLabel;
    using CPathSettings::m_Path;
    using CPathSettings::m_PathLabel;
    using CPathSettings::m_ProxyLogin;
    using CPathSettings::m_ProxyLoginLabel;
    using CPathSettings::m_ProxyPassword;
    using CPathSettings::m_ProxyPasswordLabel;
    using CPathSettings::m_TargetFrame;
    using CPathSettings::m_ToDrive;
    using CPathSettings::m_ToFtp;
    using CPathSettings::m_ToShare;
    using CPathSettings::m_UseProxy;
    using CPathSettings::m_User;
    using CPathSettings::m_UserLabel;

    // Sends the page the BN_CLICKED notification for this id without touching the button itself.
    void click(UINT id) { SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED)); }
    // A click on a skinned check box, which turns it before the page hears.
    static void press(PrettyUI::CPrettyCheckBox& box) {
        // Both button messages go to a point inside the box, in the order a real click produces
        // them.
        box.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        box.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    }
    CString selectedDrive() {
        CString text;
        const int index = m_DriveList.GetCurSel();
        // GetCurSel is negative when nothing is selected, and then the text stays empty.
        if (index >= 0) m_DriveList.GetLBText(index, text);
        return text;
    }
    // The radio checked: 'd', 's', 'f', or '-' for none, '?' for several.
    char checked() const {
        // The sum of the three checks separates the cases: 0 gives '-', 2 or 3 give '?', and only
        // when exactly one radio is on is it named.
        const int sum = m_ToDrive.GetCheck() + m_ToShare.GetCheck() + m_ToFtp.GetCheck();
        if (sum != 1) return sum ? '?' : '-';
        return m_ToDrive.GetCheck() ? 'd' : (m_ToShare.GetCheck() ? 's' : 'f');
    }
    // Chooses the letter at `index` in the drop list, as the user does.
    void chooseDrive(int index) {
        // Opening the drop-down and pressing Enter commits the choice as a user's pick does, so
        // the page gets the change notification that SetCurSel alone does not send.
        m_DriveList.SetCurSel(index);
        m_DriveList.ShowDropDown(TRUE);
        m_DriveList.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    }

    // Starts at 0 for each page, because open() builds a new probe every time.
    int refreshPosts = 0;

protected:
    void PostRefreshState() override { ++refreshPosts; }
};

CString textOf(const CWnd& window) {
    CString text;
    window.GetWindowText(text);
    return text;
}
CString textOf(const PrettyUI::CPrettyEdit& edit) {
    // A skinned edit keeps its text in the inner m_Edit, not in the outer window.
    return textOf(edit.m_Edit);
}

// Types `text` into the edit and moves the focus on, as leaving it does.
void enter(PrettyUI::CPrettyEdit& edit, const CString& text, CWnd& next) {
    // The edit gains the focus and then loses it, which is when the page stores a field.
    edit.m_Edit.SetFocus();
    edit.m_Edit.SetWindowText(text);
    next.SetFocus();
}

class PathSettingsTest : public SettingsFixture {
protected:
    // Installed in the constructor, so the fonts are in place before SetUp and before any page is
    // created.
    PathSettingsTest() { platform::gui::installDictionaryFonts(); }

    // Adds a user named anna, sends message boxes to the scripted service, then writes the
    // starting profile.
    void SetUp() override {
        SettingsFixture::SetUp();
        addUser(u"anna");
        platform::setMessageBoxService(&boxes);
        storeProfile();
    }
    // The profile every case starts from.
    void storeProfile() {
        // Each target gets distinct values, so a test can tell which keys a field was loaded from
        // or stored into; E is the drive selected at the start.
        storeMode(0);
        settings::set<bool>(keys::UseFtpProxy, false, kMe);
        store(keys::DriveName, u"E");
        settings::set<bool>(keys::AutoBackup, true, kMe);
        store(keys::UncBackupPath, u"\\\\nas\\Share");
        store(keys::UncUserName, u"nasuser");
        store(keys::UncPassword, u"naspw");
        store(keys::FtpBackupPath, u"ftp://host/data");
        store(keys::FtpUserName, u"ftpuser");
        store(keys::FtpPassword, u"ftppw");
        store(keys::FirewallLogin, u"fw@proxy:8021");
        store(keys::FirewallPassword, u"fwpw");
    }
    void TearDown() override {
        // The page goes before the parent it was created in, and the services set in SetUp are
        // cleared only after both windows are gone.
        page.reset();
        parent.reset();
        platform::setMessageBoxService(nullptr);
        CLangDictionary::SetFontRealiser(nullptr);
        SettingsFixture::TearDown();
    }

    // The page over the profile as it is now, shown in its parent.
    PathProbe& open(settings::backup_target_type type) {
        // The target is stored before the page is created, so the page starts out showing it. The
        // old page is destroyed before the old parent is replaced.
        storeTarget(type);
        page.reset();
        parent = std::make_unique<TestSettingsParent>(CSize(540, 300));
        page = std::make_unique<PathProbe>(parent.get());
        EXPECT_TRUE(page->Create(CPathSettings::IDD, parent.get()));
        parent->Hold(*page);
        page->ShowWindow(SW_SHOW);
        return *page;
    }
    // Hides and shows the page again, as leaving and coming back to it does.
    void reshow() {
        page->ShowWindow(SW_HIDE);
        page->ShowWindow(SW_SHOW);
    }

    // The drive table is a file named drives in the test tree, built from driveLine's lines.
    void writeDrives(const std::string& table) { tree.write("drives", table); }
    // A drive whose volume is mounted at `folder`, or, when not `there`, is not.
    std::string driveLine(const char* letter, const char* folder, const char* kind = "fixed", bool there = true) {
        // Fields are separated by tabs: letter, mount folder, kind, two empty fields, then fixed
        // values. Writing .keep creates the folder; with `there` false the folder is not made.
        if (there) tree.write(std::string(folder) + "/.keep");
        return std::string(letter) + "\t" + (tree / folder).string() + "\t" + kind + "\t\t\t100\t50\n";
    }
    std::string colours() {
        std::string shown;
        // One character for each letter from A to Z: 'w' for the present-drive colour, 'g' for the
        // absent one, '?' for any other. Letters past the end of m_ItemColors count as present.
        for (int i = 0; i < 26; ++i) {
            const COLORREF colour = static_cast<size_t>(i) < page->m_DriveList.m_ItemColors.size()
                                        ? page->m_DriveList.m_ItemColors[i]
                                        : dialogs::kPresentDrive;
            shown += colour == dialogs::kPresentDrive ? 'w' : (colour == dialogs::kAbsentDrive ? 'g' : '?');
        }
        return shown;
    }

    // The boxes go to the scripted service, which notes them.
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::TestToolkitHost host;
    testsupport::ManualTimerClock clock;
    testsupport::ScriptedMessageBoxService boxes;
    std::unique_ptr<TestSettingsParent> parent;
    std::unique_ptr<PathProbe> page;
};

TEST_F(PathSettingsTest, ShowsEachTargetFromItsOwnKeysAndReadsThemAgainWhenShown) {
    const struct {
        const char* name;
        settings::backup_target_type type;
        char radio;
        const char16_t *path, *user, *password;
    } cases[] = {{"drive", settings::TARGET_DRIVE, 'd', u"", u"", u""},
                 {"share", settings::TARGET_NETWORK_SHARE, 's', u"\\\\nas\\Share", u"nasuser", u"naspw"},
                 {"ftp", settings::TARGET_FTP, 'f', u"ftp://host/data", u"ftpuser", u"ftppw"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The profile is written again for each case, because the previous case changed it below.
        storeProfile();
        PathProbe& p = open(c.type);
        EXPECT_EQ(p.checked(), c.radio);
        // One entry for each letter from A to Z.
        EXPECT_EQ(p.m_DriveList.GetCount(), 26);
        EXPECT_EQ(p.selectedDrive(), u"E");
        EXPECT_TRUE(p.m_AutoBackup.checked);
        EXPECT_EQ(textOf(p.m_Path), c.path);
        EXPECT_EQ(textOf(p.m_User), c.user);
        EXPECT_EQ(textOf(p.m_Password), c.password);
        EXPECT_EQ(textOf(p.m_ProxyLogin), u"fw@proxy:8021");
        EXPECT_EQ(textOf(p.m_ProxyPassword), u"fwpw");
        EXPECT_FALSE(p.m_UseProxy.checked);
        // Only the two password fields mask their text.
        EXPECT_TRUE(p.m_Password.m_bPassword && p.m_ProxyPassword.m_bPassword);
        EXPECT_FALSE(p.m_User.m_bPassword || p.m_ProxyLogin.m_bPassword);

        // Changed elsewhere (the wizard, another user) while the page was away.
        store(keys::DriveName, u"G");
        settings::set<bool>(keys::AutoBackup, false, kMe);
        settings::set<bool>(keys::UseFtpProxy, true, kMe);
        store(keys::UncBackupPath, u"\\\\nas\\Other");
        store(keys::FtpBackupPath, u"ftp://other/");
        store(keys::FirewallLogin, u"me@fw");
        // The page reads every stored value again when it is shown. The path follows the target,
        // so the drive case still shows an empty path.
        reshow();
        EXPECT_EQ(p.selectedDrive(), u"G");
        EXPECT_FALSE(p.m_AutoBackup.checked);
        EXPECT_TRUE(p.m_UseProxy.checked);
        EXPECT_EQ(textOf(p.m_ProxyLogin), u"me@fw");
        const CString path = c.radio == 's' ? u"\\\\nas\\Other" : (c.radio == 'f' ? u"ftp://other/" : u"");
        EXPECT_EQ(textOf(p.m_Path), path);
        // Loading a drive target leaves the three fields as they are.
        p.m_Path.m_Edit.SetWindowText(u"kept");
        p.LoadSettings(false);
        // For share and FTP, the stored path replaces the typed "kept".
        EXPECT_EQ(textOf(p.m_Path), c.radio == 'd' ? u"kept" : path);
    }
}

TEST_F(PathSettingsTest, AStoredDriveNameThatIsNotALetterKeepsTheSelection) {
    PathProbe& p = open(settings::TARGET_DRIVE);
    // None of these is a single capital letter from A to Z (lower case, a colon, a digit, a
    // non-ASCII letter, two letters), so the selection stays on E; Z is taken at once.
    for (const char16_t* name : {u"CD", u"e", u"E:", u"1", u"\u00C4"}) {
        store(keys::DriveName, name);
        p.LoadSettings(true);
        EXPECT_EQ(p.selectedDrive(), u"E") << CString(name);
    }
    store(keys::DriveName, u"Z");
    p.LoadSettings(false);
    EXPECT_EQ(p.selectedDrive(), u"Z");
}

TEST_F(PathSettingsTest, TheRadiosChooseTheTargetAndLoadItsFields) {
    const struct {
        const char* name;
        settings::backup_target_type from;
        UINT radio;
        settings::backup_target_type stored;
        bool changed;
        const char16_t *pathLabel, *path, *user;
    } cases[] = {
        {"drive to share", settings::TARGET_DRIVE, CPathSettings::IDC_TO_SHARE, settings::TARGET_NETWORK_SHARE, true,
         u"UncPath", u"\\\\nas\\Share", u"nasuser"},
        {"drive to ftp", settings::TARGET_DRIVE, CPathSettings::IDC_TO_FTP, settings::TARGET_FTP, true, u"FtpPath",
         u"ftp://host/data", u"ftpuser"},
        {"ftp to share", settings::TARGET_FTP, CPathSettings::IDC_TO_SHARE, settings::TARGET_NETWORK_SHARE, true,
         u"UncPath", u"\\\\nas\\Share", u"nasuser"},
        {"share to ftp", settings::TARGET_NETWORK_SHARE, CPathSettings::IDC_TO_FTP, settings::TARGET_FTP, true,
         u"FtpPath", u"ftp://host/data", u"ftpuser"},
        {"share to drive", settings::TARGET_NETWORK_SHARE, CPathSettings::IDC_TO_DRIVE, settings::TARGET_DRIVE, true,
         u"UncPath", u"", u""},
        {"drive again", settings::TARGET_DRIVE, CPathSettings::IDC_TO_DRIVE, settings::TARGET_DRIVE, false, u"UncPath",
         u"", u""},
        {"share again", settings::TARGET_NETWORK_SHARE, CPathSettings::IDC_TO_SHARE, settings::TARGET_NETWORK_SHARE,
         false, u"UncPath", u"\\\\nas\\Share", u"nasuser"},
        {"ftp again", settings::TARGET_FTP, CPathSettings::IDC_TO_FTP, settings::TARGET_FTP, false, u"FtpPath",
         u"ftp://host/data", u"ftpuser"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeProfile();
        PathProbe& p = open(c.from);
        p.click(c.radio);
        EXPECT_EQ(settings::get<settings::backup_target_type>(keys::BackupTargetType, kMe), c.stored);
        // Indexes "dsf" by the stored target, so TARGET_DRIVE, TARGET_NETWORK_SHARE and TARGET_FTP
        // must be 0, 1 and 2 in that order.
        EXPECT_EQ(p.checked(), "dsf"[c.stored]);
        // The drive target has no path label of its own; the cases expect the share's UncPath text
        // while the drive is chosen.
        EXPECT_EQ(textOf(p.m_PathLabel), CLangDictionary::Translate(c.pathLabel));
        EXPECT_EQ(textOf(p.m_Path), c.path);
        EXPECT_EQ(textOf(p.m_User), c.user);
        // A real change posts one refresh and asks the parent to mark the user list; clicking the
        // radio that is already on does neither.
        EXPECT_EQ(p.refreshPosts, c.changed ? 1 : 0);
        EXPECT_EQ(parent->calls, c.changed ? std::vector<std::string>{"mark user list"} : std::vector<std::string>{});
    }
}

// The share radio already on still fits the controls to the target; the
// drive and FTP radios then do nothing at all.
TEST_F(PathSettingsTest, TheShareRadioAlreadyOnUpdatesOnlyTheControls) {
    const struct {
        settings::backup_target_type type;
        UINT radio;
        bool updated;
    } cases[] = {{settings::TARGET_NETWORK_SHARE, CPathSettings::IDC_TO_SHARE, true},
                 {settings::TARGET_DRIVE, CPathSettings::IDC_TO_DRIVE, false},
                 {settings::TARGET_FTP, CPathSettings::IDC_TO_FTP, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radio);
        storeProfile();
        PathProbe& p = open(c.type);
        // The profile stores the proxy as off, so the login starts disabled.
        EXPECT_FALSE(p.m_ProxyLogin.IsWindowEnabled());
        // The flag is turned on without the page knowing; only a control update, and no reload of
        // the fields, can enable the login afterwards.
        settings::set<bool>(keys::UseFtpProxy, true, kMe);
        p.m_User.m_Edit.SetWindowText(u"typed");
        p.click(c.radio);
        EXPECT_EQ(p.m_ProxyLogin.IsWindowEnabled() != FALSE, c.updated);
        EXPECT_EQ(textOf(p.m_User), u"typed") << "the fields are not read again";
        EXPECT_EQ(p.refreshPosts, 0);
        EXPECT_TRUE(parent->calls.empty());
    }
}

TEST_F(PathSettingsTest, EachTargetShowsAndSizesItsControls) {
    const struct {
        const char* name;
        settings::backup_target_type type;
        const char16_t* button;
        int frameHeight;
    } cases[] = {{"share", settings::TARGET_NETWORK_SHARE, u"BrowseBtn", CPathSettings::kShareFrameHeight},
                 {"ftp", settings::TARGET_FTP, u"TestConnectionBtn", CPathSettings::kFtpFrameHeight},
                 {"drive", settings::TARGET_DRIVE, nullptr, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeProfile();
        PathProbe& p = open(c.type);
        // The drive target enables only the drop list. Share and FTP enable the path, user,
        // password and the one button instead, and the proxy controls are visible only for FTP.
        const bool drive = c.type == settings::TARGET_DRIVE;
        const bool ftp = c.type == settings::TARGET_FTP;
        EXPECT_EQ(p.m_DriveList.IsWindowEnabled() != FALSE, drive);
        for (CWnd* w : std::initializer_list<CWnd*>{&p.m_Path, &p.m_Path.m_Edit, &p.m_User, &p.m_Password,
                                                    &p.m_BrowseOrTest})
            EXPECT_EQ(w->IsWindowEnabled() != FALSE, !drive) << w->GetDlgCtrlID();
        EXPECT_EQ(p.m_BrowseOrTest.IsWindowVisible() != FALSE, !drive);
        for (CWnd* w : std::initializer_list<CWnd*>{&p.m_UseProxy, &p.m_ProxyLoginLabel, &p.m_ProxyPasswordLabel,
                                                    &p.m_ProxyLogin, &p.m_ProxyPassword})
            EXPECT_EQ(w->IsWindowVisible() != FALSE, ftp) << w->GetDlgCtrlID();
        if (!drive) {
            LangMessage entry;
            CLangDictionary::Instance().FindControlInfo(c.button, entry);
            ASSERT_FALSE(entry.noSize);
            CRect button;
            p.m_BrowseOrTest.GetWindowRect(&button);
            // The button takes its text and its size from the dictionary entry, BrowseBtn for the
            // share and TestConnectionBtn for FTP.
            EXPECT_EQ(textOf(p.m_BrowseOrTest), entry.text);
            EXPECT_EQ(button.Size(), CSize(entry.cx, entry.cy));
            CRect frame;
            p.m_TargetFrame.GetWindowRect(&frame);
            // Each non-drive target sets the frame to its own constant height.
            EXPECT_EQ(frame.Height(), c.frameHeight);
        }
        // The proxy fields follow the stored choice, the box and its click.
        EXPECT_FALSE(p.m_ProxyLogin.IsWindowEnabled());
        // This runs for every target, even where the proxy controls are hidden. UpdateControls
        // between the two presses must keep the fields enabled, so their state comes from the
        // stored flag.
        PathProbe::press(p.m_UseProxy);
        EXPECT_TRUE(settings::get<bool>(keys::UseFtpProxy, kMe));
        EXPECT_TRUE(p.m_ProxyLogin.IsWindowEnabled() && p.m_ProxyPassword.IsWindowEnabled());
        p.UpdateControls();
        EXPECT_TRUE(p.m_ProxyLogin.IsWindowEnabled());
        PathProbe::press(p.m_UseProxy);
        EXPECT_FALSE(settings::get<bool>(keys::UseFtpProxy, kMe));
        EXPECT_FALSE(p.m_ProxyLogin.IsWindowEnabled() || p.m_ProxyPassword.IsWindowEnabled());
    }
}

// Each label greys with the control it names: for every target, with the
// proxy box on and off, and after a change of target on the open page.
TEST_F(PathSettingsTest, EachLabelTakesTheStateOfTheControlItNames) {
    const auto expectLabelsMatch = [](PathProbe& p) {
        const std::pair<UINT, UINT> labelled[] = {
            {CPathSettings::IDC_DRIVE_LABEL, CPathSettings::IDC_DRIVE},
            {CPathSettings::IDC_PATH_LABEL, CPathSettings::IDC_PATH},
            {CPathSettings::IDC_USER_LABEL, CPathSettings::IDC_USER},
            {CPathSettings::IDC_PASSWORD_LABEL, CPathSettings::IDC_PASSWORD},
            {CPathSettings::IDC_PROXY_LOGIN_LABEL, CPathSettings::IDC_PROXY_LOGIN},
            {CPathSettings::IDC_PROXY_PASSWORD_LABEL, CPathSettings::IDC_PROXY_PASSWORD}};
        // Compares the enabled states as they are returned, so each label must be enabled exactly
        // when its control is.
        for (const auto& [label, control] : labelled)
            EXPECT_EQ(p.GetDlgItem(label)->IsWindowEnabled(), p.GetDlgItem(control)->IsWindowEnabled()) << label;
    };
    for (const auto type : {settings::TARGET_DRIVE, settings::TARGET_NETWORK_SHARE, settings::TARGET_FTP}) {
        SCOPED_TRACE(static_cast<int>(type));
        storeProfile();
        PathProbe& p = open(type);
        expectLabelsMatch(p);
        PathProbe::press(p.m_UseProxy);
        expectLabelsMatch(p);
        // Changes to another target on the same page: drive goes to FTP, the other two go to
        // drive.
        p.click(type == settings::TARGET_DRIVE ? CPathSettings::IDC_TO_FTP : CPathSettings::IDC_TO_DRIVE);
        expectLabelsMatch(p);
    }
}

TEST_F(PathSettingsTest, FieldsStoreWhenTheFocusLeavesThemIntoTheChosenTargetsKeys) {
    const struct {
        const char* name;
        settings::backup_target_type type;
        UINT field;
        const char16_t* key;  // null: nothing stored
    } cases[] = {
        {"share path", settings::TARGET_NETWORK_SHARE, CPathSettings::IDC_PATH, keys::UncBackupPath},
        {"share user", settings::TARGET_NETWORK_SHARE, CPathSettings::IDC_USER, keys::UncUserName},
        {"share password", settings::TARGET_NETWORK_SHARE, CPathSettings::IDC_PASSWORD, keys::UncPassword},
        {"ftp user", settings::TARGET_FTP, CPathSettings::IDC_USER, keys::FtpUserName},
        {"ftp password", settings::TARGET_FTP, CPathSettings::IDC_PASSWORD, keys::FtpPassword},
        {"path under the drive radio", settings::TARGET_DRIVE, CPathSettings::IDC_PATH, nullptr},
        {"user under the drive radio", settings::TARGET_DRIVE, CPathSettings::IDC_USER, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeProfile();
        PathProbe& p = open(c.type);
        // GetDlgItem gives the skinned edit; its inner m_Edit takes the focus and the text.
        auto& edit = *dynamic_cast<PrettyUI::CPrettyEdit*>(p.GetDlgItem(c.field));
        edit.m_Edit.SetFocus();
        edit.m_Edit.SetWindowText(u"typed");
        if (c.key) {
            EXPECT_NE(setting(c.key), u"typed") << "stored before the focus left";
        }
        // Moving the focus to the FTP radio is what stores the field.
        p.m_ToFtp.SetFocus();
        if (c.key) {
            EXPECT_EQ(setting(c.key), u"typed");
        }
        // No other key of either target takes the text, so a share field never writes FTP keys and
        // the drive target writes none.
        for (const char16_t* key : {keys::UncBackupPath, keys::UncUserName, keys::UncPassword, keys::FtpBackupPath,
                                    keys::FtpUserName, keys::FtpPassword}) {
            if (!c.key || CString(key) != c.key) {
                EXPECT_NE(setting(key), u"typed") << CString(key);
            }
        }
        // Stored or not, the main window and the user page hear of it.
        EXPECT_EQ(p.refreshPosts, 1);
        EXPECT_EQ(parent->calls, std::vector<std::string>{"mark user list"});
    }
}

TEST_F(PathSettingsTest, ProxyFieldsStoreOnlyWhileTheProxyBoxIsChecked) {
    PathProbe& p = open(settings::TARGET_FTP);
    // While the proxy box is off, leaving these fields stores nothing and posts no refresh.
    enter(p.m_ProxyLogin, u"new@fw", p.m_ToFtp);
    enter(p.m_ProxyPassword, u"newpw", p.m_ToFtp);
    EXPECT_EQ(setting(keys::FirewallLogin), u"fw@proxy:8021");
    EXPECT_EQ(setting(keys::FirewallPassword), u"fwpw");
    EXPECT_EQ(p.refreshPosts, 0);

    PathProbe::press(p.m_UseProxy);
    enter(p.m_ProxyLogin, u"new@fw", p.m_ToFtp);
    enter(p.m_ProxyPassword, u"newpw", p.m_ToFtp);
    EXPECT_EQ(setting(keys::FirewallLogin), u"new@fw");
    EXPECT_EQ(setting(keys::FirewallPassword), u"newpw");
    // After the press and both entries, two refreshes have been posted.
    EXPECT_EQ(p.refreshPosts, 2);
}

TEST_F(PathSettingsTest, TheFtpAddressGetsItsSchemeOnceInSmallLetters) {
    const struct {
        const char16_t* typed;
        const char16_t* stored;
    } cases[] = {{u"server/dir", u"ftp://server/dir"}, {u"FTP://server", u"ftp://server"},
                 {u"Ftp://host:2121/d", u"ftp://host:2121/d"}, {u"ftp://h", u"ftp://h"}, {u"", u"ftp://"},
                 {u"ftp:/h", u"ftp://ftp:/h"}};
    PathProbe& p = open(settings::TARGET_FTP);
    for (const auto& c : cases) {
        enter(p.m_Path, c.typed, p.m_User.m_Edit);
        EXPECT_EQ(setting(keys::FtpBackupPath), c.stored) << CString(c.typed);
        // The field is rewritten to show the stored form.
        EXPECT_EQ(textOf(p.m_Path), c.stored) << CString(c.typed);
    }
    // Storing the FTP path leaves the share's path untouched.
    EXPECT_EQ(setting(keys::UncBackupPath), u"\\\\nas\\Share");
}

TEST_F(PathSettingsTest, TheAutomaticBackupBoxIsForADriveOutsideRealtimeMode) {
    const struct {
        settings::backup_target_type type;
        int mode;
        bool enabled;
    } cases[] = {{settings::TARGET_DRIVE, 0, true},          {settings::TARGET_DRIVE, 2, true},
                 {settings::TARGET_DRIVE, 3, false},         {settings::TARGET_NETWORK_SHARE, 0, false},
                 {settings::TARGET_NETWORK_SHARE, 3, false}, {settings::TARGET_FTP, 0, false}};
    // In these cases the box is enabled only for a drive target outside mode 3, which the next
    // test's case names call realtime; it stays visible in every case.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " in mode " + std::to_string(c.mode));
        storeProfile();
        storeMode(c.mode);
        PathProbe& p = open(c.type);
        EXPECT_TRUE(p.m_AutoBackup.IsWindowVisible());
        EXPECT_EQ(p.m_AutoBackup.IsWindowEnabled() != FALSE, c.enabled);
        if (c.enabled) {
            // The profile starts with AutoBackup on, so one press turns it off.
            PathProbe::press(p.m_AutoBackup);
            EXPECT_FALSE(settings::get<bool>(keys::AutoBackup, kMe));
        }
    }
}

TEST_F(PathSettingsTest, ACdDvdDriveInRealtimeModeIsWarnedOfOnceAndTheModeGoesManual) {
    const struct {
        const char* name;
        int mode;
        int letter;
        bool warned;
    } cases[] = {{"realtime onto the DVD drive", 3, 3, true}, {"realtime onto a disk", 3, 4, false},
                 {"manual onto the DVD drive", 0, 3, false},  {"scheduled onto the DVD drive", 2, 3, false},
                 {"reminded onto the DVD drive", 1, 3, false}, {"at shut-down onto the DVD drive", 4, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeProfile();
        // C and E are fixed disks and D is the CD/DVD drive. The letter is an index from A, so 3
        // picks D and 4 picks E.
        writeDrives(driveLine("C", "home") + driveLine("D", "mnt/dvd", "cdrom") + driveLine("E", "mnt/usb"));
        storeMode(c.mode);
        PathProbe& p = open(settings::TARGET_DRIVE);
        const size_t before = boxes.shown().size();
        p.chooseDrive(c.letter);
        // The chosen letter is stored in every case, including the warned one.
        EXPECT_EQ(setting(keys::DriveName), CString(char16_t(u'A' + c.letter)));
        const std::vector<platform::MessageBoxRequest> shown = boxes.shown();
        ASSERT_EQ(shown.size(), before + (c.warned ? 1 : 0));
        if (c.warned) {
            EXPECT_EQ(shown.back().text, CLangDictionary::Translate(u"MsgCDDVDBoNotSupportRealtime"));
            EXPECT_EQ(shown.back().style, MSG_BUTTONS_OK | MSG_ICON_WARNING);
        }
        // Only realtime onto D warns, with one OK warning box, and sets the mode to 0. The parent
        // is then asked to reload the general page before it marks the user list.
        EXPECT_EQ(storedMode(), c.warned ? 0 : c.mode);
        const std::vector<std::string> calls =
            c.warned ? std::vector<std::string>{"reload general page", "mark user list"}
                     : std::vector<std::string>{"mark user list"};
        EXPECT_EQ(parent->calls, calls);
        EXPECT_EQ(p.refreshPosts, 1);
    }
}

TEST_F(PathSettingsTest, TheDropListGreysTheLettersOfDrivesThatAreNotThere) {
    PathProbe& p = open(settings::TARGET_DRIVE);
    const std::string allGrey(26, 'g');
    std::string cAndE = allGrey;
    cAndE[2] = cAndE[4] = 'w';
    // Index 2 is C and index 4 is E. D is listed but its folder is not made, so it greys like
    // every letter that is not listed.
    writeDrives(driveLine("C", "mnt/c") + driveLine("D", "mnt/d", "fixed", false) + driveLine("E", "mnt/e"));
    // The table is written after the page opened, so these colours are the ones taken as the list
    // drops down.
    p.m_DriveList.ShowDropDown(TRUE);
    EXPECT_EQ(colours(), cAndE);
    p.m_DriveList.ShowDropDown(FALSE);

    // No drive at all: the walk has no list to step through.
    writeDrives(driveLine("C", "mnt/none", "fixed", false));
    p.m_DriveList.ShowDropDown(TRUE);
    EXPECT_EQ(colours(), allGrey);
    p.m_DriveList.ShowDropDown(FALSE);
}

TEST_F(PathSettingsTest, TheTestButtonShowsWhyTheSettingsCannotBeBuilt) {
    // With an empty FTP path no test dialog opens; instead one error box owned by the page shows
    // ErrBackupPathEmpty, and no refresh is posted.
    store(keys::FtpBackupPath, u"");
    PathProbe& p = open(settings::TARGET_FTP);
    p.click(CPathSettings::IDC_BROWSE_OR_TEST);
    EXPECT_EQ(apptest::shownDialogWith(dialogs::CFtpTestDialog::IDC_PROGRESS), nullptr);
    const std::vector<platform::MessageBoxRequest> shown = boxes.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.back().text, CLangDictionary::Translate(u"ErrBackupPathEmpty"));
    EXPECT_EQ(shown.back().style, MSG_BUTTONS_OK | MSG_ICON_ERROR);
    EXPECT_EQ(shown.back().owner, p.GetSafeHwnd());
    EXPECT_EQ(p.refreshPosts, 0);
}

TEST_F(PathSettingsTest, BrowsingStoresTheChosenShareFolderAsItsUncTextAndCancelChangesNothing) {
    testsupport::TestIconProvider icons;
    platform::setIconProvider(&icons);
    // The test tree has a Backups folder below mnt/nas; the OK case chooses it and expects its UNC
    // text under the share.
    tree.write("mnt/nas/Backups/.keep");
    PathProbe& p = open(settings::TARGET_NETWORK_SHARE);
    // Browses; in the browser, which opens at the share, the first folder
    // below it is chosen before `button` is pressed.
    const auto browse = [&](int button) {
        // The browser runs modally inside the click, so a timer started first answers it. Every 10
        // ms it looks for the dialog with the folder tree and gives up after 2000 looks; for OK it
        // expands the opened folder and selects its first child before sending the button's
        // command.
        QTimer answer;
        int looks = 0;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            const HWND browser = apptest::shownDialogWith(dialogs::CBrowseForFolderDlg::IDC_TREE);
            if (!browser && ++looks < 2000) return;
            answer.stop();
            if (!browser) return;
            auto* folders = dynamic_cast<CTreeCtrl*>(
                CWnd::FromHandlePermanent(::GetDlgItem(browser, dialogs::CBrowseForFolderDlg::IDC_TREE)));
            ASSERT_NE(folders, nullptr);
            const HTREEITEM opened = folders->GetSelectedItem();
            EXPECT_NE(opened, nullptr);
            if (button == IDOK && opened) {
                folders->Expand(opened, TVE_EXPAND);
                folders->SelectItem(folders->GetChildItem(opened));
            }
            ::SendMessageW(browser, WM_COMMAND, static_cast<WPARAM>(button), 0);
        });
        answer.start(10);
        p.click(CPathSettings::IDC_BROWSE_OR_TEST);
    };
    // Cancel leaves the stored path, the field and the refresh count as they were.
    browse(IDCANCEL);
    EXPECT_EQ(setting(keys::UncBackupPath), u"\\\\nas\\Share");
    EXPECT_EQ(textOf(p.m_Path), u"\\\\nas\\Share");
    EXPECT_EQ(p.refreshPosts, 0);
    browse(IDOK);
    EXPECT_EQ(setting(keys::UncBackupPath), u"\\\\nas\\Share\\Backups");
    EXPECT_EQ(textOf(p.m_Path), u"\\\\nas\\Share\\Backups");
    EXPECT_EQ(p.refreshPosts, 1);
    platform::setIconProvider(nullptr);
}

// The proxy labels take their dictionary texts only when the texts are
// applied with an FTP target; until then they keep the template's.
TEST_F(PathSettingsTest, TheProxyLabelsKeepTheirTemplateTextsUntilTheTextsAreAppliedForFtp) {
    PathProbe& p = open(settings::TARGET_DRIVE);
    // Switching to FTP sets the target's texts, so the user label shows FtpUser, but leaves the
    // proxy labels and the box with the template's English.
    p.click(CPathSettings::IDC_TO_FTP);
    EXPECT_EQ(textOf(p.m_ProxyLoginLabel), u"Login ( user@host ):");
    EXPECT_EQ(textOf(p.m_ProxyPasswordLabel), u"Password:");
    EXPECT_EQ(textOf(p.m_UseProxy), u"Use FTP proxy");
    EXPECT_EQ(textOf(p.m_UserLabel), CLangDictionary::Translate(u"FtpUser"));
    // UpdateTexts applies every dictionary text while FTP is the target.
    p.UpdateTexts();
    EXPECT_EQ(textOf(p.m_ProxyLoginLabel), CLangDictionary::Translate(u"FtpProxyLogin"));
    EXPECT_EQ(textOf(p.m_ProxyPasswordLabel), CLangDictionary::Translate(u"FtpProxyPassw"));
    EXPECT_EQ(textOf(p.m_PathLabel), CLangDictionary::Translate(u"FtpPath"));
    EXPECT_EQ(textOf(p.m_PasswordLabel), CLangDictionary::Translate(u"FtpPassword"));
    EXPECT_EQ(textOf(p.m_ToShare), CLangDictionary::Translate(u"ToUnc"));
}

// Each frame's top edge stays open under the radios that title it, whatever
// the text: the target frame's under both, with no piece of the edge between
// them.
TEST_F(PathSettingsTest, EachFrameLeavesRoomForTheRadiosOverIt) {
    PathProbe& p = open(settings::TARGET_NETWORK_SHARE);
    auto* driveFrame = dynamic_cast<PrettyUI::CGroupBox*>(p.GetDlgItem(CPathSettings::IDC_DRIVE_FRAME));
    ASSERT_NE(driveFrame, nullptr);
    const auto placeOf = [&p](const CWnd& window) {
        CRect rect;
        window.GetWindowRect(&rect);
        p.ScreenToClient(&rect);
        return rect;
    };
    const CRect share = placeOf(p.m_ToShare);
    const CRect ftp = placeOf(p.m_ToFtp);
    // The FTP radio must lie to the right of the share radio for the two of them to form one title
    // rectangle.
    ASSERT_GT(ftp.left, share.right);
    const struct {
        PrettyUI::CGroupBox* frame;
        CRect titles;
    } cases[] = {{driveFrame, placeOf(p.m_ToDrive)},
                 {&p.m_TargetFrame, CRect(share.left, share.top, ftp.right, ftp.bottom)}};
    for (const auto& c : cases) {
        // The gap in the frame's top edge is the radios' width plus 10 and their height. For the
        // target frame it spans from the share radio's left side to the FTP radio's right side.
        EXPECT_EQ(c.frame->m_nEmptyCaptionWidth, c.titles.Width() + 10);
        EXPECT_EQ(c.frame->m_nEmptyCaptionHeight, c.titles.Height());
        EXPECT_GT(c.titles.Width(), 22);
    }

    QWidget* widget = platform::gui::windowWidget(p.GetSafeHwnd());
    ASSERT_NE(widget, nullptr);
    const QImage shot = widget->grab().toImage();
    const CRect frame = placeOf(p.m_TargetFrame);
    // The frame's top edge runs half a radio height below its top. Between the two radios every
    // pixel on that row must show the parent's background, with no line drawn.
    const int edge = frame.top + share.Height() / 2;
    for (int x = share.right; x < ftp.left; ++x) {
        const COLORREF c =
            TestSettingsParent::placeColour(x + TestSettingsParent::kPageLeft, edge + TestSettingsParent::kPageTop);
        EXPECT_EQ(shot.pixel(x, edge), qRgb(GetRValue(c), GetGValue(c), GetBValue(c))) << "x " << x;
    }
}

// The automatic-backup box right of the drive list fits itself to its text
// the first time it draws; what it shows then is its text over the parent's
// picture, not a blank box.
TEST_F(PathSettingsTest, TheAutomaticBackupBoxIsDrawnWhereItStands) {
    PathProbe& p = open(settings::TARGET_DRIVE);
    ASSERT_TRUE(p.m_AutoBackup.IsWindowVisible());
    QWidget* widget = platform::gui::windowWidget(p.GetSafeHwnd());
    ASSERT_NE(widget, nullptr);
    const QImage shot = widget->grab().toImage();
    CRect box;
    p.m_AutoBackup.GetWindowRect(&box);
    p.ScreenToClient(&box);
    int white = 0;
    int ink = 0;
    for (int y = box.top; y < box.bottom; ++y) {
        // The first 20 pixels from the left are skipped. In the rest no pixel may be pure white,
        // and more than 20 must have a red value below 0x70, which counts as dark ink.
        for (int x = box.left + 20; x < box.right; ++x) {
            const QRgb pixel = shot.pixel(x, y);
            white += pixel == qRgb(255, 255, 255);
            ink += qRed(pixel) < 0x70;
        }
    }
    EXPECT_EQ(white, 0);
    EXPECT_GT(ink, 20) << "the text";
}

TEST_F(PathSettingsTest, PaintsItsParentsBackgroundAndHandsItToItsControls) {
    PathProbe& p = open(settings::TARGET_FTP);
    // A control's request reaches the parent through the page.
    PrettyUI::Controls::IBackground* background = nullptr;
    const int before = parent->backgroundRequests;
    // A control's background request goes up through the page to the parent and raises its request
    // count.
    p.m_ProxyLogin.SendMessage(PrettyUI::UWM_GET_BACKGROUND, 0, 0);
    // Sent to the page with an out pointer in lParam, the request fills the pointer with the
    // parent.
    p.SendMessage(PrettyUI::UWM_GET_BACKGROUND, 0, reinterpret_cast<LPARAM>(&background));
    EXPECT_EQ(background, static_cast<PrettyUI::Controls::IBackground*>(parent.get()));
    EXPECT_GT(parent->backgroundRequests, before);
    EXPECT_EQ(p.GetParentBackground(), static_cast<PrettyUI::Controls::IBackground*>(parent.get()));
    // Erasing returns TRUE, which tells Windows the page has painted its own background.
    EXPECT_EQ(p.SendMessage(WM_ERASEBKGND, 0, 0), TRUE);

    // The page's picture is the parent's at the page's place; the frames
    // are drawn over it.
    QWidget* widget = platform::gui::windowWidget(p.GetSafeHwnd());
    ASSERT_NE(widget, nullptr);
    const QImage shot = widget->grab().toImage();
    const auto expected = [](int x, int y) {
        const COLORREF c = TestSettingsParent::placeColour(x + TestSettingsParent::kPageLeft,
                                                           y + TestSettingsParent::kPageTop);
        return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
    };
    // Points 3 pixels in from opposite corners show the parent's picture at the page's offset.
    EXPECT_EQ(shot.pixel(3, 3), expected(3, 3));
    EXPECT_EQ(shot.pixel(shot.width() - 3, shot.height() - 3), expected(shot.width() - 3, shot.height() - 3));
    CRect frame;
    p.m_TargetFrame.GetWindowRect(&frame);
    p.ScreenToClient(&frame);
    // The frame's bottom-left pixel differs from the background, which shows that the frame is
    // drawn over it.
    EXPECT_NE(shot.pixel(frame.left, frame.bottom - 1), expected(frame.left, frame.bottom - 1));
}

}  // namespace
