// The settings tab: the page list and the stored page, showing and hiding
// with the tab, the layout on size messages, the background with its etched
// frame painted once per size, the texts after a change of language, the
// destination page's requests, the main window's calls and the wizard's end,
// and the end of the process when a page cannot be made.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "application/IdleMainDialogServices.h"
#include "application/MainWindowFixture.h"
#include "application/WizardDoubles.h"
#include "application/mainwindow/MainDialog.h"
#include "application/settings/SettingsDialog.h"
#include "operations/OperationQueue.h"
#include "platform/messages/MessageBoxService.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "prettyui/BitmapDC.h"
#include "prettyui/PrettyEdit.h"
#include "prettyui/PrettyRadioButton.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsTools.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using dialogs::CSettingsDialog;
namespace keys = settings::keys;

// The profile that every setting in these tests is read from and written to.
const CString kMe = settings::kCurrentUserProfile;
// The dictionary keys of the page list's items, in list order; the entry at the same index of
// kPageOfItem is the dialog id that item shows.
constexpr const char16_t* kItemKeys[] = {u"PathSettingsPage", u"ChooseUserAccountPage", u"BackupGeneralSettingsPage",
                                         u"BackupAdvancedSettingsPage", u"LangSettingsPage"};
// The dialog ids in the same order as kItemKeys and pages(). For example, item 3 maps to
// IDD_SETTINGS_BACKUP_ADVANCED.
constexpr int kPageOfItem[] = {CSettingsDialog::IDD_SETTINGS_PATH, CSettingsDialog::IDD_SETTINGS_CHOOSE_USER_ACCOUNT,
                               CSettingsDialog::IDD_SETTINGS_BACKUP_GENERAL,
                               CSettingsDialog::IDD_SETTINGS_BACKUP_ADVANCED,
                               CSettingsDialog::IDD_SETTINGS_LANGUAGE_DLG};

// Counts the background paintings.
class SettingsProbe : public CSettingsDialog {
public:
    // Rises by one each time PaintBackground runs, before the base class paints, so the count
    // tracks the real paintings one for one.
    int paints = 0;

    // The pages by dialog id, in the page list's order.
    std::vector<CDialog*> pages() {
        // This order must match kPageOfItem, because visible() maps position i to kPageOfItem[i].
        // The pointers are to the probe's own members and are valid only while it lives; their
        // windows may not exist.
        return {&m_PathSettings, &m_ChooseUserAccountSettings, &m_BackupSettingsGeneral, &m_BackupSettingsAdvanced,
                &m_SettingsLanguage};
    }
    // The dialog ids of the visible pages.
    std::vector<int> visible() {
        // Collects ids in list order. With one page shown the result is a one-element vector; it
        // is empty when the tab is hidden or no item is chosen.
        std::vector<int> shown;
        for (size_t i = 0; i < pages().size(); ++i)
            if (pages()[i]->IsWindowVisible()) shown.push_back(kPageOfItem[i]);
        return shown;
    }
    // The user picks item `index` of the page list.
    void pick(int index) {
        // Setting the selection alone is not a pick. The WM_COMMAND with CBN_SELCHANGE and the
        // combo's handle is what makes the dialog store the index and switch pages.
        m_PageCombo.SetCurSel(index);
        SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PAGE_COMBO, CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(m_PageCombo.GetSafeHwnd()));
    }
    // Every item's text in list order, read with GetLBText. It is compared against the
    // dictionary's translations.
    std::vector<CString> items() {
        std::vector<CString> texts;
        for (int i = 0; i < m_PageCombo.GetCount(); ++i) {
            CString text;
            m_PageCombo.GetLBText(i, text);
            texts.push_back(text);
        }
        return texts;
    }

protected:
    // Counts the painting, then delegates, so the painted output is the base class's.
    void PaintBackground(CDC* dc, const CRect& client) override {
        ++paints;
        CSettingsDialog::PaintBackground(dc, client);
    }
};

// Converts the window's screen rectangle into the parent's client coordinates. This lets page
// placement be compared with pageRectIn.
CRect rectIn(CWnd& window, CWnd& parent) {
    CRect rect;
    window.GetWindowRect(&rect);
    parent.ScreenToClient(&rect);
    return rect;
}

// The stored page index of kMe. Tests compare it with the item last picked.
int storedIndex() {
    return settings::get<int>(keys::CurrentSettingsPage, kMe);
}

