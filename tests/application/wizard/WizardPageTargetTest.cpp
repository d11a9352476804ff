// The wizard's target page inside the wizard, between two blank pages: what
// it shows of a record, which controls each target enables, how edits and
// the drive list store into the record, the drive colours of the drop list,
// browsing for the share folder, the FTP test's refusals, and a whole run
// that saves an FTP target with its proxy.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <functional>
#include <string>

#include "application/BlankWizardPage.h"
#include "application/ModalRun.h"
#include "application/dialogs/FtpTestDialog.h"
#include "application/pickers/BrowseForFolderDlg.h"
#include "application/wizard/TargetPageTools.h"
#include "application/wizard/WizardBase.h"
#include "application/wizard/WizardFTPProxySettingsDlg.h"
#include "application/wizard/WizardPageTarget.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/shell/IconProvider.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/ui/CTreeCtrl.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "settings/SettingsFixture.h"
#include "support/ManualTimerClock.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestIconProvider.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using apptest::press;
using Wizard::CWizardBase;
using Wizard::CWizardPageTarget;
using Wizard::WizardData;
namespace keys = settings::keys;

class TargetProbe : public CWizardPageTarget {
public:
    // The page is built with nullptr and false as its two constructor arguments. The using lines
    // only widen access to its protected controls.
    TargetProbe() : CWizardPageTarget(nullptr, false) {}
    using CWizardPageTarget::m_AutoBackup;
    using CWizardPageTarget::m_DriveList;
    using CWizardPageTarget::m_FtpPassword;
    using CWizardPageTarget::m_FtpUrl;
    using CWizardPageTarget::m_FtpUser;
    using CWizardPageTarget::m_pBrowse;
    using CWizardPageTarget::m_pProxy;
    using CWizardPageTarget::m_pTest;
    using CWizardPageTarget::m_SharePassword;
    using CWizardPageTarget::m_SharePath;
    using CWizardPageTarget::m_ShareUser;
    using CWizardPageTarget::m_ToDrive;
    using CWizardPageTarget::m_ToFtp;
    using CWizardPageTarget::m_ToShare;

    // Tests change the page's record through this and call LoadData to have the page show the
    // change.
    WizardData& data() { return *m_Data; }
    // BN_CLICKED is sent to the page the way the control's notification arrives.
    void click(UINT id) { SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED)); }
    // Returns an empty string when nothing is selected, that is, when GetCurSel is negative.
    CString selectedDrive() {
        CString text;
        const int index = m_DriveList.GetCurSel();
        if (index >= 0) m_DriveList.GetLBText(index, text);
        return text;
    }
};

class WizardProbe : public CWizardBase {
public:
    // Runs the wizard with `inside` once it is up; after 20 s it ends with
    // -2, so a fault cannot hang the test.
    int runWith(const WizardData& data, std::function<void()> inside) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [this] { EndDialog(-2); });
        guard.start(20000);
        // The work is queued, so it runs only after Run has entered its modal loop. processEvents
        // first lets pending events be handled before the test acts.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [inside = std::move(inside)] {
                QCoreApplication::processEvents();
                inside();
            },
            Qt::QueuedConnection);
        // Run's result is what ends the dialog: 1 on an accepted finish, whatever EndDialog is
        // given, or -2 from the guard.
        return Run(data);
    }
};

CString textOf(const PrettyUI::CPrettyEdit& edit) {
    CString text;
    // This reads the inner edit, which is what the user sees. The record may differ until focus
    // leaves the edit.
    edit.m_Edit.GetWindowText(text);
    return text;
}

// Types `text` into the edit and moves the focus on, as leaving it does.
void enter(PrettyUI::CPrettyEdit& edit, const CString& text, CWnd& next) {
    // Focus goes in first, so the later move of focus is a focus loss the page reacts to.
    edit.m_Edit.SetFocus();
    edit.m_Edit.SetWindowText(text);
    next.SetFocus();
}

// A record with every target field set and the share chosen.
WizardData shareRecord() {
    // Every field holds a distinct value, so a test can tell which field reached which control.
    WizardData data;
    data.toShare = true;
    data.driveName = u"E";
    data.autoBackup = true;
    data.uncPath = u"\\\\nas\\Share\\backup";
    data.uncUserName = u"nasuser";
    data.uncPassword = u"naspw";
    data.ftpPath = u"ftp://host/data";
    data.ftpUserName = u"ftpuser";
    data.ftpPassword = u"ftppw";
    return data;
}

