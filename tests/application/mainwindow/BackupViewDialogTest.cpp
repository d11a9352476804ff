// The backup page: loading and saving the list with its special rows, the
// fixed entries by the mail programs present, config.ini's special and custom
// items, the delete command, the choosers behind the special rows, and the
// refusals that keep the stored list whole.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>

#include <filesystem>
#include <list>

#include "application/IdleMainDialogServices.h"
#include "application/PageDoubles.h"
#include "application/mainwindow/BackupViewDialog.h"
#include "application/mainwindow/MainDialog.h"
#include "application/program/PrivateMessages.h"
#include "platform/files/FileApi.h"
#include "platform/mail/MailEnvironment.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/shell/IconProvider.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/gdi/Icons.h"
#include "platform_gui/resources/IconService.h"
#include "platform_gui/ui/Window.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "support/ManualTimerClock.h"
#include "support/RealInput.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestMailEnvironment.h"
#include "support/TestToolkitHost.h"

namespace {

namespace fs = std::filesystem;
using dialogs::CBackupViewDialog;
using settings::tools::BackupListEntry;

// One list row as the tests compare it: full path, tick, and backup time in seconds. The defaulted
// == lets whole vectors of rows be compared with EXPECT_EQ and searched with std::find.
struct Row {
    CString path;
    bool checked;
    int64_t time;
    bool operator==(const Row&) const = default;
};

// Lets gtest print a Row in failure messages as its UTF-8 path, a "checked" mark and the time,
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.path.toUtf8() << (row.checked ? " checked " : " ") << row.time;
}

// A main window that only notes the backup questions it is sent.
class AskingMainDialog : public dialogs::CMainDialog {
public:
    using CMainDialog::CMainDialog;
    // Number of WM_ASK_BACKUP_ALL messages received; the realtime test sets it back to zero before
    // each case, so each case sees only its own questions.
    int asked = 0;

protected:
    // Counts the question, then passes every message, that one included, to the base class, so the
    // main dialog still handles it.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == dialogs::WM_ASK_BACKUP_ALL) ++asked;
        return CMainDialog::OnWndMsg(message, wParam, lParam, result);
    }
};

using QuietServices = apptest::IdleMainDialogServices;