class SettingsDialogTest : public SettingsFixture {
protected:
    // The fonts are installed in the constructor, before SetUp runs.
    SettingsDialogTest() { platform::gui::installDictionaryFonts(); }

    // Adds the user anna and routes message boxes to the scripted service so boxes.shown() can be
    // checked. It also gives kMe a drive target "C", so the destination page has a target.
    void SetUp() override {
        SettingsFixture::SetUp();
        addUser(u"anna");
        platform::setMessageBoxService(&boxes);
        settings::set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_DRIVE, kMe);
        settings::set<CString>(keys::DriveName, u"C", kMe);
    }
    // The probe is destroyed before its parent window. Then the message box service and the font
    // realiser are unset, and only then are the fixture's settings torn down.
    void TearDown() override {
        dialog.reset();
        parent.DestroyWindow();
        platform::setMessageBoxService(nullptr);
        CLangDictionary::SetFontRealiser(nullptr);
        SettingsFixture::TearDown();
    }

    // The dialog over the profile as it is now, filling its parent.
    SettingsProbe& open(bool shown = true) {
        // The parent is 600 by 340 (660−60 by 400−60), and the dialog is then moved to that same
        // size at its origin.
        EXPECT_TRUE(parent.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, CRect(60, 60, 660, 400), nullptr, 0));
        dialog = std::make_unique<SettingsProbe>();
        // The user accounts page measures nothing here.
        dialog->m_ChooseUserAccountSettings.m_sizesKnown = true;
        EXPECT_TRUE(dialog->Create(CSettingsDialog::IDD, &parent));
        dialog->MoveWindow(0, 0, 600, 340);
        // Passing false leaves the dialog hidden, which tests use to check that no page appears
        // before the tab is shown.
        if (shown) dialog->ShowWindow(SW_SHOW);
        return *dialog;
    }

    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::TestToolkitHost host;
    testsupport::ScriptedMessageBoxService boxes;
    platform::gui::QtUiDispatcher dispatcher;
    CWnd parent;
    std::unique_ptr<SettingsProbe> dialog;
};

// Each item shows exactly its own page and stores its index. The last part checks that picking the
// already selected item still writes the setting.
TEST_F(SettingsDialogTest, EachItemShowsItsPageAloneAndPickingTheVisibleOneStoresItsIndexAgain) {
    SettingsProbe& d = open();
    EXPECT_EQ(d.items().size(), 5u);
    for (int item = 0; item < 5; ++item) {
        SCOPED_TRACE(item);
        EXPECT_EQ(d.items()[static_cast<size_t>(item)], CLangDictionary::Translate(kItemKeys[item]));
        d.pick(item);
        EXPECT_EQ(storedIndex(), item);
        EXPECT_EQ(d.CurrentPage(), kPageOfItem[item]);
        EXPECT_EQ(d.visible(), std::vector<int>{kPageOfItem[item]});
    }
    // The setting is changed behind the dialog to 2 while item 4 is selected. Picking 4 again must
    // store 4, so the handler writes even when the selection is unchanged.
    settings::set<int>(keys::CurrentSettingsPage, 2, kMe);
    d.pick(4);
    EXPECT_EQ(storedIndex(), 4);
    EXPECT_EQ(d.CurrentPage(), CSettingsDialog::IDD_SETTINGS_LANGUAGE_DLG);
    EXPECT_EQ(d.visible(), std::vector<int>{CSettingsDialog::IDD_SETTINGS_LANGUAGE_DLG});
}

TEST_F(SettingsDialogTest, AStoredPageOutsideTheListShowsNoPageUntilTheUserPicksOne) {
    // These values are negative, one past the last index (items run 0 to 4), and far beyond it.
    // Each must give no selection (-1), CurrentPage 0 and no visible page.
    for (const int stored : {-1, 5, 1000}) {
        SCOPED_TRACE(stored);
        settings::set<int>(keys::CurrentSettingsPage, stored, kMe);
        SettingsProbe& d = open();
        EXPECT_EQ(d.m_PageCombo.GetCurSel(), -1);
        EXPECT_EQ(d.CurrentPage(), 0);
        EXPECT_TRUE(d.visible().empty());
        d.pick(3);
        EXPECT_EQ(storedIndex(), 3);
        EXPECT_EQ(d.visible(), std::vector<int>{CSettingsDialog::IDD_SETTINGS_BACKUP_ADVANCED});
        // open() creates the parent anew, so both windows must be gone before the next iteration.
        dialog.reset();
        parent.DestroyWindow();
    }
}

