// The main window's requests from outside and its two item dialogs: backups
// of given paths, the immediate backup, the drop restore and the backup-all
// question; the wizard run and the add-item command with scripted doubles;
// the storage location chooser. Runs go through the real queue onto a
// storage of a removable volume of the drive table.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "application/IdleMainDialogServices.h"
#include "application/MainWindowFixture.h"
#include "application/ModalRun.h"
#include "application/WizardDoubles.h"
#include "application/mainwindow/MainDialog.h"
#include "application/mainwindow/SettingsPagesAccess.h"
#include "application/program/PrivateMessages.h"
#include "application/wizard/BrowseForStorage.h"
#include "application/wizard/WizardData.h"
#include "backup/BackupStorageInfo.h"
#include "backup/FileStorageIndex.h"
#include "devices/DeviceFactory.h"
#include "devices/DeviceServices.h"
#include "filesystem/FileSystemItems.h"
#include "filesystem/FileTypeCollBackupItem.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "operations/StorageInfoOperation.h"
#include "operations/StorageServices.h"
#include "platform/com/Com.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/ProcessFlags.h"
#include "support/TestEnvironment.h"
#include "support/TestMailEnvironment.h"
#include "support/TestToolkitHost.h"

namespace {

namespace fs = std::filesystem;
using apptest::finish;
using apptest::pumpUntil;
using dialogs::CMainDialog;
using settings::kCurrentUserProfile;

// Counts the target re-checks that reach the window.
class RefreshCountingDialog : public CMainDialog {
public:
    using CMainDialog::CMainDialog;
    // Incremented before the base handler runs, so each message is both counted and handled as
    // usual.
    int refreshes = 0;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == dialogs::WM_REFRESH_STATE) ++refreshes;
        return CMainDialog::OnWndMsg(message, wParam, lParam, result);
    }
};

// Notes what the main window asks of the settings dialog.
class NotingPages final : public dialogs::SettingsPagesAccess {
public:
    // Installs itself as the window's access to the settings pages for its lifetime and removes
    // itself when destroyed, so the window's calls land in calls.
    NotingPages() { dialogs::installSettingsPagesAccess(this); }
    ~NotingPages() override { dialogs::installSettingsPagesAccess(nullptr); }
    // Only the reload, first-page and user-list calls are recorded; the others are ignored.
    void ReloadPages() override { calls.push_back("reload"); }
    void SaveProcessOnlyNewFiles() override {}
    void ShowFirstPage() override { calls.push_back("first page"); }
    void MarkUserListOutdated() override { calls.push_back("users outdated"); }
    void MarkBackupSizeOutdated() override {}
    void SetLanguageListener(dialogs::ILangSettingsEvents*) override {}
    void UpdateEncryptionControls() override {}
    void ShowStorageUsers(const std::vector<std::pair<CString, bool>>&) override {}
    std::vector<std::string> calls;
};

// Answers whether a run other than a scan is pending as told.
class PendingServices : public apptest::IdleMainDialogServices {
public:
    bool nonScanOperationPending() override { return pending; }
    bool pending = false;
};

class RequestsFixture : public apptest::MainWindowFixture {
protected:
    // Every test starts with the first-start wizard off, verification on and a backup list of two
    // unchecked rows, the user profile and the file type collection.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(apptest::MainWindowFixture::SetUp());
        settings::set<bool>(settings::keys::ShowWizardAtFirstStart, false, kCurrentUserProfile);
        settings::set<bool>(settings::keys::VerifyAlways, true, kCurrentUserProfile);
        // The backup page's own rows stay unchecked unless a test checks them.
        settings::tools::SaveBackupList({{u"%USERPROFILE%", false, 0}, {u"///FTC/", false, 0}});
    }
    void TearDown() override {
        ::clearOperationQueue(false);
        apptest::MainWindowFixture::TearDown();
    }

    void run(CMainDialog& dialog, const std::function<void()>& script) {
        apptest::runHostedMainWindow(dialog, host, script);
    }

    // An absolute path under the temp tree, in the form the window's lists and requests use.
    CString path(const std::string& relative) const { return CString::fromUtf8((home_ / relative).string()); }
    void write(const std::string& relative, const std::string& content) {
        // The parent folders are created first, so a path of any depth can be written; binary mode
        // writes the bytes unchanged.
        fs::create_directories((home_ / relative).parent_path());
        std::ofstream(home_ / relative, std::ios::binary) << content;
    }
    CString folder(const std::string& relative) {
        fs::create_directories(home_ / relative);
        return path(relative);
    }
    // The boxes shown since the `from`-th.
    std::vector<std::string> boxKeys(size_t from = 0) const {
        // A box is named by its key, or by its text when it has none, which is how exception
        // messages such as "scripted wizard failure" are matched.
        std::vector<std::string> keys;
        const std::vector<platform::MessageBoxRequest> shown = boxes.shown();
        for (size_t i = from; i < shown.size(); ++i)
            keys.push_back((shown[i].key.IsEmpty() ? shown[i].text : shown[i].key).toUtf8());
        return keys;
    }

    static PrettyUI::CBackupItemsList& backupList(CMainDialog& dialog) { return dialog.m_tabs.m_BackupTab.m_BackupList; }
    static int rowOf(PrettyUI::CBackupItemsList& list, const CString& path) { return list.FindItem(path, true); }
    // The checked rows' paths, sorted.
    static std::vector<CString> checkedRows(PrettyUI::CBackupItemsList& list) {
        std::vector<CString> checked;
        for (int row = 0; row < list.GetItemCount(); ++row)
            if (list.IsItemChecked(row)) checked.push_back(list.GetItemFullName(row));
        // Sorted so a comparison ignores the list's row order.
        std::sort(checked.begin(), checked.end());
        return checked;
    }
    static std::vector<CString> allRows(PrettyUI::CBackupItemsList& list) {
        std::vector<CString> rows;
        for (int row = 0; row < list.GetItemCount(); ++row) rows.push_back(list.GetItemFullName(row));
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    static LRESULT send(CMainDialog& dialog, UINT message, const CString& text) {
        // The text is copied into a local buffer that lives until SendMessage returns; the handler
        // runs synchronously, so the pointer in wParam stays valid while it is used.
        const std::u16string copy(text.view());
        return dialog.SendMessage(message, reinterpret_cast<WPARAM>(copy.c_str()), 0);
    }
    // Sends the click as a button would: the id in the low word of wParam and BN_CLICKED in the
    // high word.
    static void command(CMainDialog& dialog, UINT id) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    testsupport::TempTree home_;
    // HOME and every XDG folder point into the temp tree, so profiles, caches and storage are
    // fresh for each test.
    testsupport::ScopedEnv homeVariable_{"HOME", home_.root().string()};
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").string()};
    testsupport::ScopedEnv system_{"BRIMVEL_SYSTEM_CONFIG_DIR", (home_ / "system").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (home_ / "data").string()};
    testsupport::ScopedEnv cache_{"XDG_CACHE_HOME", (home_ / "cache").string()};
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", (home_ / "state").string()};
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::TestToolkitHost host;
};