// Each test gets a fresh temporary tree with the user and system config directories pointed into
// it, a newly loaded profile "tester", a visible popup parent, and a page that is not created
// until a test asks for it.
class BackupViewDialogTest : public ::testing::Test {
protected:
    // The scripted message boxes and the icon service are registered before any window exists, so
    // every box and icon the page asks for goes to these members.
    void SetUp() override {
        platform::gui::installDictionaryFonts();
        platform::setMessageBoxService(&boxes);
        platform::setIconProvider(&icons);
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        ASSERT_TRUE(settings::loadUserProfile(u"tester", true));
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, CRect(100, 100, 620, 500), nullptr, 0));
    }
    // Undoes SetUp in reverse: the page before its parent, then settings, then the services are
    // unregistered so no later test reaches this fixture's members through them.
    void TearDown() override {
        // Guarded because several tests never create the page.
        if (page.GetSafeHwnd()) page.DestroyWindow();
        parent.DestroyWindow();
        settings::shutdown();
        platform::setIconProvider(nullptr);
        platform::setMessageBoxService(nullptr);
    }

    void create() { ASSERT_TRUE(page.Create(CBackupViewDialog::IDD, &parent)); }
    // Creates the page only on first use, so a test can store entries first and then show them; a
    // second call only reloads.
    void load() {
        if (!page.GetSafeHwnd()) create();
        page.LoadList();
    }
    // Writes to the profile directly, bypassing the page, to set up what LoadList will read.
    static void store(const std::list<BackupListEntry>& entries) { settings::tools::SaveBackupList(entries); }
    // Reads what the profile holds right now, independent of the page's rows, so tests can check
    // what SaveList or a removal wrote.
    static std::list<BackupListEntry> stored() {
        std::list<BackupListEntry> entries;
        settings::tools::LoadBackupList(entries, settings::kCurrentUserProfile);
        return entries;
    }
    static CString text(const char16_t* key) { return settings::get<CString>(key, settings::kCurrentUserProfile); }
    static void setText(const char16_t* key, const CString& value) {
        settings::set<CString>(key, value, settings::kCurrentUserProfile);
    }
    // config.ini is looked up under the system directory named by BRIMVEL_SYSTEM_CONFIG_DIR below,
    // so each test writes its own.
    void configIni(const std::string& content) { tree.write("system/config.ini", content); }

    // Reads the list control row by row in its display order; the time comes from the row's backup
    // date as seconds.
    std::vector<Row> rows() const {
        std::vector<Row> result;
        const auto& list = page.m_BackupList;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            result.push_back(
                Row{list.GetItemFullName(row), list.IsItemChecked(row), list.GetItemBackupDate(row).GetTime()});
        }
        return result;
    }
    std::vector<CString> paths() const {
        std::vector<CString> result;
        for (const Row& row : rows()) result.push_back(row.path);
        return result;
    }
    // Sorted, so checks do not depend on the order the list itself keeps.
    std::vector<CString> sortedPaths() const {
        std::vector<CString> result = paths();
        std::sort(result.begin(), result.end());
        return result;
    }
    // Gives -1 when no row has the path; tests rely on this both to prove a row is gone and, with
    // ASSERT_GE, that it exists.
    int rowOf(const CString& path) const { return page.m_BackupList.FindItem(path, true); }

    // Declared first on purpose: members are built in declaration order, so the ScopedEnv members
    // below can form paths inside the tree, and they are destroyed before it.
    testsupport::TempTree tree;
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (tree / "config").string()};
    testsupport::ScopedEnv system_{"BRIMVEL_SYSTEM_CONFIG_DIR", (tree / "system").string()};
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScriptedMessageBoxService boxes;
    // The program's icons, as the program installs them.
    platform::gui::IconService icons;
    testsupport::TestToolkitHost host;
    // The mail environment the page consults; tests set its version, namespace and unreadable
    // fields before loading to choose which mail rows appear.
    testsupport::TestMailEnvironment mail;
    testsupport::ManualTimerClock clock;
    apptest::RecordingWatches watches;
    CWnd parent;
    CBackupViewDialog page;
};

// The mail rows and the file types row are stored as their bare prefix, while their full texts
// live in separate keys. Loading joins each prefix with its key into one row; saving splits the
// row back into prefix and key.
TEST_F(BackupViewDialogTest, SavingAndLoadingKeepChecksDatesAndTheFullSpecialRows) {
    // Version 11 and the namespace keep the ///O/ and ///E/ rows, as the fixed-items table below
    // shows.
    mail.outlookVersion = 11;
    mail.storeNamespace = true;
    const std::string home = (tree / "home").string();
    fs::create_directories(tree / "home" / "Docs");
    store({{CString::fromUtf8(home + "/Docs"), true, 1700000000},
           {u"///O/", true, 1700000100},
           {u"///E/", false, 0},
           {u"///FTC/", true, 1700000200}});
    setText(settings::keys::OutlookFolders,
            u"///O/Inbox\x0E"
            u"Sent");
    setText(settings::keys::OExpressFolders,
            u"///E/\x0B"
            u"Local");
    setText(settings::keys::FileTypeList, u"///FTC/doc|xls");
    load();
    const std::vector<Row> first = rows();
    EXPECT_NE(first.end(),
              std::find(first.begin(), first.end(), Row{CString::fromUtf8(home + "/Docs"), true, 1700000000}));
    EXPECT_NE(first.end(), std::find(first.begin(), first.end(),
                                     Row{u"///O/Inbox\x0E"
                                         u"Sent",
                                         true, 1700000100}));
    EXPECT_NE(first.end(), std::find(first.begin(), first.end(),
                                     Row{u"///E/\x0B"
                                         u"Local",
                                         false, 0}));
    EXPECT_NE(first.end(), std::find(first.begin(), first.end(), Row{u"///FTC/doc|xls", true, 1700000200}));
    // %USERPROFILE% was never stored: the page adds it as a fixed row, unchecked and with time 0.
    EXPECT_NE(first.end(), std::find(first.begin(), first.end(), Row{u"%USERPROFILE%", false, 0}));

    // The key is blanked first, so the checks below prove SaveList takes the folder text from the
    // row and not from the key.
    setText(settings::keys::OutlookFolders, u"");
    page.SaveList();
    // No stored path may carry the folder text; it belongs only in the key.
    for (const BackupListEntry& entry : stored()) EXPECT_EQ(-1, entry.path.Find(u"Inbox")) << entry.path.toUtf8();
    EXPECT_EQ(
        u"///O/Inbox\x0E"
        u"Sent",
        text(settings::keys::OutlookFolders));
    // After a save, a reload must give back exactly the first rows, in the same order.
    page.LoadList();
    EXPECT_EQ(first, rows());
}