// The page comes from the setting when the tab first shows. Later showings reuse the remembered
// page even after the setting changes.
TEST_F(SettingsDialogTest, TheStoredPageAppearsWithTheTabAndStaysTheSameWithoutReadingTheSettingAgain) {
    settings::set<int>(keys::CurrentSettingsPage, 3, kMe);
    SettingsProbe& d = open(false);
    EXPECT_TRUE(d.visible().empty());
    d.ShowWindow(SW_SHOW);
    EXPECT_EQ(d.visible(), std::vector<int>{CSettingsDialog::IDD_SETTINGS_BACKUP_ADVANCED});
    // The setting is changed to 0 while page 3 is shown. If it were read again, the path page
    // would appear after the next show.
    settings::set<int>(keys::CurrentSettingsPage, 0, kMe);
    d.ShowWindow(SW_HIDE);
    EXPECT_TRUE(d.visible().empty());
    // CurrentPage keeps the id while the tab is hidden, even though no page is visible.
    EXPECT_EQ(d.CurrentPage(), CSettingsDialog::IDD_SETTINGS_BACKUP_ADVANCED);
    d.ShowWindow(SW_SHOW);
    EXPECT_EQ(d.visible(), std::vector<int>{CSettingsDialog::IDD_SETTINGS_BACKUP_ADVANCED});
}

// The rectangle every page takes in a dialog of that client size.
CRect pageRectIn(SettingsProbe& d, int width, int height) {
    // Pages get a 14 pixel margin left and right, start one pixel below the combo, and end 7
    // pixels above the bottom. For a 580 by 330 client this gives left 14, right 566, bottom 323.
    const CRect combo = rectIn(d.m_PageCombo, d);
    return CRect(14, combo.bottom + 1, width - 14, height - 7);
}

// No MoveWindow follows Create here, so the pages must already be placed during creation. The
// probe lives on the stack and is gone before TearDown destroys the parent.
TEST_F(SettingsDialogTest, ADialogMadeAtItsFinalSizePlacesItsPagesAtOnce) {
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, CRect(60, 60, 660, 400), nullptr, 0));
    SettingsProbe d;
    ASSERT_TRUE(d.Create(CSettingsDialog::IDD, &parent));
    CRect client;
    d.GetClientRect(&client);
    for (CDialog* page : d.pages()) EXPECT_EQ(rectIn(*page, d), pageRectIn(d, client.Width(), client.Height()));
}

TEST_F(SettingsDialogTest, ARestoredSizeLaysOutEveryPageBelowTheListAndOtherSizeMessagesMoveNone) {
    SettingsProbe& d = open();
    // The window size 580 by 330 is used as the client size, so the dialog is taken to have no
    // border.
    d.MoveWindow(0, 0, 580, 330);
    const CRect expected = pageRectIn(d, 580, 330);
    for (CDialog* page : d.pages()) EXPECT_EQ(rectIn(*page, d), expected);

    // Each case carries a size that would move the pages if acted on. After every one, the pages
    // must keep the 580 by 330 layout.
    const struct {
        const char* name;
        UINT type;
        int width;
        int height;
    } ignored[] = {{"minimised", SIZE_MINIMIZED, 300, 200},
                   {"no width", SIZE_RESTORED, 0, 200},
                   {"no height", SIZE_RESTORED, 300, 0},
                   {"maximised", SIZE_MAXIMIZED, 300, 200}};
    for (const auto& c : ignored) {
        SCOPED_TRACE(c.name);
        d.SendMessage(WM_SIZE, c.type, MAKELPARAM(c.width, c.height));
        for (CDialog* page : d.pages()) EXPECT_EQ(rectIn(*page, d), expected);
    }

    // A window bound to the dialog without its initialisation has no pages
    // to move, and a size message changes nothing.
    SettingsProbe bare;
    // CreateEx makes the window without the dialog template or its initialisation, so no page
    // window exists and GetSafeHwnd stays null.
    ASSERT_TRUE(bare.CreateEx(0, nullptr, u"", WS_CHILD, CRect(0, 0, 300, 200), &parent, 0));
    bare.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
    for (CDialog* page : bare.pages()) EXPECT_EQ(page->GetSafeHwnd(), nullptr);
    bare.DestroyWindow();
}