// ---- without a worker: what is queued stays in the queue

using MainDialogRequestsTest = RequestsFixture;

// "", "|" and "||" hold no path; each is sent with the window hidden in invisible mode and on page
// 1, so the checks show that the request still shows the window and moves to page 0 while queuing
// nothing.
TEST_F(MainDialogRequestsTest, AnEmptyBackupRequestOnlyShowsTheWindow) {
    apptest::IdleMainDialogServices idle;
    CMainDialog dialog(nullptr, &idle);
    run(dialog, [&] {
        for (const CString& text : {CString(), CString(u"|"), CString(u"||")}) {
            SCOPED_TRACE(text.toUtf8());
            setInvisibleMode(true);
            dialog.ShowWindow(SW_HIDE);
            dialog.m_tabs.SelectTab(1);
            send(dialog, dialogs::WM_MAKE_BACKUP, text);
            EXPECT_TRUE(dialog.IsWindowVisible());
            EXPECT_EQ(0, dialog.m_currentPage);
            EXPECT_EQ(OperationNone, ::getCurrentOperationType());
        }
    });
    EXPECT_TRUE(boxes.shown().empty());
}

// The user profile row is checked. With the collection unchecked no box comes and page 3 stays;
// checked and answered with the second button, the box comes, the window moves to page 0 and
// nothing is queued; checked and answered with the first, a backup is queued. The queue and the
// run display are reset between cases.
TEST_F(MainDialogRequestsTest, TheBackupAllQuestionComesOnlyWithTheFileTypeCollectionChecked) {
    const struct {
        bool collectionChecked;
        int answer;
        std::vector<std::string> boxes;
        int queued;
    } cases[] = {{false, MSG_RESULT_FIRST, {}, OperationNone},
                 {true, MSG_RESULT_SECOND, {"AskUserBackupAll"}, OperationNone},
                 {true, MSG_RESULT_FIRST, {"AskUserBackupAll"}, OperationBackup}};
    settings::tools::SaveBackupList({{u"%USERPROFILE%", true, 0}, {u"///FTC/", false, 0}});
    apptest::IdleMainDialogServices idle;
    CMainDialog dialog(nullptr, &idle);
    run(dialog, [&] {
        PrettyUI::CBackupItemsList& list = backupList(dialog);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.collectionChecked << " " << c.answer);
            const size_t shownBefore = boxes.shown().size();
            list.SetItemCheck(list.FindItem(u"///FTC/", true), c.collectionChecked);
            dialog.m_tabs.SelectTab(3);
            // The answer is scripted before the box comes; with no checked collection no box is
            // asked, so none is scripted.
            if (c.collectionChecked) boxes.answer(c.answer);
            dialog.SendMessage(dialogs::WM_ASK_BACKUP_ALL, 0, 0);
            EXPECT_EQ(c.boxes, boxKeys(shownBefore));
            if (!c.boxes.empty()) {
                // Only the low 12 bits of the style are compared against the yes/no buttons and
                // the question icon.
                EXPECT_EQ(MSG_BUTTONS_YESNO | MSG_ICON_QUESTION, boxes.shown().back().style & 0xFFFu);
            }
            EXPECT_EQ(c.collectionChecked ? 0 : 3, dialog.m_currentPage);
            EXPECT_EQ(c.queued, ::getCurrentOperationType());
            ::clearOperationQueue(false);
            dialog.EndOperationDisplay();
        }
    });
}

// Counts the runs of the storage location chooser, answered as told, and the
// scheduled backups started; a chosen target is there.
class FirstTargetServices : public apptest::IdleMainDialogServices {
public:
    bool isTargetDevicePresent() override { return present; }
    // The chooser's answer also becomes the target's presence, so after OK the target counts as
    // present and the backup can go ahead.
    bool chooseStorageLocation(CMainDialog&) override {
        ++asked;
        present = answer;
        return answer;
    }
    bool startBackup() override {
        ++scheduled;
        return true;
    }
    bool present = false;
    bool answer = false;
    int asked = 0;
    int scheduled = 0;
};