class WizardPageTargetTest : public SettingsFixture {
protected:
    WizardPageTargetTest() { platform::gui::installDictionaryFonts(); }

    void SetUp() override {
        SettingsFixture::SetUp();
        addUser(u"anna");
        // The target page sits at step 1, between blank pages, so a single Next from step 0
        // reaches it.
        Wizard::SetPageMaker(0, [] { return std::make_unique<apptest::BlankWizardPage>(); });
        Wizard::SetPageMaker(1, [this] {
            auto made = std::make_unique<TargetProbe>();
            page = made.get();
            return made;
        });
        Wizard::SetPageMaker(2, [] { return std::make_unique<apptest::BlankWizardPage>(); });
        platform::setMessageBoxService(&boxes);
    }
    void TearDown() override {
        platform::setMessageBoxService(nullptr);
        for (int step = 0; step < CWizardBase::kStepCount; ++step) Wizard::SetPageMaker(step, {});
        CLangDictionary::SetFontRealiser(nullptr);
        SettingsFixture::TearDown();
    }

    // Runs the wizard over `data`, goes to the target page and runs `inside`
    // there; then the wizard is cancelled.
    void onTargetPage(const WizardData& data, const std::function<void(TargetProbe&)>& inside) {
        WizardProbe wizard;
        // The wizard is cancelled at the end, so no finish takes place. If the ASSERT fails, only
        // the lambda returns, EndDialog is skipped, and the guard ends the run after 20 s.
        wizard.runWith(data, [&] {
            press(wizard, CWizardBase::IDC_NEXT);
            ASSERT_EQ(wizard.GetCurPage(), 1);
            inside(*page);
            wizard.EndDialog(IDCANCEL);
        });
    }

    // The whole drive table is replaced by `table`. The tests rewrite it while the page is open.
    void writeDrives(const std::string& table) { tree.write("drives", table); }
    // A drive whose volume is mounted at `folder`, or, when not `there`, is not.
    std::string driveLine(const char* letter, const char* folder, bool there = true) {
        if (there) tree.write(std::string(folder) + "/.keep");
        // Each line is tab-separated: the letter, the folder's full path, "fixed", two empty
        // fields, then 100 and 50. When `there` is false the folder is never written, so the path
        // does not exist.
        return std::string(letter) + "\t" + (tree / folder).string() + "\tfixed\t\t\t100\t50\n";
    }

    TargetProbe* page = nullptr;
    // The boxes go to the scripted service, which notes them.
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::TestToolkitHost host;
    testsupport::ManualTimerClock clock;
    testsupport::ScriptedMessageBoxService boxes;
};