TEST_F(SettingsDialogTest, TheBackgroundIsPaintedOncePerSizeWithItsEtchedFrame) {
    SettingsProbe& d = open();
    CRect client;
    d.GetClientRect(&client);
    // Erases into a picture of the client's size; its pixel at (x, y).
    PrettyUI::CDIB picture;
    // The picture has the client's size, so frame coordinates can be read in client terms.
    ASSERT_TRUE(picture.Create(client.Size()));
    PrettyUI::BitmapDC target(nullptr, picture.GetHandle());
    ASSERT_TRUE(target.IsValid());
    auto erase = [&] {
        // The target's DC goes in wParam. The dialog must report the background as erased by
        // returning TRUE.
        EXPECT_EQ(d.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(target.GetDC()->m_hDC)), TRUE);
    };

    // The count rises by one across the resize and not across two further erases at the same size.
    // Erasing therefore reuses the painting made for the current size.
    erase();
    const int before = d.paints;
    d.MoveWindow(0, 0, 500, 300);
    d.GetClientRect(&client);
    EXPECT_EQ(d.paints, before + 1);
    erase();
    erase();
    EXPECT_EQ(d.paints, before + 1);

    // The outer line is grey on the top (y 11) and left (x 5), and white on the right and bottom.
    // The inner line, one pixel further in, has the colours swapped. For w 500 the outer right
    // pixel is x 494 and the inner right is x 493.
    const int w = client.Width();
    const int h = client.Height();
    auto pixel = [&](int x, int y) { return target.GetDC()->GetPixel(x, y); };
    const COLORREF grey = CSettingsDialog::kFrameShadow;
    const COLORREF white = CSettingsDialog::kFrameLight;
    const struct {
        const char* edge;
        int x;
        int y;
        COLORREF colour;
    } frame[] = {{"outer top", w / 2, 11, grey},       {"outer left", 5, h / 2, grey},
                 {"outer right", w - 6, h / 2, white}, {"outer bottom", w / 2, h - 6, white},
                 {"inner top", w / 2, 12, white},      {"inner left", 6, h / 2, white},
                 {"inner right", w - 7, h / 2, grey},  {"inner bottom", w / 2, h - 7, grey}};
    for (const auto& f : frame) {
        SCOPED_TRACE(f.edge);
        EXPECT_EQ(pixel(f.x, f.y), f.colour);
    }
    // Inside the frame the dialog's gradient shows, not the frame's colours.
    EXPECT_NE(pixel(w / 2, 13), white);

    // Pages copy in their own client coordinates from the same picture.
    PrettyUI::CDIB fromPage;
    // The dialog's CopyBackground takes page coordinates and offsets them by the path page's
    // position. It must match, byte for byte, the base copy taken at that explicit offset: 4 by 4
    // pixels of 4 bytes each.
    const CRect pageRect = rectIn(d.m_PathSettings, d);
    ASSERT_TRUE(d.CopyBackground(&fromPage, CRect(0, 0, 4, 4)));
    PrettyUI::CDIB direct;
    ASSERT_TRUE(d.CBackground::CopyBackground(&direct, CRect(pageRect.TopLeft(), CSize(4, 4))));
    EXPECT_EQ(0, std::memcmp(fromPage.GetBits(), direct.GetBits(), 4 * 4 * 4));
}

TEST_F(SettingsDialogTest, WithoutAPaintedBackgroundNothingIsCopied) {
    // Never shown, so nothing has been painted, and the copy reports failure.
    SettingsProbe& d = open(false);
    PrettyUI::CDIB copy;
    EXPECT_FALSE(d.CopyBackground(&copy, CRect(0, 0, 10, 10)));
}