// Each case sets the mail state and the saved rows, then compares against what AddFixedItems
// leaves. %USERPROFILE% and ///FTC/ are added in every case. Version 8 turns ///O/ into ///97/,
// version 11 turns ///97/ into ///O/, and with no mail program both rows are dropped.
TEST_F(BackupViewDialogTest, FixedItemsFollowTheMailProgramsPresent) {
    const struct {
        const char* name;
        int outlook;
        bool storeNamespace;
        std::vector<CString> saved;
        std::vector<CString> expected;  // sorted as the list sorts
    } cases[] = {
        {"no mail", 0, false, {u"///O/", u"///97/"}, {u"%USERPROFILE%", u"///FTC/"}},
        // A saved mail client row stays; only its adding needs the namespace.
        {"saved express row", 0, false, {u"///E/"}, {u"%USERPROFILE%", u"///FTC/", u"///E/"}},
        {"outlook 97", 8, false, {u"///O/"}, {u"%USERPROFILE%", u"///FTC/", u"///97/"}},
        {"later outlook", 11, false, {u"///97/"}, {u"%USERPROFILE%", u"///FTC/", u"///O/"}},
        {"store namespace", 0, true, {}, {u"%USERPROFILE%", u"///FTC/", u"///E/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mail.outlookVersion = c.outlook;
        mail.storeNamespace = c.storeNamespace;
        std::list<BackupListEntry> entries;
        for (const CString& path : c.saved) entries.push_back({path, false, 0});
        // AddFixedItems is static and works only on the list it is given, so no page window is
        // needed.
        CBackupViewDialog::AddFixedItems(entries);
        std::vector<CString> got;
        for (const BackupListEntry& entry : entries) got.push_back(entry.path);
        // Both sides are sorted because only which entries are present is checked, not their
        // order.
        std::vector<CString> expected = c.expected;
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, got);
    }
    // Without a registered environment there is no mail program; a saved
    // special entry in another case is not added twice.
    platform::setMailEnvironment(nullptr);
    // Three entries go in. ///O/ is dropped because there is no mail program. The lower-case
    // ///ftc/ and %userprofile% count as already present, so nothing is added and two entries
    // remain.
    std::list<BackupListEntry> entries{{u"///ftc/", false, 0}, {u"%userprofile%", false, 0}, {u"///O/", false, 0}};
    CBackupViewDialog::AddFixedItems(entries);
    EXPECT_EQ(2u, entries.size());
    // Registers the fixture's environment again for the rest of the test and for TearDown.
    platform::setMailEnvironment(&mail);
}

// In [Special Items] only the value "enabled", in any case, keeps an item; "no" drops ///FTC/. In
// the second file ///E/ is dropped by "off" even though the namespace is present, while the two
// items left out of the file stay.
TEST_F(BackupViewDialogTest, SpecialItemsKeepOnlyEnabledInAnyCase) {
    mail.storeNamespace = true;
    configIni("[Special Items]\nOutlook Express=ENABLED\nDefault file types=no\nMy Documents=enabled\n");
    load();
    EXPECT_EQ((std::vector<CString>{u"%USERPROFILE%", u"///E/"}), sortedPaths());
    configIni("[Special Items]\nOutlook Express=off\n");
    // LoadList on an existing page reads config.ini again.
    page.LoadList();
    EXPECT_EQ((std::vector<CString>{u"%USERPROFILE%", u"///FTC/"}), sortedPaths());
}

// A custom path differing only in case is stored checked, to show that the protection of custom
// items matches the exact path only.
TEST_F(BackupViewDialogTest, CustomItemsStandUncheckedAndOnlyTheirExactPathIsKept) {
    const std::string custom = (tree / "shared" / "Team").string();
    const std::string other = (tree / "shared" / "team").string();
    fs::create_directories(custom);
    fs::create_directories(other);
    // The ';' line is a comment. The row is still found by the bare path, so the trailing "//" is
    // not part of it.
    configIni("[Custom Items]\n; the team folder\n" + custom + "//\n");
    store({{CString::fromUtf8(other), true, 5}});
    load();
    const int row = rowOf(CString::fromUtf8(custom));
    ASSERT_GE(row, 0);
    EXPECT_FALSE(page.m_BackupList.IsItemChecked(row));
    EXPECT_EQ(0, page.m_BackupList.GetItemBackupDate(row).GetTime());
    EXPECT_TRUE(page.m_customItems.contains(CString::fromUtf8(custom)));

    // Even checked, the custom row survives the removal, while the checked path differing only in
    // case is removed.
    page.SetItemCheck(rowOf(CString::fromUtf8(custom)), true);
    page.RemoveCheckedItems();
    EXPECT_GE(rowOf(CString::fromUtf8(custom)), 0);
    EXPECT_EQ(-1, rowOf(CString::fromUtf8(other)));
}

// Seven rows are stored. Only the checked folder rows a and Docs go; the checked special rows
// stay. Five rows remain.
TEST_F(BackupViewDialogTest, RemoveCheckedItemsTakesOnlyCheckedFileSystemRows) {
    mail.outlookVersion = 11;
    for (const char* name : {"a", "b", "Docs", "docs"}) fs::create_directories(tree / "data" / name);
    const auto at = [this](const char* name) { return CString::fromUtf8((tree / "data" / name).string()); };
    store({{at("a"), true, 0},
           {at("b"), false, 0},
           {at("Docs"), true, 0},
           {at("docs"), false, 0},
           {u"%USERPROFILE%", true, 0},
           {u"///O/", true, 0},
           {u"///FTC/", true, 0}});
    load();
    // Names differing only in case are two rows.
    EXPECT_GE(rowOf(at("Docs")), 0);
    EXPECT_GE(rowOf(at("docs")), 0);
    page.RemoveCheckedItems();
    std::vector<CString> left = paths();
    std::sort(left.begin(), left.end());
    std::vector<CString> expected{at("b"), at("docs"), u"%USERPROFILE%", u"///O/", u"///FTC/"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, left);
    // The stored count already matches after the removal, so RemoveCheckedItems saves the list
    // itself.
    EXPECT_EQ(5u, stored().size());
}

TEST_F(BackupViewDialogTest, CancelledChoosersUncheckTheirRows) {
    mail.outlookVersion = 11;
    store({{u"///O/", true, 0}, {u"///FTC/", true, 0}});
    load();
    // No file-types chooser yet: Cancel.
    page.EditItem(rowOf(u"///FTC/"));
    EXPECT_FALSE(page.m_BackupList.IsItemChecked(rowOf(u"///FTC/")));

    // While this chooser double exists, the page uses it; above, with none, the edit behaved as
    // Cancel.
    apptest::ScriptedFileTypesChooser types;
    page.SetItemCheck(rowOf(u"///FTC/"), true);
    page.OnItemDoubleClick(rowOf(u"///FTC/"));
    // The chooser was asked once, given an empty text because no types are chosen yet. With no
    // answer scripted it cancels, which unchecks the row.
    EXPECT_EQ((std::vector<CString>{u""}), types.asked);
    EXPECT_FALSE(page.m_BackupList.IsItemChecked(rowOf(u"///FTC/")));

    // Choosing no folders leaves the Outlook row unchecked.
    apptest::ScriptedOutlookFoldersChooser folders;
    // Chosen with only the bare prefix means no folders. The row is unchecked, and the prefix
    // alone is written to the key.
    folders.answer = {dialogs::OutlookFoldersChooser::Choice::Result::Chosen, u"///O/"};
    // Ticking the mail row opens the folder chooser in the mode of that row.
    page.OnItemChecked(rowOf(u"///O/"));
    ASSERT_EQ(1u, folders.asked.size());
    EXPECT_EQ(dialogs::OutlookFoldersChooser::Mode::Outlook, folders.asked[0].first);
    EXPECT_FALSE(page.m_BackupList.IsItemChecked(rowOf(u"///O/")));
    EXPECT_EQ(u"///O/", text(settings::keys::OutlookFolders));

    // Folders that cannot be read change nothing.
    page.SetItemCheck(rowOf(u"///O/"), true);
    folders.answer = {dialogs::OutlookFoldersChooser::Choice::Result::Unavailable, u""};
    page.EditItem(rowOf(u"///O/"));
    EXPECT_TRUE(page.m_BackupList.IsItemChecked(rowOf(u"///O/")));
}

// Manual mode with types keeps the row checked and asks nothing. In realtime, an empty answer or a
// cancel unchecks the row. Only a real answer in realtime sends one backup question to the main
// window.
TEST_F(BackupViewDialogTest, ChosenFileTypesRenameTheRowAndAskForABackupOnlyInRealtimeMode) {
    QuietServices services;
    // A real main window must exist to receive WM_ASK_BACKUP_ALL.
    AskingMainDialog main(nullptr, &services);
    ASSERT_TRUE(main.Create(dialogs::CMainDialog::IDD));
    apptest::ScriptedFileTypesChooser types;
    store({{u"///FTC/", false, 0}});
    load();
    const struct {
        settings::backupmode mode;
        std::optional<CString> answer;
        bool checked;
        int asked;
    } cases[] = {
        {settings::BACKUP_MANUAL, CString(u"doc|pdf"), true, 0},
        {settings::BACKUP_REALTIME, CString(u""), false, 0},
        {settings::BACKUP_REALTIME, std::nullopt, false, 0},
        {settings::BACKUP_REALTIME, CString(u"jpg"), true, 1},
    };
    for (const auto& c : cases) {
        settings::set<settings::backupmode>(settings::keys::BackupMode, c.mode, settings::kCurrentUserProfile);
        types.answer = c.answer;
        main.asked = 0;
        watches.calls.clear();
        const int row = page.m_BackupList.FindItem(u"///FTC/", false);
        page.EditItem(row >= 0 ? row : 0);
        EXPECT_EQ(c.checked, page.m_BackupList.IsItemChecked(0));
        EXPECT_EQ(c.asked, main.asked);
        // A cancel (nullopt) leaves the key as the previous case left it, so the key is checked
        // only when there was an answer.
        if (c.answer) {
            EXPECT_EQ(u"///FTC/" + *c.answer, text(settings::keys::FileTypeList));
        }
        // Every edit, cancels included, sends exactly one watch call naming the key's text after
        // the edit.
        EXPECT_EQ(std::vector<std::string>{"types " + text(settings::keys::FileTypeList).toUtf8()}, watches.calls);
    }
    main.DestroyWindow();
}

// When detection throws out of LoadList, a later SaveList must leave both the stored list and the
// folder key as they were.
TEST_F(BackupViewDialogTest, AFailedOutlookDetectionLeavesTheStoredListUntouched) {
    store({{u"///O/", true, 7}, {u"%USERPROFILE%", true, 8}});
    setText(settings::keys::OutlookFolders, u"///O/Inbox");
    // The folder key is added as a last pseudo-row, so one comparison covers both the list and the
    // key.
    const auto snapshot = [] {
        std::vector<Row> result;
        for (const BackupListEntry& entry : stored()) result.push_back(Row{entry.path, entry.checked, entry.time});
        result.push_back(Row{text(settings::keys::OutlookFolders), false, 0});
        return result;
    };
    const std::vector<Row> before = snapshot();
    mail.outlookUnreadable = true;
    // The page is created outside the try, so the exception caught can only come from LoadList.
    create();
    try {
        page.LoadList();
        FAIL() << "the detection failure did not leave LoadList";
    } catch (const std::exception& e) {
        EXPECT_STREQ("Exception caught during Outlook detection, please contact support.", e.what());
    }
    // The save after the failed load is the step under test.
    page.SaveList();
    page.DestroyWindow();
    EXPECT_EQ(before, snapshot());
}

TEST_F(BackupViewDialogTest, PathsTheProfileCannotHoldAreRefused) {
    // Load and save first, so the counts taken next include the fixed rows and do not change just
    // because the page saved.
    load();
    page.SaveList();
    const size_t storedBefore = stored().size();
    const size_t rowsBefore = rows().size();
    const struct {
        const char* name;
        CString path;
        const char16_t* key;
    } cases[] = {
        {"bar", CString::fromUtf8((tree / "a|b").string()), u"ErrPathHasBar"},
        {"undecodable", CString::fromUtf8((tree / "caf").string()) + CString(u"\xDCE9"), u"ErrPathNotStorable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // AddItem refuses the path, returns false and shows a box with the key; the rows and the
        // stored list are compared after the loop.
        EXPECT_FALSE(page.AddItem(c.path, true));
        ASSERT_FALSE(boxes.shown().empty());
        EXPECT_EQ(c.key, boxes.shown().back().key);
        EXPECT_EQ(0x101u, boxes.shown().back().style);
    }
    EXPECT_EQ(rowsBefore, rows().size());
    EXPECT_EQ(storedBefore, stored().size());
}

// Notes every icon request and refuses the plain one, so that every path is
// asked for again by its attributes.
class RecordingIconProvider final : public platform::IconProvider {
public:
    struct Request {
        CString path;
        DWORD attributes;
        bool byAttributes;
        bool operator==(const Request&) const = default;
    };

    // Notes every request. A plain request, without SHGFI_USEFILEATTRIBUTES, fails, so the caller
    // must ask again by attributes. That request gets a solid 32 by 32 picture and an all-zero
    // mask of 4 bytes per row, one bit per pixel.
    bool describe(const CString& path, DWORD attributes, UINT flags, platform::ShellItemInfo& info) const override {
        const bool byAttributes = (flags & SHGFI_USEFILEATTRIBUTES) != 0;
        requests.push_back({path, attributes, byAttributes});
        if (!byAttributes) return false;
        info.icon.width = info.icon.height = 32;
        info.icon.argb.assign(32 * 32, 0xFF336699u);
        info.icon.mask.assign(4 * 32, 0);
        return true;
    }

    // Mutable because describe is a const override.
    mutable std::vector<Request> requests;
};

// Prints a request in failure messages as its path, its attributes and whether it was asked by
// attributes.
std::ostream& operator<<(std::ostream& out, const RecordingIconProvider::Request& request) {
    return out << request.path.toUtf8() << " " << request.attributes << (request.byAttributes ? " by attributes" : "");
}

// The shares file maps a share name to its mount directory, separated by a tab. A path on a
// mounted share is asked for by its mounted path, first plainly and then with the directory
// attribute. A share that is not mounted is never asked for, but its row is still added.
TEST_F(BackupViewDialogTest, ANetworkPathIsReadBeforeTheShellIsAskedForItsIcon) {
    using Request = RecordingIconProvider::Request;
    fs::create_directories(tree / "mnt" / "docs" / "Letters");
    fs::create_directories(tree / "home" / "Photos");
    tree.write("shares", "\\\\nas\\docs\t" + (tree / "mnt" / "docs").string() + "\n");
    testsupport::ScopedEnv shares("BRIMVEL_SHARES", (tree / "shares").string());
    load();
    RecordingIconProvider recording;
    // Installed after load, so only the requests AddItem makes are recorded.
    platform::setIconProvider(&recording);
    const CString mounted = CString::fromUtf8((tree / "mnt" / "docs" / "Letters").string());
    const CString local = CString::fromUtf8((tree / "home" / "Photos").string());
    const struct {
        const char* name;
        CString path;
        std::vector<Request> asked;
    } cases[] = {
        {"a folder on a mounted share",
         u"\\\\nas\\docs\\Letters",
         {{mounted, 0, false}, {mounted, FILE_ATTRIBUTE_DIRECTORY, true}}},
        {"a share that is not mounted", u"\\\\gone\\docs\\Letters", {}},
        {"a local folder", local, {{local, 0, false}, {local, 0, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recording.requests.clear();
        EXPECT_TRUE(page.AddItem(c.path, false));
        EXPECT_EQ(c.asked, recording.requests);
        EXPECT_GE(rowOf(c.path), 0);
    }
}

// With BRIMVEL_SCREENSHOT_DIR set (scripts/screenshots) the page with its
// rows is saved as backup-page.png.
TEST_F(BackupViewDialogTest, ShowsItsRows) {
    mail.outlookVersion = 11;
    for (const char* name : {"Photos", "Letters"}) fs::create_directories(tree / "home" / name);
    store({{CString::fromUtf8((tree / "home" / "Photos").string()), true, 1700000000},
           {CString::fromUtf8((tree / "home" / "Letters").string()), false, 0},
           {u"///O/", true, 1700003600}});
    load();
    page.SetupColumns();
    page.MoveWindow(0, 0, 503, 300, TRUE);
    page.ShowWindow(SW_SHOW);
    page.UpdateWindow();
    // Three stored rows plus the added %USERPROFILE% and ///FTC/ rows give 5. Photos and ///O/ are
    // checked, giving 2.
    EXPECT_EQ(5, page.GetItemCount());
    EXPECT_EQ(2, page.GetCheckedCount());
    if (const char* folder = std::getenv("BRIMVEL_SCREENSHOT_DIR")) {
        QWidget* widget = platform::gui::windowWidget(parent.GetSafeHwnd());
        ASSERT_NE(nullptr, widget);
        fs::create_directories(folder);
        EXPECT_TRUE(widget->grab().toImage().save(QString::fromUtf8(folder) + "/backup-page.png"));
    }
}

// A folder's row shows the folder's small icon whole: every pixel of the
// icon's picture is drawn, none lost to a large icon shrunk into the row.
TEST_F(BackupViewDialogTest, AFoldersIconIsDrawnWhole) {
    fs::create_directories(tree / "home" / "Photos");
    const CString folder = CString::fromUtf8((tree / "home" / "Photos").string());
    store({{folder, true, 0}});
    load();
    page.SetupColumns();
    page.MoveWindow(0, 0, 503, 300, TRUE);
    page.ShowWindow(SW_SHOW);
    page.UpdateWindow();
    SHFILEINFOW info{};
    // The real shell is asked for the small icon, which must be 16 by 16, so that its every pixel
    // can be looked for in the row.
    ASSERT_TRUE(SHGetFileInfoW(folder, 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON));
    ASSERT_NE(nullptr, info.hIcon);
    platform::IconImage icon;
    ASSERT_TRUE(platform::iconImage(info.hIcon, icon));
    DestroyIcon(info.hIcon);
    ASSERT_EQ(16, icon.width);
    ASSERT_EQ(16, icon.height);
    auto* list = dynamic_cast<CListCtrl*>(page.GetDlgItem(CBackupViewDialog::IDC_BACKUP_LIST));
    ASSERT_NE(list, nullptr);
    CRect bounds;
    ASSERT_TRUE(list->GetItemRect(rowOf(folder), &bounds, LVIR_BOUNDS));
    // Pending paints run before the grab, so the screenshot shows the drawn list.
    QCoreApplication::processEvents();
    const QImage shown =
        platform::gui::windowWidget(list->GetSafeHwnd())->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Where the list draws a row's icon.
    const QPoint at(bounds.left + 9, bounds.top + 2);
    int missing = 0;
    int drawn = 0;
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            // Masked pixels show the background, so only unmasked pixels are counted and compared.
            if (platform::gui::isMasked(icon, x, y)) continue;
            ++drawn;
            // Only the colour is compared; the alpha byte is dropped on both sides.
            const QRgb want = icon.argb[static_cast<size_t>(y * icon.width + x)] & 0xFFFFFFu;
            if ((shown.pixel(at.x() + x, at.y() + y) & 0xFFFFFFu) != want) ++missing;
        }
    }
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(0, missing) << missing << " of the icon's " << drawn << " pixels are not drawn";
}

// A drag down the tick column released below the list, the usual end of a
// drag that scrolled, checks every row from the pressed one to the last. With
// BRIMVEL_SCREENSHOT_DIR set the page is saved as backup-page-drag-checked.png.
TEST_F(BackupViewDialogTest, ADragDownTheTicksReleasedBelowTheListChecksTheRowsOnTheWay) {
    // With the added %USERPROFILE% and ///FTC/ rows, the list has 5 rows.
    for (const char* name : {"Photos", "Letters", "Music"}) fs::create_directories(tree / "home" / name);
    store({{CString::fromUtf8((tree / "home" / "Photos").string()), false, 1700000000},
           {CString::fromUtf8((tree / "home" / "Letters").string()), false, 0},
           {CString::fromUtf8((tree / "home" / "Music").string()), false, 0}});
    load();
    page.SetupColumns();
    page.MoveWindow(0, 0, 503, 300, TRUE);
    page.ShowWindow(SW_SHOW);
    page.UpdateWindow();
    // Fixed rows may load checked, so every row is cleared to start from zero.
    for (int row = 0; row < page.GetItemCount(); ++row) page.SetItemCheck(row, false);
    ASSERT_EQ(page.GetCheckedCount(), 0);
    auto* list = dynamic_cast<CListCtrl*>(page.GetDlgItem(CBackupViewDialog::IDC_BACKUP_LIST));
    ASSERT_NE(list, nullptr);
    // Drawn once, so the list knows where its ticks are.
    list->UpdateWindow();
    // From the first folder row, under the file types row.
    CRect first;
    ASSERT_TRUE(list->GetItemRect(1, &first, LVIR_BOUNDS));
    CRect client;
    list->GetClientRect(&client);
    // 38 pixels in from the row's left edge is taken as the tick of row 1.
    const POINT tick{first.left + 38, first.CenterPoint().y};
    testsupport::input::press(*list, tick);
    // A short move inside the list first, so the gesture is a drag before it leaves the list.
    testsupport::input::move(*list, POINT{tick.x, tick.y + 8});
    testsupport::input::move(*list, POINT{tick.x, client.bottom + 20});
    testsupport::input::release(*list, POINT{tick.x, client.bottom + 20});
    // Delivers events posted during the gesture before the ticks are counted.
    QCoreApplication::sendPostedEvents();
    page.UpdateWindow();
    // Rows 1 to 4 are checked, 4 of 5; row 0, above the pressed row, is not.
    EXPECT_EQ(page.GetCheckedCount(), page.GetItemCount() - 1);
    if (const char* folder = std::getenv("BRIMVEL_SCREENSHOT_DIR")) {
        QWidget* widget = platform::gui::windowWidget(parent.GetSafeHwnd());
        ASSERT_NE(nullptr, widget);
        fs::create_directories(folder);
        EXPECT_TRUE(widget->grab().toImage().save(QString::fromUtf8(folder) + "/backup-page-drag-checked.png"));
    }
}

}  // namespace