TEST_F(WizardPageTargetTest, LoadDataShowsTheRecord) {
    struct Case {
        const char* name;
        bool drive, share, ftp;
    } cases[] = {{"drive", true, false, false}, {"share", false, true, false}, {"ftp", false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WizardData data = shareRecord();
        data.toDrive = c.drive;
        data.toShare = c.share;
        data.toFtp = c.ftp;
        onTargetPage(data, [&](TargetProbe& p) {
            EXPECT_EQ(p.m_ToDrive.GetCheck(), c.drive ? 1 : 0);
            EXPECT_EQ(p.m_ToShare.GetCheck(), c.share ? 1 : 0);
            EXPECT_EQ(p.m_ToFtp.GetCheck(), c.ftp ? 1 : 0);
            // All 26 letters are listed whatever the record holds.
            EXPECT_EQ(p.m_DriveList.GetCount(), 26);
            EXPECT_EQ(p.selectedDrive(), u"E");
            EXPECT_TRUE(p.m_AutoBackup.checked);
            EXPECT_EQ(textOf(p.m_SharePath), u"\\\\nas\\Share\\backup");
            EXPECT_EQ(textOf(p.m_ShareUser), u"nasuser");
            EXPECT_EQ(textOf(p.m_SharePassword), u"naspw");
            EXPECT_EQ(textOf(p.m_FtpUrl), u"ftp://host/data");
            EXPECT_EQ(textOf(p.m_FtpUser), u"ftpuser");
            EXPECT_EQ(textOf(p.m_FtpPassword), u"ftppw");
            // Only the two password edits are masked.
            EXPECT_TRUE(p.m_SharePassword.m_bPassword && p.m_FtpPassword.m_bPassword);
            EXPECT_FALSE(p.m_ShareUser.m_bPassword || p.m_FtpUser.m_bPassword);
        });
    }
}

TEST_F(WizardPageTargetTest, ADriveNameThatIsNotOneLetterKeepsTheSelection) {
    onTargetPage(shareRecord(), [&](TargetProbe& p) {
        // A name with two letters, a lower-case letter, an empty name, a colon or a digit leaves
        // the selection on E. The single capital Z moves it.
        for (const char16_t* name : {u"CD", u"e", u"", u"E:", u"1"}) {
            p.data().driveName = name;
            p.LoadData();
            EXPECT_EQ(p.selectedDrive(), u"E") << CString(name);
        }
        p.data().driveName = u"Z";
        p.LoadData();
        EXPECT_EQ(p.selectedDrive(), u"Z");
    });
}

TEST_F(WizardPageTargetTest, EachTargetEnablesItsControlsAndRealtimeDisablesTheAutomaticBackup) {
    struct Case {
        UINT radio;
        int mode;
        bool list, box, share, ftp;
    } cases[] = {
        {CWizardPageTarget::IDC_TO_DRIVE, 0, true, true, false, false},
        {CWizardPageTarget::IDC_TO_DRIVE, 3, true, false, false, false},
        {CWizardPageTarget::IDC_TO_SHARE, 0, false, false, true, false},
        {CWizardPageTarget::IDC_TO_SHARE, 3, false, false, true, false},
        {CWizardPageTarget::IDC_TO_FTP, 0, false, false, false, true},
        {CWizardPageTarget::IDC_TO_FTP, 3, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.radio) + " in mode " + std::to_string(c.mode));
        WizardData data = shareRecord();
        // Another target first, so the click is a change.
        data.toShare = c.radio != CWizardPageTarget::IDC_TO_SHARE;
        data.toDrive = !data.toShare;
        data.backupMode = static_cast<settings::backupmode>(c.mode);
        onTargetPage(data, [&](TargetProbe& p) {
            p.click(c.radio);
            EXPECT_EQ(p.data().toDrive, c.radio == CWizardPageTarget::IDC_TO_DRIVE);
            EXPECT_EQ(p.data().toShare, c.radio == CWizardPageTarget::IDC_TO_SHARE);
            EXPECT_EQ(p.data().toFtp, c.radio == CWizardPageTarget::IDC_TO_FTP);
            // After the click exactly one radio is checked.
            EXPECT_EQ(p.m_ToDrive.GetCheck() + p.m_ToShare.GetCheck() + p.m_ToFtp.GetCheck(), 1);
            EXPECT_EQ(p.m_DriveList.IsWindowEnabled() != FALSE, c.list);
            EXPECT_EQ(p.m_AutoBackup.IsWindowEnabled() != FALSE, c.box);
            // The share group includes the inner edit and the browse button. The FTP group
            // includes the password's inner edit and the proxy and test buttons.
            for (CWnd* w : std::initializer_list<CWnd*>{&p.m_SharePath, &p.m_SharePath.m_Edit, &p.m_ShareUser,
                                                        &p.m_SharePassword, p.m_pBrowse.get()})
                EXPECT_EQ(w->IsWindowEnabled() != FALSE, c.share) << w->GetDlgCtrlID();
            for (CWnd* w : std::initializer_list<CWnd*>{&p.m_FtpUrl, &p.m_FtpUser, &p.m_FtpPassword,
                                                        &p.m_FtpPassword.m_Edit, p.m_pProxy.get(), p.m_pTest.get()})
                EXPECT_EQ(w->IsWindowEnabled() != FALSE, c.ftp) << w->GetDlgCtrlID();
        });
    }
}