TEST_F(SettingsDialogTest, ALanguageChangeRelabelsTheItemsAndKeepsTheSelection) {
    settings::set<int>(keys::CurrentSettingsPage, 3, kMe);
    SettingsProbe& d = open();
    const std::vector<CString> english = d.items();
    // The dialog is relabelled while German is loaded. The language is switched back only after
    // the expected texts are read.
    CLangDictionary::Instance().SetLanguage(u"Deutsch");
    CLangDictionary::Instance().LoadLanguage();
    d.UpdateTexts();
    std::vector<CString> german;
    // The expected German texts are read before English is restored. The items must keep them,
    // since UpdateTexts is not called again.
    for (const char16_t* key : kItemKeys) german.push_back(CLangDictionary::Translate(key));
    CLangDictionary::Instance().SetLanguage(u"English");
    CLangDictionary::Instance().LoadLanguage();
    EXPECT_EQ(d.items(), german);
    EXPECT_NE(d.items(), english);
    // Relabelling keeps selection 3 and its page.
    EXPECT_EQ(d.m_PageCombo.GetCurSel(), 3);
    EXPECT_EQ(d.visible(), std::vector<int>{CSettingsDialog::IDD_SETTINGS_BACKUP_ADVANCED});
}

TEST_F(SettingsDialogTest, TheDestinationPagesRealtimeWarningReloadsTheGeneralPageThroughTheDialog) {
    // The .keep file creates the mount folder. The drives entry names D with that folder and the
    // kind cdrom.
    tree.write("mnt/dvd/.keep");
    tree.write("drives", "D\t" + (tree / "mnt/dvd").string() + "\tcdrom\t\t\t100\t50\n");
    settings::set<settings::backupmode>(keys::BackupMode, settings::BACKUP_REALTIME, kMe);
    SettingsProbe& d = open();
    // Cleared first, so its value at the end shows that the target change set it.
    d.m_ChooseUserAccountSettings.m_refreshUsersOnShow = false;
    CWnd* mode = d.m_BackupSettingsGeneral.GetDlgItem(dialogs::CSettingsBackupGeneral::IDC_MODE);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->SendMessage(CB_GETCURSEL), settings::BACKUP_REALTIME);
    // The target becomes D and the page's handler is called directly. The cdrom target with
    // realtime mode must show one box with that text, reset the general page's mode to manual, and
    // set m_refreshUsersOnShow.
    settings::set<CString>(keys::DriveName, u"D", kMe);
    d.m_PathSettings.OnTargetChanged();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown().front().text, CLangDictionary::Translate(u"MsgCDDVDBoNotSupportRealtime"));
    EXPECT_EQ(mode->SendMessage(CB_GETCURSEL), settings::BACKUP_MANUAL);
    EXPECT_TRUE(d.m_ChooseUserAccountSettings.m_refreshUsersOnShow);
}

TEST_F(SettingsDialogTest, ItTakesTheMainWindowsCallsUnlessAnotherTookThemBefore) {
    SettingsProbe& d = open();
    // Creating the dialog installs it as the settings pages access.
    EXPECT_EQ(dialogs::installedSettingsPagesAccess(), &d);
    d.pick(3);
    // After item 3 is picked, ShowFirstPage stores 0, selects item 0 and shows only the path page.
    d.ShowFirstPage();
    EXPECT_EQ(storedIndex(), 0);
    EXPECT_EQ(d.m_PageCombo.GetCurSel(), 0);
    EXPECT_EQ(d.visible(), std::vector<int>{CSettingsDialog::IDD_SETTINGS_PATH});

    // The general page's box is what the profile gets.
    settings::set<bool>(keys::ProcessOnlyNewFiles, true, kMe);
    d.ReloadPages();
    settings::set<bool>(keys::ProcessOnlyNewFiles, false, kMe);
    d.SaveProcessOnlyNewFiles();
    EXPECT_TRUE(settings::get<bool>(keys::ProcessOnlyNewFiles, kMe));

    // MarkBackupSizeOutdated clears the user accounts page's m_sizesKnown.
    d.m_ChooseUserAccountSettings.m_sizesKnown = true;
    d.MarkBackupSizeOutdated();
    EXPECT_FALSE(d.m_ChooseUserAccountSettings.m_sizesKnown);

    // A second dialog on the same parent does not take over the access, and destroying it leaves
    // the access with d. Only destroying d clears it to null.
    SettingsProbe second;
    ASSERT_TRUE(second.Create(CSettingsDialog::IDD, &parent));
    EXPECT_EQ(dialogs::installedSettingsPagesAccess(), &d);
    second.DestroyWindow();
    EXPECT_EQ(dialogs::installedSettingsPagesAccess(), &d);
    dialog.reset();
    EXPECT_EQ(dialogs::installedSettingsPagesAccess(), nullptr);
}