// A first start whose target drive is not there, the wizard closed: the
// window's Start, the file manager's "Back up now" and the schedule each
// open the storage location chooser before the first backup. Cancel starts
// nothing; OK starts the backup.
TEST_F(MainDialogRequestsTest, EveryRoadToTheFirstBackupLetsTheUserChooseTheStorageFirst) {
    write("docs/one.txt", "one");
    const CString file = path("docs/one.txt");
    const struct {
        const char* road;
        std::function<void(CMainDialog&)> start;
    } roads[] = {
        {"Start", [](CMainDialog& dialog) { command(dialog, CMainDialog::IDC_START); }},
        {"the file manager", [&](CMainDialog& dialog) { send(dialog, dialogs::WM_MAKE_BACKUP, file); }},
        {"the schedule", [](CMainDialog& dialog) { dialog.RunScheduledBackup(); }},
    };
    // Each road gets its own first start: the mark set again, a drive target, a list holding docs,
    // and a fresh window, wizard double and services, so the counts start from zero.
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        settings::set<bool>(settings::keys::ShowWizardAtFirstStart, true, kCurrentUserProfile);
        settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_DRIVE,
                                                    kCurrentUserProfile);
        settings::tools::SaveBackupList({{folder("docs"), true, 0}});
        apptest::ScriptedWizardRunner wizard(IDCANCEL);
        FirstTargetServices services;
        CMainDialog dialog(nullptr, &services);
        // A road counts as started by a queued run other than a scan or by a call to startBackup,
        // so one check fits all three roads.
        const auto started = [&] { return ::nonScanOperationPending() || services.scheduled != 0; };
        run(dialog, [&] {
            // The first start hands the record to the wizard, which is scripted to cancel; the
            // road is tried only once that has happened.
            ASSERT_TRUE(pumpUntil([&] { return !wizard.handed.empty(); }));
            road.start(dialog);
            EXPECT_EQ(1, services.asked);
            EXPECT_FALSE(started());
            services.answer = true;
            road.start(dialog);
            EXPECT_EQ(2, services.asked);
            EXPECT_TRUE(started());
            ::clearOperationQueue(false);
            dialog.EndOperationDisplay();
        });
    }
}

// Counts the immediate backups asked for.
class BackupNowCountingDialog : public CMainDialog {
public:
    using CMainDialog::CMainDialog;
    int requests = 0;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == dialogs::WM_START_BACKUP_NOW) ++requests;
        return CMainDialog::OnWndMsg(message, wParam, lParam, result);
    }
};

// With BACKUP_MANUAL the start asks for no immediate backup; with BACKUP_REALTIME and
// BACKUP_AFTER_START it asks for one, which runs with trigger 2 and queues a backup of the checked
// docs folder.
TEST_F(MainDialogRequestsTest, BackupModesThreeAndFiveBackUpRightAfterTheStart) {
    write("docs/a.txt", "a");
    const struct {
        settings::backupmode mode;
        int requests;
    } cases[] = {{settings::BACKUP_MANUAL, 0}, {settings::BACKUP_REALTIME, 1}, {settings::BACKUP_AFTER_START, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        settings::tools::SaveBackupList({{path("docs"), true, 0}});
        settings::set<settings::backupmode>(settings::keys::BackupMode, c.mode, kCurrentUserProfile);
        apptest::IdleMainDialogServices idle;
        BackupNowCountingDialog dialog(nullptr, &idle);
        run(dialog, [&] {
            bool reached = false;
            // Queued after the start-up's own posts, so when it runs those have been handled and
            // the count is final.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { reached = true; }, Qt::QueuedConnection);
            EXPECT_TRUE(pumpUntil([&] { return reached; }));
            EXPECT_EQ(c.requests, dialog.requests);
            if (c.requests) {
                EXPECT_EQ(2, dialog.RunTrigger());
                EXPECT_EQ(OperationBackup, ::getCurrentOperationType());
            }
            ::clearOperationQueue(false);
        });
        // Set back to manual so the next case starts from the manual mode.
        settings::set<settings::backupmode>(settings::keys::BackupMode, settings::BACKUP_MANUAL, kCurrentUserProfile);
    }
    // The streamed message is evaluated only when the check fails, that is when at least one box
    // was shown.
    EXPECT_TRUE(boxes.shown().empty()) << boxKeys().front();
}

// ---- the wizard

class MainDialogWizardTest : public RequestsFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RequestsFixture::SetUp());
        // The mail environment gives the wizard its mail entries, two of them as the tests expect.
        mail.outlookVersion = 11;
        mail.storeNamespace = true;
        keep = folder("c/keep");
        dropped = folder("c/dropped");
        other = folder("c/other");
        added = folder("c/added");
        // Checked and unchecked folders are mixed with the profile, collection and ///O/ and ///E/
        // rows, and the target drive is E, so a finished wizard's changes to rows, checks and
        // drive can all be seen.
        settings::tools::SaveBackupList({{keep, true, 0},
                                         {dropped, true, 0},
                                         {other, false, 0},
                                         {u"%USERPROFILE%", true, 0},
                                         {u"///FTC/", true, 0},
                                         {u"///O/", true, 0},
                                         {u"///E/", false, 0}});
        settings::set<CString>(settings::keys::DriveName, u"E", kCurrentUserProfile);
    }

    static std::vector<bool> checks(PrettyUI::CBackupItemsList& list) {
        std::vector<bool> marks;
        // Keeps the row order, unlike checkedRows, so a reordered list also shows.
        for (int row = 0; row < list.GetItemCount(); ++row) marks.push_back(list.IsItemChecked(row));
        return marks;
    }

    testsupport::TestMailEnvironment mail;
    CString keep, dropped, other, added;
};