// Each label greys with the control it names, whichever target is chosen;
// the storage chooser shows this same page.
TEST_F(WizardPageTargetTest, EachLabelTakesTheStateOfTheControlItNames) {
    // Each label's ID is paired with the ID of the control it names.
    const std::pair<UINT, UINT> labelled[] = {
        {CWizardPageTarget::IDC_DRIVE_LABEL, CWizardPageTarget::IDC_DRIVE},
        {CWizardPageTarget::IDC_SHARE_PATH_LABEL, CWizardPageTarget::IDC_SHARE_PATH},
        {CWizardPageTarget::IDC_SHARE_USER_LABEL, CWizardPageTarget::IDC_SHARE_USER},
        {CWizardPageTarget::IDC_SHARE_PASSWORD_LABEL, CWizardPageTarget::IDC_SHARE_PASSWORD},
        {CWizardPageTarget::IDC_FTP_URL_LABEL, CWizardPageTarget::IDC_FTP_URL},
        {CWizardPageTarget::IDC_FTP_USER_LABEL, CWizardPageTarget::IDC_FTP_USER},
        {CWizardPageTarget::IDC_FTP_PASSWORD_LABEL, CWizardPageTarget::IDC_FTP_PASSWORD}};
    for (const UINT radio :
         {CWizardPageTarget::IDC_TO_DRIVE, CWizardPageTarget::IDC_TO_SHARE, CWizardPageTarget::IDC_TO_FTP}) {
        SCOPED_TRACE(radio);
        WizardData data = shareRecord();
        data.toShare = radio != CWizardPageTarget::IDC_TO_SHARE;
        data.toDrive = !data.toShare;
        onTargetPage(data, [&](TargetProbe& p) {
            p.click(radio);
            for (const auto& [label, control] : labelled)
                EXPECT_EQ(p.GetDlgItem(label)->IsWindowEnabled(), p.GetDlgItem(control)->IsWindowEnabled()) << label;
        });
    }
}

TEST_F(WizardPageTargetTest, TheRadioAlreadyOnChangesNothingAndAnUpdateLaterEnablesTheBoxAgain) {
    WizardData data = shareRecord();
    data.toShare = false;
    data.toDrive = true;
    onTargetPage(data, [&](TargetProbe& p) {
        EXPECT_TRUE(p.m_AutoBackup.IsWindowEnabled());
        // Realtime chosen meanwhile: the click on the drive radio updates nothing.
        p.data().backupMode = settings::BACKUP_REALTIME;
        p.data().toShare = true;
        // A click on the radio that is already on updates nothing. The hand-set toShare stays
        // true, the share path stays disabled, and the box stays enabled despite the realtime
        // mode.
        p.click(CWizardPageTarget::IDC_TO_DRIVE);
        EXPECT_TRUE(p.data().toShare);
        EXPECT_TRUE(p.m_AutoBackup.IsWindowEnabled());
        EXPECT_FALSE(p.m_SharePath.IsWindowEnabled());
        p.data().toShare = false;
        // LoadData applies the mode again: the box is disabled for realtime and enabled again for
        // manual.
        p.LoadData();
        EXPECT_FALSE(p.m_AutoBackup.IsWindowEnabled());
        p.data().backupMode = settings::BACKUP_MANUAL;
        p.LoadData();
        EXPECT_TRUE(p.m_AutoBackup.IsWindowEnabled());
    });
}

TEST_F(WizardPageTargetTest, EditsStoreWhenTheyLoseTheFocusAndTheListAndBoxAtOnce) {
    onTargetPage(shareRecord(), [&](TargetProbe& p) {
        struct Case {
            UINT target;
            PrettyUI::CPrettyEdit& edit;
            CString WizardData::*field;
        } cases[] = {{CWizardPageTarget::IDC_TO_SHARE, p.m_SharePath, &WizardData::uncPath},
                     {CWizardPageTarget::IDC_TO_SHARE, p.m_ShareUser, &WizardData::uncUserName},
                     {CWizardPageTarget::IDC_TO_SHARE, p.m_SharePassword, &WizardData::uncPassword},
                     {CWizardPageTarget::IDC_TO_FTP, p.m_FtpUser, &WizardData::ftpUserName},
                     {CWizardPageTarget::IDC_TO_FTP, p.m_FtpPassword, &WizardData::ftpPassword}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.edit.GetDlgCtrlID());
            // Its target is chosen first, so the edit is enabled before typing. The record changes
            // only when focus moves to the drive radio.
            p.click(c.target);
            c.edit.m_Edit.SetFocus();
            c.edit.m_Edit.SetWindowText(u"typed");
            EXPECT_NE(p.data().*c.field, u"typed") << "stored before the focus left";
            p.m_ToDrive.SetFocus();
            EXPECT_EQ(p.data().*c.field, u"typed");
        }

        p.click(CWizardPageTarget::IDC_TO_DRIVE);
        // Index 6 is G, counting A as 0. Enter in the dropped list stores the letter at once, with
        // no focus change needed.
        p.m_DriveList.SetCurSel(6);
        p.m_DriveList.ShowDropDown(TRUE);
        p.m_DriveList.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
        EXPECT_EQ(p.data().driveName, u"G");

        // A single press flips autoBackup from the true set in shareRecord to false.
        p.m_AutoBackup.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        p.m_AutoBackup.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
        EXPECT_FALSE(p.data().autoBackup);
    });
}