TEST_F(SettingsDialogTest, TheUserAccountsPageShowsAListOfTheStoragesUsersWhileItIsOpen) {
    SettingsProbe& d = open();
    // The list view holds one row per user handed in, here 2.
    d.ShowStorageUsers({{u"anna", true}, {u"judy", false}});
    CWnd* list = d.m_ChooseUserAccountSettings.GetDlgItem(dialogs::CSettingsChooseUser::IDC_USERS);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->SendMessage(LVM_GETITEMCOUNT), 2);
}

// ---- in the main window

class SettingsTabTest : public apptest::QuietWindowFixture {};

TEST_F(SettingsTabTest, TheWindowsCallsReachTheTabAndTheWizardEndsOnTheDestinationPage) {
    // No first-start wizard runs, the stored page is the language page (4) and the backup list is
    // empty. The wizard run clears the record's paths, and the box queue holds one IDOK answer.
    settings::set<bool>(keys::ShowWizardAtFirstStart, false, kMe);
    settings::set<int>(keys::CurrentSettingsPage, 4, kMe);
    settings::tools::SaveBackupList({});
    apptest::ScriptedWizardRunner wizard(1);
    wizard.edit = [](Wizard::WizardData& record) { record.paths.clear(); };
    boxes.answer(IDOK);
    apptest::IdleMainDialogServices idle;
    dialogs::CMainDialog window(nullptr, &idle);
    apptest::runMainWindow(window, [&] {
        // Tab 2 is the settings tab. The language page appears because the stored index is 4, and
        // its sink is the main window.
        CSettingsDialog& tab = window.m_tabs.m_SettingsTab;
        EXPECT_EQ(dialogs::installedSettingsPagesAccess(), &tab);
        EXPECT_EQ(tab.m_SettingsLanguage.sink, static_cast<dialogs::ILangSettingsEvents*>(&window));
        window.m_tabs.SelectTab(2);
        EXPECT_TRUE(tab.m_SettingsLanguage.IsWindowVisible());
        // The wizard button hands one record to the wizard. The tab then moves to the path page
        // and stores 0, so selecting the tab again shows the path page instead of the language
        // page.
        window.SendMessage(WM_COMMAND, MAKEWPARAM(dialogs::CMainDialog::IDC_WIZARD, BN_CLICKED), 0);
        EXPECT_EQ(wizard.handed.size(), 1u);
        EXPECT_EQ(tab.CurrentPage(), CSettingsDialog::IDD_SETTINGS_PATH);
        EXPECT_EQ(storedIndex(), 0);
        window.m_tabs.SelectTab(2);
        EXPECT_TRUE(tab.m_PathSettings.IsWindowVisible());
        EXPECT_FALSE(tab.m_SettingsLanguage.IsWindowVisible());

        // The storage's users reach the user accounts page without the
        // local accounts the window adds to its own list.
        window.OnUserListFinished({{u"anna", true}, {u"judy", false}});
        CWnd* users = tab.m_ChooseUserAccountSettings.GetDlgItem(dialogs::CSettingsChooseUser::IDC_USERS);
        ASSERT_NE(users, nullptr);
        EXPECT_EQ(users->SendMessage(LVM_GETITEMCOUNT), 2);
        EXPECT_GT(window.m_users.size(), 2u);
    });
    // When the run is over the tab no longer holds the access.
    EXPECT_EQ(dialogs::installedSettingsPagesAccess(), nullptr);
}

// The storage location chooser of a first start with the drive absent: the
// user takes a folder as the network share.
class ShareChoosingServices : public apptest::IdleMainDialogServices {
public:
    // Stands in for the user's choice: it sets a network share target with folder as its path,
    // counts the call and reports success.
    bool chooseStorageLocation(dialogs::CMainDialog&) override {
        settings::set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_NETWORK_SHARE, kMe);
        settings::set<CString>(keys::UncBackupPath, folder, kMe);
        ++chosen;
        return true;
    }
    CString folder;
    int chosen = 0;
};