TEST_F(MainDialogWizardTest, AFinishedWizardLeavesExactlyItsPathsAndMailEntriesCheckedAndStartsABackup) {
    apptest::ScriptedWizardRunner wizard(1);
    wizard.edit = [&](Wizard::WizardData& record) {
        record.driveName = u"F";
        // other, unchecked before, and added, not in the list, are chosen; dropped is left out;
        // only the mail store entries stay checked.
        record.paths = {keep, other, added};
        for (MailItemEntry& entry : record.mailItems) entry.checked = entry.kind == MailItemKind::MailStore ? 1 : 0;
    };
    NotingPages pages;
    apptest::IdleMainDialogServices idle;
    CMainDialog dialog(nullptr, &idle);
    run(dialog, [&] {
        dialog.m_tabs.SelectTab(3);
        pages.calls.clear();
        command(dialog, CMainDialog::IDC_WIZARD);
        ASSERT_EQ(1u, wizard.handed.size());
        // The wizard was handed the list's checked files and every mail row.
        std::vector<CString> handed = wizard.handed.front().paths;
        std::sort(handed.begin(), handed.end());
        EXPECT_EQ((std::vector<CString>{u"%USERPROFILE%", u"///FTC/", dropped, keep}), handed);
        EXPECT_EQ(2u, wizard.handed.front().mailItems.size());

        EXPECT_EQ(0, dialog.m_currentPage);
        PrettyUI::CBackupItemsList& list = backupList(dialog);
        // Checked afterwards are the wizard's three paths and ///E/: dropped stays listed but
        // unchecked, and the profile and collection rows, absent from the record, lose their
        // checks.
        EXPECT_EQ((std::vector<CString>{u"///E/", added, keep, other}), checkedRows(list));
        EXPECT_GE(rowOf(list, dropped), 0);
        EXPECT_EQ(OperationBackup, ::getCurrentOperationType());
        // The settings pages are told, in this order, to show their first page, reload and mark
        // the user list outdated.
        EXPECT_EQ((std::vector<std::string>{"first page", "reload", "users outdated"}), pages.calls);
    });
    // After the window closes, the record's drive F is in the profile and added is saved as a
    // checked row.
    EXPECT_EQ(CString(u"F"), settings::get<CString>(settings::keys::DriveName, kCurrentUserProfile));
    std::list<settings::tools::BackupListEntry> saved;
    settings::tools::LoadBackupList(saved, kCurrentUserProfile);
    EXPECT_TRUE(std::any_of(saved.begin(), saved.end(), [&](const auto& e) { return e.path == added && e.checked; }));
    EXPECT_TRUE(boxes.shown().empty()) << boxKeys().front();
    // The running mark is cleared once the wizard returns.
    EXPECT_FALSE(dialogs::g_wizardRunning);
}

// Every path and mail entry is cleared, so even the rows checked before end up unchecked, nothing
// is queued, and one box with the key MsgNoBackupItemSelected says so.
TEST_F(MainDialogWizardTest, AFinishedWizardWithNothingChosenSaysSoAndStartsNothing) {
    apptest::ScriptedWizardRunner wizard(1);
    wizard.edit = [](Wizard::WizardData& record) {
        record.paths.clear();
        for (MailItemEntry& entry : record.mailItems) entry.checked = 0;
    };
    apptest::IdleMainDialogServices idle;
    CMainDialog dialog(nullptr, &idle);
    run(dialog, [&] {
        dialog.SendMessage(dialogs::WM_SHOW_WIZARD, 0, 0);
        EXPECT_TRUE(checkedRows(backupList(dialog)).empty());
        EXPECT_EQ(OperationNone, ::getCurrentOperationType());
    });
    EXPECT_EQ(std::vector<std::string>{"MsgNoBackupItemSelected"}, boxKeys());
}

// Answers 2 and -1 both discard the record: rows, checks, queue and the drive E stay, while the
// wizard is still handed a record each time.
TEST_F(MainDialogWizardTest, ACancelledOrClosedWizardLeavesTheListAndTheProfileAsTheyWere) {
    apptest::ScriptedWizardRunner wizard(2);
    wizard.edit = [](Wizard::WizardData& record) { record.driveName = u"F"; };
    apptest::IdleMainDialogServices idle;
    CMainDialog dialog(nullptr, &idle);
    run(dialog, [&] {
        for (const int answer : {2, -1}) {
            SCOPED_TRACE(answer);
            wizard.answer = answer;
            const std::vector<CString> rows = allRows(backupList(dialog));
            const std::vector<CString> checked = checkedRows(backupList(dialog));
            dialog.SendMessage(dialogs::WM_SHOW_WIZARD, 0, 0);
            EXPECT_EQ(rows, allRows(backupList(dialog)));
            EXPECT_EQ(checked, checkedRows(backupList(dialog)));
            EXPECT_EQ(OperationNone, ::getCurrentOperationType());
            EXPECT_EQ(CString(u"E"), settings::get<CString>(settings::keys::DriveName, kCurrentUserProfile));
        }
        EXPECT_EQ(2u, wizard.handed.size());
    });
    EXPECT_TRUE(boxes.shown().empty());
}