TEST_F(WizardPageTargetTest, TheFtpAddressGetsItsSchemeOnceInSmallLetters) {
    const struct {
        const char16_t* typed;
        const char16_t* stored;
    } cases[] = {{u"server/dir", u"ftp://server/dir"}, {u"FTP://host", u"ftp://host"},
                 {u"Ftp://host:2121/d", u"ftp://host:2121/d"}, {u"ftp://h", u"ftp://h"}, {u"", u"ftp://"},
                 {u"ftp:/h", u"ftp://ftp:/h"}};
    WizardData data = shareRecord();
    data.toShare = false;
    data.toFtp = true;
    onTargetPage(data, [&](TargetProbe& p) {
        for (const auto& c : cases) {
            enter(p.m_FtpUrl, c.typed, p.m_FtpUser.m_Edit);
            EXPECT_EQ(p.data().ftpPath, c.stored) << CString(c.typed);
            EXPECT_EQ(textOf(p.m_FtpUrl), c.stored) << CString(c.typed);
        }
    });
}

TEST_F(WizardPageTargetTest, TheDropListGreysTheLettersOfDrivesThatAreNotThere) {
    // Indexes past the end of m_ItemColors count as present. Each letter reads 'w' for present,
    // 'g' for absent and '?' for any other colour.
    const auto colours = [](TargetProbe& p) {
        std::string shown;
        for (int i = 0; i < 26; ++i) {
            const COLORREF colour = static_cast<size_t>(i) < p.m_DriveList.m_ItemColors.size()
                                        ? p.m_DriveList.m_ItemColors[i]
                                        : dialogs::kPresentDrive;
            shown += colour == dialogs::kPresentDrive ? 'w' : (colour == dialogs::kAbsentDrive ? 'g' : '?');
        }
        return shown;
    };
    const std::string allGrey(26, 'g');
    std::string cAndE = allGrey;
    // C and E sit at indexes 2 and 4. Every letter not in the table stays grey.
    cAndE[2] = cAndE[4] = 'w';
    WizardData data = shareRecord();
    data.toShare = false;
    data.toDrive = true;
    onTargetPage(data, [&](TargetProbe& p) {
        // D is listed but its folder was never written, so it greys like the letters that are
        // missing from the table.
        writeDrives(driveLine("C", "mnt/c") + driveLine("D", "mnt/d", false) + driveLine("E", "mnt/e"));
        p.m_DriveList.ShowDropDown(TRUE);
        EXPECT_EQ(colours(p), cAndE);
        p.m_DriveList.ShowDropDown(FALSE);

        // Each drop looks again, and the drop list shows what it found. Drive
        // C stands for the home folder unless the table names another volume.
        writeDrives(driveLine("C", "mnt/none", false));
        p.m_DriveList.ShowDropDown(TRUE);
        EXPECT_EQ(colours(p), allGrey);
        // While dropped, the list holds the mouse capture, and its item data carries the same
        // colours.
        const HWND list = ::GetCapture();
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < 26; ++i)
            EXPECT_EQ(::SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0),
                      static_cast<LRESULT>(dialogs::kAbsentDrive))
                << i;
        p.m_DriveList.ShowDropDown(FALSE);

        writeDrives(driveLine("C", "mnt/none", false) + driveLine("Z", "mnt/z"));
        // ColourDrives reads the table again without a drop.
        p.ColourDrives();
        std::string onlyZ = allGrey;
        onlyZ[25] = 'w';
        EXPECT_EQ(colours(p), onlyZ);
    });
}

// A fresh account goes to the removable drive that is there, E, not to the
// free letter D before it: the page offers E.
TEST_F(WizardPageTargetTest, AFreshAccountsDriveIsTheRemovableDriveThatIsThere) {
    tree.write("mnt/usb/.keep");
    // C is fixed and E removable, while D is absent from the table.
    writeDrives(driveLine("C", "mnt/c") + "E\t" + (tree / "mnt/usb").string() + "\tremovable\t\t\t100\t50\n");
    WizardData data;
    data.Load(u"anna");
    onTargetPage(data, [&](TargetProbe& p) {
        EXPECT_EQ(p.m_ToDrive.GetCheck(), 1);
        EXPECT_EQ(p.selectedDrive(), u"E");
    });
}