// The wizard of a first start ends with drive D, which is absent: its backup
// asks where the storage goes, and the destination page then shows the share
// chosen there.
TEST_F(SettingsTabTest, AfterTheWizardAndTheStorageChooserTheDestinationPageShowsTheChosenShare) {
    // The wizard is due at first start, the target is drive D, which no drives entry describes,
    // and the wizard keeps the path %USERPROFILE%.
    settings::set<bool>(keys::ShowWizardAtFirstStart, true, kMe);
    settings::set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_DRIVE, kMe);
    settings::set<CString>(keys::DriveName, u"D", kMe);
    settings::tools::SaveBackupList({});
    apptest::ScriptedWizardRunner wizard(1);
    wizard.edit = [](Wizard::WizardData& record) { record.paths = {u"%USERPROFILE%"}; };
    boxes.answer(IDOK);
    ShareChoosingServices services;
    services.folder = u"/home/anna/backups";
    dialogs::CMainDialog window(nullptr, &services);
    apptest::runMainWindow(window, [&] {
        // The test waits for exactly one chooser call. The destination page must then show the
        // share option checked, the drive option unchecked and the chosen folder in the path
        // field.
        ASSERT_TRUE(apptest::pumpUntil([&] { return services.chosen == 1; }));
        window.m_tabs.SelectTab(2);
        dialogs::CPathSettings& page = window.m_tabs.m_SettingsTab.m_PathSettings;
        EXPECT_TRUE(page.IsWindowVisible());
        auto* share = dynamic_cast<PrettyUI::CPrettyRadioButton*>(page.GetDlgItem(dialogs::CPathSettings::IDC_TO_SHARE));
        auto* drive = dynamic_cast<PrettyUI::CPrettyRadioButton*>(page.GetDlgItem(dialogs::CPathSettings::IDC_TO_DRIVE));
        auto* path = dynamic_cast<PrettyUI::CPrettyEdit*>(page.GetDlgItem(dialogs::CPathSettings::IDC_PATH));
        ASSERT_TRUE(share && drive && path);
        EXPECT_EQ(1, share->GetCheck());
        EXPECT_EQ(0, drive->GetCheck());
        CString shown;
        path->m_Edit.GetWindowText(shown);
        EXPECT_EQ(services.folder, shown);
    });
    ::clearOperationQueue(false);
}

// ---- a page that cannot be made

// Run in a process of its own by the test below: the destination page's
// template holds an item of a kind that does not exist.
TEST(SettingsDialogChild, DISABLED_APageThatCannotBeMade) {
    // Disabled, so it runs only when the parent test starts it with
    // --gtest_also_run_disabled_tests. Outside the fixture, it sets up fonts, settings and the
    // profile itself.
    platform::gui::installDictionaryFonts();
    bool created = false;
    ASSERT_TRUE(settings::initialize(created));
    ASSERT_TRUE(settings::loadUserProfile(u"anna", true));
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"", WS_POPUP, CRect(0, 0, 600, 340), nullptr, 0));
    CSettingsDialog dialog;
    // The template registered for the path page's id holds one item of an unknown class, so making
    // that page fails inside Create.
    platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
        CSettingsDialog::IDD_SETTINGS_PATH,
        {500, 236},
        WS_CHILD,
        {platform::gui::DialogItem{1, u"NoSuchWindowKind", {0, 0, 10, 10}, WS_VISIBLE, 0, u""}}});
    // Create is expected to end the process. _exit(7) is reached only if it returns, and 7 would
    // fail the parent's check for 255.
    dialog.Create(CSettingsDialog::IDD, &parent);
    _exit(7);
}

TEST_F(SettingsDialogTest, APageThatCannotBeMadeEndsTheProcessNamingTheCondition) {
    // The parent's settings are shut down while the child runs and initialized again once it has
    // finished.
    settings::shutdown();
    QProcess child;
    child.start(
        QCoreApplication::applicationFilePath(),
        {"--gtest_filter=SettingsDialogChild.DISABLED_APageThatCannotBeMade", "--gtest_also_run_disabled_tests"});
    // The wait is capped at 30000 ms, and the exit code and output are checked only after the
    // child has finished.
    ASSERT_TRUE(child.waitForFinished(30000));
    bool created = false;
    EXPECT_TRUE(settings::initialize(created));
    const std::string out = child.readAllStandardOutput().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    // On failure the child's output is printed, which shows how far it got.
    EXPECT_EQ(child.exitCode(), 255) << out;
    EXPECT_NE(out.find("Assertion condition (m_PathSettings.Create(IDD_SETTINGS_PATH, this)) failed"),
              std::string::npos)
        << out;
}

}  // namespace