// While the wizard is open the inside script sends all three triggers again and none opens a
// second wizard; afterwards a pending run other than a scan also keeps it from opening.
TEST_F(MainDialogWizardTest, ASecondRequestWhileTheWizardIsOpenOrARunGoesOnIsIgnored) {
    apptest::ScriptedWizardRunner wizard(2);
    PendingServices services;
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        wizard.inside = [&] {
            dialog.SendMessage(dialogs::WM_SHOW_WIZARD, 0, 0);
            command(dialog, CMainDialog::ID_START_WIZARD);
            command(dialog, CMainDialog::IDC_WIZARD);
        };
        dialog.SendMessage(dialogs::WM_SHOW_WIZARD, 0, 0);
        EXPECT_EQ(1u, wizard.handed.size());
        wizard.inside = nullptr;
        services.pending = true;
        dialog.SendMessage(dialogs::WM_SHOW_WIZARD, 0, 0);
        EXPECT_EQ(1u, wizard.handed.size());
    });
    EXPECT_FALSE(dialogs::g_wizardRunning);
}

// The scripted failure's text is shown in a box and the running mark is cleared, so the next
// request opens the wizard again; the failed run also counts in handed.
TEST_F(MainDialogWizardTest, AFailingWizardIsReportedAndTheNextRequestOpensItAgain) {
    apptest::ScriptedWizardRunner wizard(2);
    wizard.throwing = true;
    apptest::IdleMainDialogServices idle;
    CMainDialog dialog(nullptr, &idle);
    run(dialog, [&] {
        dialog.SendMessage(dialogs::WM_SHOW_WIZARD, 0, 0);
        EXPECT_FALSE(dialogs::g_wizardRunning);
        wizard.throwing = false;
        command(dialog, CMainDialog::ID_START_WIZARD);
        EXPECT_EQ(2u, wizard.handed.size());
    });
    EXPECT_EQ(std::vector<std::string>{"scripted wizard failure"}, boxKeys());
}

// The item request, sent with a path in lParam while the window is hidden in invisible mode, shows
// the window before the wizard runs and leaves invisible mode; with the three other triggers the
// wizard is handed four records in all.
TEST_F(MainDialogWizardTest, EveryTriggerOpensTheWizardAndTheItemRequestShowsTheWindowFirst) {
    apptest::ScriptedWizardRunner wizard(2);
    apptest::IdleMainDialogServices idle;
    CMainDialog dialog(nullptr, &idle);
    run(dialog, [&] {
        bool visibleInside = false;
        wizard.inside = [&] { visibleInside = dialog.IsWindowVisible(); };
        setInvisibleMode(true);
        dialog.ShowWindow(SW_HIDE);
        const std::u16string text = u"/ignored";
        dialog.SendMessage(dialogs::WM_SHOW_WIZARD_FOR_ITEM, 0, reinterpret_cast<LPARAM>(text.c_str()));
        EXPECT_EQ(1u, wizard.handed.size());
        EXPECT_TRUE(visibleInside);
        EXPECT_FALSE(isInvisibleMode());
        command(dialog, CMainDialog::IDC_WIZARD);
        command(dialog, CMainDialog::ID_START_WIZARD);
        dialog.SendMessage(dialogs::WM_SHOW_WIZARD, 0, 0);
        EXPECT_EQ(4u, wizard.handed.size());
    });
}

TEST_F(MainDialogWizardTest, TheFirstStartShowsTheWizardOnce) {
    // The other tests start with the mark cleared and never see the wizard.
    settings::set<bool>(settings::keys::ShowWizardAtFirstStart, true, kCurrentUserProfile);
    apptest::ScriptedWizardRunner wizard(2);
    apptest::IdleMainDialogServices idle;
    CMainDialog dialog(nullptr, &idle);
    run(dialog, [&] {
        // The start-up's posts are handled before a later one.
        bool reached = false;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { reached = true; }, Qt::QueuedConnection);
        EXPECT_TRUE(pumpUntil([&] { return reached; }));
        // Exactly one record was handed; after the window closes the first-start mark is found
        // cleared in the profile.
        EXPECT_EQ(1u, wizard.handed.size());
    });
    EXPECT_FALSE(settings::get<bool>(settings::keys::ShowWizardAtFirstStart, kCurrentUserProfile));
}

// ---- the add-item command

using MainDialogAddItemsTest = MainDialogWizardTest;