TEST_F(WizardPageTargetTest, BrowseStoresAChosenFolderAndIgnoresCancel) {
    testsupport::TestIconProvider icons;
    platform::setIconProvider(&icons);
    tree.write("mnt/usb/Backups/Weekly/.keep");
    const CString start = tree.at("mnt/usb/Backups");
    WizardData data = shareRecord();
    data.uncPath = start;
    onTargetPage(data, [&](TargetProbe& p) {
        // Browses; in the browser, which opens at the share folder, the first
        // folder below it is chosen before `button` is pressed.
        const auto browse = [&](int button) {
            // The timer lives on the stack because the browser runs modally inside p.click, so the
            // timer fires within that call and is gone once the lambda returns.
            QTimer answer;
            int looks = 0;
            QObject::connect(&answer, &QTimer::timeout, [&] {
                const HWND browser = apptest::shownDialogWith(dialogs::CBrowseForFolderDlg::IDC_TREE);
                // The timer gives up after 2000 looks, and no button is sent then.
                if (!browser && ++looks < 2000) return;
                answer.stop();
                if (!browser) return;
                auto* folders = dynamic_cast<CTreeCtrl*>(
                    CWnd::FromHandlePermanent(::GetDlgItem(browser, dialogs::CBrowseForFolderDlg::IDC_TREE)));
                ASSERT_NE(folders, nullptr);
                const HTREEITEM opened = folders->GetSelectedItem();
                EXPECT_NE(opened, nullptr);
                // Cancel is sent with the opened folder still selected. OK first selects the first
                // child, Weekly, the only folder under Backups.
                if (button == IDOK && opened) {
                    folders->Expand(opened, TVE_EXPAND);
                    folders->SelectItem(folders->GetChildItem(opened));
                }
                ::SendMessageW(browser, WM_COMMAND, static_cast<WPARAM>(button), 0);
            });
            answer.start(10);
            p.click(CWizardPageTarget::IDC_BROWSE);
        };
        browse(IDCANCEL);
        // After Cancel both the record and the edit keep the starting folder.
        EXPECT_EQ(p.data().uncPath, start);
        EXPECT_EQ(textOf(p.m_SharePath), start);
        browse(IDOK);
        EXPECT_EQ(p.data().uncPath, tree.at("mnt/usb/Backups/Weekly"));
        EXPECT_EQ(textOf(p.m_SharePath), tree.at("mnt/usb/Backups/Weekly"));
    });
    // This resets the provider installed at the start of this test.
    platform::setIconProvider(nullptr);
}

TEST_F(WizardPageTargetTest, TestShowsWhyTheSettingsCannotBeBuiltAndRunsNoTest) {
    const struct {
        const char* name;
        const char16_t* url;
        bool proxy;
        const char16_t* login;
        const char16_t* key;
    } cases[] = {{"empty address", u"", false, u"", u"ErrBackupPathEmpty"},
                 {"proxy login without @", u"ftp://127.0.0.1/x", true, u"proxyhost", u"MsgWrongProxySettings"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WizardData data = shareRecord();
        data.toShare = false;
        data.toFtp = true;
        data.ftpPath = c.url;
        data.useFtpProxy = c.proxy;
        data.proxyLogin = c.login;
        const size_t before = boxes.shown().size();
        onTargetPage(data, [&](TargetProbe& p) {
            p.click(CWizardPageTarget::IDC_TEST);
            // No progress dialog is found, so no test ran.
            EXPECT_EQ(apptest::shownDialogWith(dialogs::CFtpTestDialog::IDC_PROGRESS), nullptr);
        });
        const std::vector<platform::MessageBoxRequest> shown = boxes.shown();
        // Exactly one box is shown, with the translated text, an OK button and the error icon.
        ASSERT_EQ(shown.size(), before + 1);
        EXPECT_EQ(shown.back().text, CLangDictionary::Translate(c.key));
        EXPECT_EQ(shown.back().style, MSG_BUTTONS_OK | MSG_ICON_ERROR);
    }
}

// The whole job: a drive record becomes an FTP target with its proxy on the
// target page, and the finished wizard's record saves it all.
TEST_F(WizardPageTargetTest, AWizardRunEndsInSavingAnFtpTargetWithItsProxy) {
    // The page that RegisterTargetPage provides is found among the wizard's child windows by its
    // FTP radio, not through `page`.
    Wizard::RegisterTargetPage();
    WizardData start;
    start.SetDefaults();
    WizardProbe wizard;
    const int result = wizard.runWith(start, [&] {
        press(wizard, CWizardBase::IDC_NEXT);
        CWnd* target = nullptr;
        for (HWND child = ::GetWindow(wizard.GetSafeHwnd(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            if (::GetDlgItem(child, CWizardPageTarget::IDC_TO_FTP)) target = CWnd::FromHandlePermanent(child);
        ASSERT_NE(target, nullptr);
        target->SendMessage(WM_COMMAND, MAKEWPARAM(CWizardPageTarget::IDC_TO_FTP, BN_CLICKED));
        const auto edit = [&](UINT id) {
            return dynamic_cast<PrettyUI::CPrettyEdit*>(CWnd::FromHandlePermanent(::GetDlgItem(*target, id)));
        };
        CWnd& user = edit(CWizardPageTarget::IDC_FTP_USER)->m_Edit;
        enter(*edit(CWizardPageTarget::IDC_FTP_URL), u"files.example.org:2121/backup", user);
        enter(*edit(CWizardPageTarget::IDC_FTP_USER), u"anna", edit(CWizardPageTarget::IDC_FTP_PASSWORD)->m_Edit);
        // Focus moves back to the user edit, so the password edit loses focus and stores its text.
        enter(*edit(CWizardPageTarget::IDC_FTP_PASSWORD), u"s3cret", user);

        // The proxy dialog, filled in once it shows.
        using Proxy = Wizard::CWizardFTPProxySettingsDlg;
        QTimer fill;
        // The proxy box is pressed and the login and password are filled. The 8021 after the colon
        // in the login becomes proxyPort below.
        QObject::connect(&fill, &QTimer::timeout, [&] {
            const HWND dialog = apptest::shownDialogWith(Proxy::IDC_USE_PROXY);
            if (!dialog) return;
            fill.stop();
            const auto item = [&](UINT id) { return CWnd::FromHandlePermanent(::GetDlgItem(dialog, id)); };
            item(Proxy::IDC_USE_PROXY)->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
            item(Proxy::IDC_USE_PROXY)->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
            dynamic_cast<PrettyUI::CPrettyEdit*>(item(Proxy::IDC_LOGIN))->m_Edit.SetWindowText(u"fw@proxy:8021");
            dynamic_cast<PrettyUI::CPrettyEdit*>(item(Proxy::IDC_PASSWORD))->m_Edit.SetWindowText(u"fwpw");
            ::SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        });
        fill.start(10);
        // The proxy button opens its dialog modally, and the timer answers it from inside that
        // call.
        target->SendMessage(WM_COMMAND, MAKEWPARAM(CWizardPageTarget::IDC_PROXY, BN_CLICKED));
        // Two Next presses take the wizard on from step 1, and it ends with the result 1 checked
        // below.
        press(wizard, CWizardBase::IDC_NEXT);
        press(wizard, CWizardBase::IDC_NEXT);
    });
    ASSERT_EQ(result, 1);
    // Saving writes to the current profile's settings, which the checks below read back.
    wizard.GetData().Save();

    const CString& me = settings::kCurrentUserProfile;
    EXPECT_EQ(settings::get<settings::backup_target_type>(keys::BackupTargetType, me), 2);
    EXPECT_EQ(settings::get<CString>(keys::FtpBackupPath, me), u"ftp://files.example.org:2121/backup");
    EXPECT_EQ(settings::get<CString>(keys::FtpUserName, me), u"anna");
    EXPECT_EQ(settings::get<CString>(keys::FtpPassword, me), u"s3cret");
    EXPECT_TRUE(settings::get<bool>(keys::UseFtpProxy, me));
    EXPECT_EQ(settings::get<CString>(keys::FirewallLogin, me), u"fw@proxy:8021");
    EXPECT_EQ(settings::get<CString>(keys::FirewallPassword, me), u"fwpw");
    const FTPConnectionSettings ftp = wizard.GetData().GetFTPSettings();
    EXPECT_EQ(ftp.port, 2121);
    EXPECT_EQ(ftp.proxyPort, 8021);
}

}  // namespace