// The chooser keeps keep, adds added and leaves the mail store entries checked; while it runs the
// list is locked, and afterwards it is unlocked.
TEST_F(MainDialogAddItemsTest, TheChoiceUnchecksUnchosenRowsAddsNewOnesAndLeavesTheCollectionRow) {
    apptest::ScriptedAddItemChooser chooser;
    chooser.chosenPaths = {keep, added};
    chooser.editEntries = [](std::vector<MailItemEntry>& entries) {
        for (MailItemEntry& entry : entries) entry.checked = entry.kind == MailItemKind::MailStore ? 1 : 0;
    };
    apptest::IdleMainDialogServices idle;
    CMainDialog dialog(nullptr, &idle);
    run(dialog, [&] {
        PrettyUI::CBackupItemsList& list = backupList(dialog);
        bool lockedInside = false;
        chooser.inside = [&] { lockedInside = list.IsLocked(); };
        command(dialog, CMainDialog::IDC_ADD_ITEM);
        EXPECT_TRUE(lockedInside);
        EXPECT_FALSE(list.IsLocked());
        // Checked rows only, in descending order; the collection row stays out.
        std::vector<CString> expected{keep, dropped, u"%USERPROFILE%"};
        std::sort(expected.begin(), expected.end(), [](const CString& a, const CString& b) { return b.view() < a.view(); });
        // The chooser gets the checked rows other than the collection and ///O/, in descending
        // order.
        EXPECT_EQ(expected, chooser.handedPaths);
        ASSERT_EQ(2u, chooser.handedEntries.size());
        // keep and added are checked; dropped and the profile row stay listed but unchecked; the
        // collection row keeps its check; ///E/, unchecked before, is now checked.
        EXPECT_EQ((std::vector<CString>{u"///E/", u"///FTC/", added, keep}), checkedRows(list));
        EXPECT_GE(rowOf(list, dropped), 0);
    });
    // The saved list agrees: added checked and dropped unchecked.
    std::list<settings::tools::BackupListEntry> saved;
    settings::tools::LoadBackupList(saved, kCurrentUserProfile);
    EXPECT_TRUE(std::any_of(saved.begin(), saved.end(), [&](const auto& e) { return e.path == added && e.checked; }));
    EXPECT_TRUE(std::any_of(saved.begin(), saved.end(), [&](const auto& e) { return e.path == dropped && !e.checked; }));
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(MainDialogAddItemsTest, CancelOrAFailureLeavesTheListUnchangedAndUnlocked) {
    // A cancelled choice and one whose dialog throws both leave rows and checks in their order and
    // the list unlocked; only the failure shows a box, with the exception's text.
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        const size_t shownBefore = boxes.shown().size();
        apptest::ScriptedAddItemChooser chooser;
        // With ok false even the chosen added path is not taken.
        chooser.ok = false;
        chooser.chosenPaths = {added};
        if (failing) chooser.inside = [] { throw std::runtime_error("scripted dialog failure"); };
        apptest::IdleMainDialogServices idle;
        CMainDialog dialog(nullptr, &idle);
        run(dialog, [&] {
            PrettyUI::CBackupItemsList& list = backupList(dialog);
            const std::vector<CString> rows = allRows(list);
            const std::vector<bool> marks = checks(list);
            command(dialog, CMainDialog::IDC_ADD_ITEM);
            EXPECT_EQ(rows, allRows(list));
            EXPECT_EQ(marks, checks(list));
            EXPECT_FALSE(list.IsLocked());
        });
        EXPECT_EQ(failing ? std::vector<std::string>{"scripted dialog failure"} : std::vector<std::string>{},
                  boxKeys(shownBefore));
    }
}

// ---- the storage location chooser

using BrowseForStorageTest = RequestsFixture;

// The profile starts with the drive target E plus UNC and FTP paths. For each button a changed
// record is saved while the chooser is open: OK writes the chooser's record back over every
// changed key and posts one re-check, Cancel leaves the change and posts none.
TEST_F(BrowseForStorageTest, OkSavesEveryKeyOfTheRecordAndHasTheTargetCheckedCancelNothing) {
    settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_DRIVE,
                                                kCurrentUserProfile);
    settings::set<CString>(settings::keys::DriveName, u"E", kCurrentUserProfile);
    settings::set<CString>(settings::keys::UncBackupPath, u"\\\\server\\share", kCurrentUserProfile);
    settings::set<CString>(settings::keys::FtpBackupPath, u"ftp://host/folder", kCurrentUserProfile);
    apptest::IdleMainDialogServices idle;
    RefreshCountingDialog dialog(nullptr, &idle);
    run(dialog, [&] {
        // The start-up's own re-check comes first.
        ASSERT_TRUE(pumpUntil([&] { return dialog.refreshes > 0; }));
        for (const int button : {IDOK, IDCANCEL}) {
            SCOPED_TRACE(button);
            Wizard::WizardData before;
            before.Load(kCurrentUserProfile);
            // Changed behind the chooser's back: OK writes its own record
            // over every key, Cancel leaves the change.
            Wizard::WizardData changed = before;
            changed.toDrive = false;
            changed.toFtp = true;
            changed.driveName = u"Q";
            changed.autoBackup = !before.autoBackup;
            changed.uncPath = u"\\\\other\\place";
            changed.uncUserName = u"someone";
            changed.ftpPath = u"ftp://elsewhere";
            changed.ftpUserName = u"ftpuser";
            changed.useFtpProxy = !before.useFtpProxy;
            changed.proxyLogin = u"proxy@host";
            // Read after the start-up's re-check, so only the chooser's own re-check can raise it.
            const int refreshes = dialog.refreshes;
            dialogs::CBrowseForStorage chooser(&dialog);
            EXPECT_EQ(button, apptest::runModal(chooser, [&] {
                          // Saved from inside the modal loop, after the chooser is up, and only
                          // then is the button pressed.
                          changed.Save();
                          apptest::press(chooser, button);
                      }));
            Wizard::WizardData after;
            after.Load(kCurrentUserProfile);
            // A fixed number of passes lets a posted re-check arrive before the count is compared.
            for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
            if (button == IDOK) {
                EXPECT_EQ(before, after);
                EXPECT_EQ(refreshes + 1, dialog.refreshes);
            } else {
                EXPECT_EQ(changed, after);
                EXPECT_EQ(refreshes, dialog.refreshes);
                // The profile is set back to the loaded record, so each button starts from the
                // same profile.
                before.Save();
            }
        }
    });
    EXPECT_TRUE(boxes.shown().empty());
}

// ---- the real queue and a storage on a removable volume

class MainDialogRequestsConcurrency : public RequestsFixture {
protected:
    // The device services, the file system items and the worker thread are started; the drive
    // table lists a fixed C and a removable E under the temp tree, and E is made the target drive,
    // so backups are written into the usb folder.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RequestsFixture::SetUp());
        installDeviceServices();
        registerFileSystemItems();
        startOperationThread();
        for (const char* drive : {"c", "usb"}) fs::create_directories(home_ / drive);
        // The table's path reaches the code through BRIMVEL_DRIVES, set by the drives_ member,
        // which is built with the fixture before SetUp runs.
        std::ofstream(home_ / "drives") << "C\t" << (home_ / "c").string() << "\tfixed\tSYSTEM\t\t1000\t400\n"
                                        << "E\t" << (home_ / "usb").string() << "\tremovable\tSTICK\t1\t100\t50\n";
        settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_DRIVE,
                                                    kCurrentUserProfile);
        settings::set<CString>(settings::keys::DriveName, u"E", kCurrentUserProfile);
        // Quiet runs never ask it; the restore takes the newest version.
        settings::set<bool>(settings::keys::VerifyAlways, false, kCurrentUserProfile);
        settings::set<int>(settings::keys::MaxStoredVersions, 1, kCurrentUserProfile);
    }
    void TearDown() override {
        // The worker stops before the cache is dropped and the storage services cleared, so no run
        // is still using them.
        stopOperationThread();
        StorageInfoOperation::DropCached();
        setStorageServices(nullptr);
        RequestsFixture::TearDown();
    }

    // Whether the target's storage holds a record of that key, read anew.
    static bool stored(const CString& key) {
        // Waits for the queue to go idle and drops the cache so the storage is read anew; a
        // missing loader, info or index counts as not stored.
        EXPECT_TRUE(pumpUntil([] { return ::getCurrentOperationType() == OperationNone; }));
        StorageInfoOperation::DropCached();
        std::shared_ptr<Device> device = CreateTargetDevice();
        const CachedStorageInfo loader = StorageInfoOperation::GetCached(device, GetStorageUserName(), nullptr, false);
        BackupStorageInfo* info = loader ? loader->getStorageInfo() : nullptr;
        return info && info->getIndex() && info->getIndex()->find(key) != Index::FileStorageIndex::end();
    }
    std::string read(const fs::path& file) const {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testsupport::ScopedEnv drives_{"BRIMVEL_DRIVES", (home_ / "drives").string()};
    class Services : public apptest::IdleMainDialogServices {
    public:
        bool nonScanOperationPending() override { return ::nonScanOperationPending(); }
        bool isOperationRunning() override { return ::isOperationRunning(); }
        // Forwards to the real queue; each finished wait records whether the queue was idle at
        // that moment, which the immediate-backup test checks.
        void waitOperationsDone() override {
            ::waitOperationsDone();
            waitsEndedIdle.push_back(::getCurrentOperationType() == OperationNone);
        }
        CString popOperationError() override { return ::popOperationError(); }
        void dropCachedStorageInfo() override { StorageInfoOperation::DropCached(); }
        void refreshStoragePage() override {
            if (CMainDialog* dialog = dialogs::GetMainDialog()) dialog->RefreshStoragePageForTarget();
        }
        std::vector<bool> waitsEndedIdle;
    } queue;
};

// From page 1, the request's two paths, the docs folder and the profile-relative notes file, are
// backed up in one quiet run and the window returns to page 0; the notes file may be stored under
// either form of its path.
TEST_F(MainDialogRequestsConcurrency, ABackupRequestBacksUpTheExpandedPathsInOneQuietRunFromTheBackupPage) {
    write("docs/one.txt", "one");
    write("Documents/notes.txt", "notes");
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        dialog.m_tabs.SelectTab(1);
        // Whatever the switch to page 1 queued must end first, so the backup below is the run that
        // finish waits for.
        ASSERT_TRUE(pumpUntil([] { return ::getCurrentOperationType() == OperationNone; }));
        finish(dialog, OperationBackup,
               [&] { send(dialog, dialogs::WM_MAKE_BACKUP, path("docs") + u"|%USERPROFILE%/notes.txt"); });
        EXPECT_EQ(0, dialog.m_currentPage);
        EXPECT_TRUE(dialog.m_quietRun);
        EXPECT_TRUE(stored(path("docs/one.txt")));
        EXPECT_TRUE(stored(u"%USERPROFILE%/notes.txt") || stored(path("Documents/notes.txt")));
    });
    EXPECT_TRUE(boxes.shown().empty()) << boxKeys().front();
}

TEST_F(MainDialogRequestsConcurrency, AFileOfACollectedTypeGoesByItsCollectionPathUnlessACheckedRowCoversIt) {
    // The type list makes ///FTC/doc|DOC the collection row the test checks.
    settings::set<CString>(settings::keys::FileTypeList, u"///FTC/doc|DOC", kCurrentUserProfile);
    // Each file of a request, the checked row that may cover it ("" none,
    // "." its folder) and how it is stored; one request with the collection
    // row checked, one without.
    const struct {
        const char* file;
        const char* row;
        bool collected;
    } withCollection[] = {
        {"alone/a.doc", "", true},
        {"folder row/a.doc", ".", false},
        {"own row/a.doc", "own row/a.doc", false},
        {"other type/a.txt", "", false},
        {"letter case/a.doc", "letter case/a.doc", false},
        {"letter case/A.DOC", "", true},
    };
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        PrettyUI::CBackupItemsList& list = backupList(dialog);
        const int collection = list.FindItem(u"///FTC/doc|DOC", true);
        ASSERT_GE(collection, 0);
        CString text;
        // Every file is written and joined into one request separated by '|'; for each case with a
        // row, that row is added unchecked and then checked, a "." row being the file's folder.
        for (const auto& c : withCollection) {
            write(std::string("c/") + c.file, c.file);
            text += (text.IsEmpty() ? u"" : u"|") + path(std::string("c/") + c.file);
            if (!*c.row) continue;
            const CString row = std::string(c.row) == "." ? path("c/" + fs::path(c.file).parent_path().string())
                                                          : path(std::string("c/") + c.row);
            ASSERT_TRUE(dialog.m_tabs.m_BackupTab.AddItem(row, false));
            list.SetItemCheck(rowOf(list, row), true);
        }
        list.SetItemCheck(collection, true);
        finish(dialog, OperationBackup, [&] { send(dialog, dialogs::WM_MAKE_BACKUP, text); });
        // Each file is stored under exactly one key: its collection path when collected, else its
        // own path. "letter case/a.doc" has its own row and is stored as itself, while "A.DOC"
        // beside it has none and is collected, so a row covers only its exact path.
        for (const auto& c : withCollection) {
            SCOPED_TRACE(c.file);
            const CString file = path(std::string("c/") + c.file);
            EXPECT_EQ(c.collected, stored(FileTypeCollBackupItem::makeTypePath(file)));
            EXPECT_EQ(!c.collected, stored(file));
        }
        // The collection's own entry, the type path of an empty name, is stored too.
        EXPECT_TRUE(stored(FileTypeCollBackupItem::makeTypePath(CString())));

        // Without a checked collection row no path becomes a collection path.
        write("c/no collection/a.doc", "a");
        // The same kind of file after the collection row is unchecked is stored only under its own
        // path.
        list.SetItemCheck(collection, false);
        finish(dialog, OperationBackup, [&] { send(dialog, dialogs::WM_MAKE_BACKUP, path("c/no collection/a.doc")); });
        EXPECT_TRUE(stored(path("c/no collection/a.doc")));
        EXPECT_FALSE(stored(FileTypeCollBackupItem::makeTypePath(path("c/no collection/a.doc"))));
    });
    EXPECT_TRUE(boxes.shown().empty()) << boxKeys().front();
}

// A queued run of first with trigger 1 is pending when the immediate backup is asked for: every
// wait the handler made ended with the queue idle, the trigger became 2, and both first and the
// listed later folder are stored.
TEST_F(MainDialogRequestsConcurrency, TheImmediateBackupWaitsForTheQueuedRunFirst) {
    write("first/a.txt", "a");
    write("later/b.txt", "b");
    settings::tools::SaveBackupList({{path("later"), true, 0}});
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        dialog.m_runTrigger = 1;
        ASSERT_TRUE(dialog.RunOperation({path("first")}, true, CString()));
        queue.waitsEndedIdle.clear();
        dialog.SendMessage(dialogs::WM_START_BACKUP_NOW, 0, 0);
        // The first run's end may wait inside the handler's own wait too.
        ASSERT_FALSE(queue.waitsEndedIdle.empty());
        EXPECT_TRUE(std::all_of(queue.waitsEndedIdle.begin(), queue.waitsEndedIdle.end(), [](bool idle) { return idle; }));
        EXPECT_EQ(2, dialog.RunTrigger());
        EXPECT_EQ(OperationBackup, ::getCurrentOperationType());
        EXPECT_TRUE(stored(path("first/a.txt")));
        EXPECT_TRUE(stored(path("later/b.txt")));
    });
    EXPECT_TRUE(boxes.shown().empty()) << boxKeys().front();
}

TEST_F(MainDialogRequestsConcurrency, ADropRestoreFillsTheStagedPlaceByteForByte) {
    // The content mixes text with raw byte values, so a text-mode or truncated copy would not
    // compare equal.
    const std::string content = "report\n\x01\x02 with bytes\xff";
    write("work/report.bin", content);
    fs::create_directories(home_ / "staging");
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        apptest::backUp(dialog, {path("work/report.bin")});
        dialog.m_tabs.SelectTab(1);
        PrettyUI::CBackupItemsList& restore = dialog.m_tabs.m_RestoreTab.m_RestoreList;
        // Waits until the restore list shows the backed-up file and the queue is idle, so the row
        // number is settled.
        ASSERT_TRUE(pumpUntil([&] { return rowOf(restore, path("work/report.bin")) >= 0; }));
        ASSERT_TRUE(pumpUntil([] { return ::getCurrentOperationType() == OperationNone; }));
        const int row = rowOf(restore, path("work/report.bin"));
        // Without a staged place nothing is restored over the original.
        dialog.m_tabs.m_RestoreTab.m_dropName.Empty();
        // With an empty drop name both a real row and the out-of-range 999 answer E_FAIL, and
        // nothing is queued.
        EXPECT_EQ(E_FAIL, static_cast<HRESULT>(dialog.SendMessage(dialogs::WM_RESTORE_TO_DROP_TARGET, row, 0)));
        EXPECT_EQ(E_FAIL, static_cast<HRESULT>(dialog.SendMessage(dialogs::WM_RESTORE_TO_DROP_TARGET, 999, 0)));
        EXPECT_EQ(OperationNone, ::getCurrentOperationType());

        dialog.m_tabs.m_RestoreTab.m_dropName = path("staging/report.bin");
        // With a staged place the restore answers S_OK, the staged file equals the original, and
        // m_itemRows still maps the path to the same row.
        EXPECT_EQ(S_OK, static_cast<HRESULT>(dialog.SendMessage(dialogs::WM_RESTORE_TO_DROP_TARGET, row, 0)));
        EXPECT_EQ(content, read(home_ / "staging/report.bin"));
        EXPECT_EQ(row, dialog.m_itemRows.at(path("work/report.bin")));
    });
    EXPECT_TRUE(boxes.shown().empty()) << boxKeys().front();
}

}  // namespace
