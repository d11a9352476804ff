// Runs from the main window: what the user chose in the current page's list,
// the backup list handed to the wizard and the add-item dialog, the Start
// command with the real queue and operations on a removable volume of the
// drive table, the choice of the version to restore, the window's event
// throttle and the end of a run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "application/IdleMainDialogServices.h"
#include "application/MainWindowFixture.h"
#include "application/SettingsPageHost.h"
#include "application/mainwindow/MainDialog.h"
#include "application/mainwindow/PopupProgress.h"
#include "application/mainwindow/VersionChooser.h"
#include "application/program/PrivateMessages.h"
#include "application/settings/SettingsBackupAdvanced.h"
#include "devices/DeviceFactory.h"
#include "devices/DeviceServices.h"
#include "devices/disc/DVDDevice.h"
#include "devices/disc/EmulatedTray.h"
#include "filesystem/FileSystemItems.h"
#include "operations/BackupOperation.h"
#include "operations/BackupReport.h"
#include "operations/CheckStorageFormatOperation.h"
#include "operations/CheckTargetIsWritableOperation.h"
#include "operations/HistoryLog.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "operations/OperationsPack.h"
#include "operations/StorageServices.h"
#include "platform/mail/pst/OutlookHost.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/registry/Registry.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "settings/Codecs.h"
#include "settings/EncryptionTool.h"
#include "settings/ProfileManager.h"
#include "settings/ProfilePassphrase.h"
#include "settings/ProfileText.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/EasyException.h"
#include "shared/EventHandle.h"
#include "shared/ProcessFlags.h"
#include "shared/TextEncodings.h"
#include "support/ManualTimerClock.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/ScriptedMultidiskBackupDialog.h"
#include "support/TestEnvironment.h"
#include "support/TestMailEnvironment.h"
#include "support/TestSecretService.h"
#include "support/TestSessionEnd.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using apptest::runMainWindow;
using dialogs::CMainDialog;

class IdleServices : public apptest::IdleMainDialogServices {
public:
    // std::exchange hands back the error a case has set and leaves an empty one in its place, so a
    // second call in the same run gets nothing; each end-of-run case sets the error afresh before
    // calling OnSinkFinished.
    CString popOperationError() override { return std::exchange(error, CString()); }

    // The queue error the next popOperationError reports; empty means the run ended without one.
    CString error;
};

// The fixture gives each test its own temporary home and points the XDG directories and
// BRIMVEL_SYSTEM_CONFIG_DIR into it, so the settings, history and data the window writes stay
// below that home.
class MainDialogRunTest : public apptest::MainWindowFixture {
protected:
    // create_directories leaves an existing folder alone, so asking twice for the same name gives
    // the same path without an error; the result serves both as a backup item and as a restore
    // target.
    CString folder(const char* name) {
        fs::create_directories(home_ / name);
        return CString::fromUtf8((home_ / name).string());
    }

    // The keys (or texts) of the boxes shown from the `from`th on.
    std::vector<std::string> boxesFrom(size_t from) const {
        std::vector<std::string> keys;
        // The shown boxes are copied once, so boxes shown while the loop runs are not counted; a
        // `from` at or past the end gives an empty vector.
        const std::vector<platform::MessageBoxRequest> shown = boxes.shown();
        for (size_t i = from; i < shown.size(); ++i)
            keys.push_back((shown[i].key.IsEmpty() ? shown[i].text : shown[i].key).toUtf8());
        return keys;
    }

    // Reading a button's caption is how the checks tell the idle Start caption from the cancel
    // caption of a running window.
    static CString windowText(const CWnd& window) {
        CString text;
        window.GetWindowText(text);
        return text;
    }
    // Expected captions come from the dictionary the window itself uses, so the checks do not
    // depend on which language is loaded.
    static CString translated(const char16_t* key) { return CLangDictionary::Translate(key); }

    // The idle display of the backup page: its buttons back, the list free.
    static void expectIdle(CMainDialog& dialog) {
        EXPECT_TRUE(dialog.m_btnAddItem.IsWindowVisible());
        EXPECT_FALSE(dialog.m_ProgressEachItem.IsWindowVisible());
        // A running backup locks the list; the idle display must have released it.
        EXPECT_FALSE(dialog.m_tabs.m_BackupTab.m_BackupList.IsLocked());
        // During a run the same button reads ProcessCancel, as the Start test checks.
        EXPECT_EQ(translated(u"StartBackup"), windowText(dialog.m_btnStart));
    }

    // Members are built in declaration order, so home_ exists before the ScopedEnv members below
    // read its path.
    testsupport::TempTree home_;
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").string()};
    testsupport::ScopedEnv system_{"BRIMVEL_SYSTEM_CONFIG_DIR", (home_ / "system").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (home_ / "data").string()};
    testsupport::ScopedEnv cache_{"XDG_CACHE_HOME", (home_ / "cache").string()};
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", (home_ / "state").string()};
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::TestToolkitHost host;
    // A clock the disc run moves by hand with advance rather than waiting on real time.
    testsupport::ManualTimerClock clock;
    // Mail settings a test can set, such as the version number and whether a store namespace
    // exists, before it builds the window.
    testsupport::TestMailEnvironment mail;
    // The services handed to windows that need no real queue; only popOperationError answers from
    // a field.
    IdleServices services;
};

// Notes what the popup progress is given and answers whether it is shown.
// Installed once the main window exists, which installs its own popup.
class NotingPopup final : public dialogs::PopupProgress {
public:
    // Uninstalling only when it is still the installed popup leaves a popup installed later in
    // place, and keeps the global from pointing at this one after it is destroyed.
    ~NotingPopup() override {
        if (dialogs::installedPopupProgress() == this) dialogs::installPopupProgress(nullptr);
    }
    void install() { dialogs::installPopupProgress(this); }
    bool IsShown() const override { return shown; }
    void ShowPopup() override { shown = true; }
    // hides counts every call, so the end-of-run cases can check that each end hides the popup
    // once, whether it was shown or not.
    void HidePopup() override {
        shown = false;
        ++hides;
    }
    // Each line is "item done/total", the format NotingMainDialog uses, so one expected line
    // serves both the window's events and the popup's items.
    void SetProgress(std::uint64_t done, std::uint64_t total, const CString& item) override {
        items.push_back(item.toUtf8() + " " + std::to_string(done) + "/" + std::to_string(total));
    }
    bool shown = false;
    int hides = 0;
    std::vector<std::string> items;
};

// A main window noting the progress and status its handlers are given.
class NotingMainDialog : public CMainDialog {
public:
    using CMainDialog::CMainDialog;
    // One line per progress or status message, in the order the window received them.
    std::vector<std::string> events;

protected:
    // The noting happens before the base handler runs, so each line records the text and counts
    // the window held when the message arrived.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == dialogs::WM_OP_PROGRESS)
            events.push_back(m_progressText.toUtf8() + " " + std::to_string(m_progressDone) + "/" +
                             std::to_string(m_progressTotal));
        if (message == dialogs::WM_OP_STATUS_TEXT) events.push_back("status " + m_statusText.toUtf8());
        return CMainDialog::OnWndMsg(message, wParam, lParam, result);
    }
};

TEST_F(MainDialogRunTest, BackupItemsGiveEveryMailRowAndTheSortedCheckedPaths) {
    mail.outlookVersion = 11;
    mail.storeNamespace = true;
    // The folders are made in beta, alpha, gamma order, not sorted, so the expected
    // alpha-before-beta order comes from GetBackupItems.
    const CString beta = folder("beta");
    const CString alpha = folder("alpha");
    const CString gamma = folder("gamma");
    // Two checked folders and an unchecked gamma, which must not appear among the files, then
    // three special rows: a checked ///O/ and unchecked ///E/ and ///FTC/ rows.
    settings::tools::SaveBackupList({{beta, true, 0},
                                     {alpha, true, 0},
                                     {gamma, false, 0},
                                     {u"///O/", true, 0},
                                     {u"///E/", false, 0},
                                     {u"///FTC/", false, 0}});
    // With this folder saved, the ///O/ row carries the path ///O/Inbox, which the expected entry
    // below looks up.
    settings::set<CString>(settings::keys::OutlookFolders, u"///O/Inbox", settings::kCurrentUserProfile);
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        PrettyUI::CBackupItemsList& list = dialog.m_tabs.m_BackupTab.m_BackupList;
        // A legacy store's row travels without its path.
        ASSERT_TRUE(list.AddItemChecked(u"///97/", nullptr, PrettyUI::CBackupItemsList::kFolderOrSpecial, false));
        list.SetItemCheck(list.FindItem(u"///97/", true), true);
        // The vector is not emptied by the call; its own entry stays, and its path sorts after the
        // temporary folders, which puts it last in the expected vector.
        std::vector<CString> files{u"/zz/kept by the caller"};
        std::vector<MailItemEntry> specials;
        dialog.GetBackupItems(files, specials);
        // gamma is unchecked and absent, and no special row's path joins the files.
        EXPECT_EQ((std::vector<CString>{alpha, beta, u"/zz/kept by the caller"}), files);

        // One entry per mail row: ///E/ is listed though unchecked, with checked 0, while the
        // ///FTC/ row gives no entry at all, so three entries in all.
        const struct {
            CString path;
            MailItemKind kind;
            CString entryPath;
            int checked;
        } expected[] = {{u"///O/Inbox", MailItemKind::Outlook, u"///O/Inbox", 1},
                        {u"///E/", MailItemKind::MailStore, u"///E/", 0},
                        {u"///97/", MailItemKind::LegacyOutlookStore, u"", 1}};
        ASSERT_EQ(std::size(expected), specials.size());
        for (const auto& e : expected) {
            SCOPED_TRACE(e.path.toUtf8());
            // Entries are matched through listData, which holds the row index, because the order
            // of the specials is not checked.
            const int row = list.FindItem(e.path, true);
            ASSERT_GE(row, 0);
            auto entry = std::find_if(specials.begin(), specials.end(),
                                      [row](const MailItemEntry& m) { return m.listData == row; });
            ASSERT_NE(specials.end(), entry);
            EXPECT_EQ(e.kind, entry->kind);
            EXPECT_EQ(e.entryPath, entry->path);
            EXPECT_EQ(e.checked, entry->checked);
            // Each entry's name is the text of the row's first column.
            EXPECT_EQ(list.GetItemText(row, 0), entry->name);
            EXPECT_FALSE(entry->name.IsEmpty());
        }
    });
}

TEST_F(MainDialogRunTest, SelectedItemsAreTheCheckedRowsOfTheBackupPageOnly) {
    const CString beta = folder("beta");
    const CString alpha = folder("alpha");
    // beta checked, alpha unchecked and the ///FTC/ row checked: two rows to collect.
    settings::tools::SaveBackupList({{beta, true, 0}, {alpha, false, 0}, {u"///FTC/", true, 0}});
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        const PrettyUI::CBackupItemsList& list = dialog.m_tabs.m_BackupTab.m_BackupList;
        // The "stale" entry must be gone afterwards: the call replaces the vector rather than
        // adding to it.
        std::vector<CString> items{u"stale"};
        dialog.CollectSelectedItems(items);
        std::vector<CString> inRowOrder;
        std::map<CString, int> rows;
        // The expected names and rows come from the list itself, so the comparison holds for
        // whatever order the list gave its rows.
        for (int row = 0; row < list.GetItemCount(); ++row) {
            if (!list.IsItemChecked(row)) continue;
            inRowOrder.push_back(list.GetItemFullName(row));
            rows[list.GetItemFullName(row)] = row;
        }
        EXPECT_EQ(2u, inRowOrder.size());
        EXPECT_EQ(inRowOrder, items);
        // m_itemRows maps each collected full name to its row, which the progress handler later
        // uses to date a row.
        EXPECT_EQ(rows, dialog.m_itemRows);

        // The settings page has no rows to run: both are emptied.
        dialog.m_tabs.SelectTab(2);
        dialog.CollectSelectedItems(items);
        EXPECT_TRUE(items.empty());
        EXPECT_TRUE(dialog.m_itemRows.empty());
    });
    // Neither call showed a box, not even the one on the settings page.
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(MainDialogRunTest, TheSinkThinsEventsByKindAndPassesEveryItemsEnd) {
    const CString photos = folder("photos");
    settings::tools::SaveBackupList({{photos, true, 0}});
    // Built before the window and installed only after it exists, since the window installs its
    // own popup.
    NotingPopup popup;
    ULONGLONG now = 1000;
    NotingMainDialog dialog(nullptr, &services);
    popup.install();
    // The event clock reads `now`, so the throttle follows the `at` values of the tables below
    // rather than real time.
    dialog.SetEventClock([&now] { return now; });
    // Nothing reaches a window that is not initialised.
    dialog.onProgress(u"%TOTAL%", 1, 2);
    dialog.onStatus(u"early");
    runMainWindow(dialog, [&] {
        std::vector<CString> items;
        // Fills m_itemRows, so that the photos row is known when its item reaches its end.
        dialog.CollectSelectedItems(items);
        // A fixed start time in seconds, which the photos row's date is compared with at the end.
        dialog.m_runStartTime = 1700000000;
        const struct {
            ULONGLONG at;
            CString text;
            ULONGLONG done, total;
            bool passes;
        } steps[] = {
            {1000, u"%TOTAL%", 0, 10, true},
            {1150, u"%TOTAL%", 1, 10, false},  // within 200 ms of the last total
            {1160, photos, 1, 4, true},        // an item has its own clock
            {1200, u"%TOTAL%", 2, 10, true},
            {1250, photos, 2, 4, false},       // the same item within 200 ms
            {1260, u"/other", 0, 4, true},     // a new item
            {1270, u"/other", 4, 4, true},     // an item's end
            {1300, photos, 3, 4, true},        // the text changed back
            {1400, photos, 3, 4, false},
            {1500, photos, 3, 4, true},        // 200 ms after the last
            {1510, photos, 0, 0, true},        // an empty item's end
        };
        std::vector<std::string> expected;
        std::vector<std::string> expectedPopup;
        // Worked from the table: the total at 1150 comes 150 ms after the one at 1000 and is
        // dropped, the one at 1200 comes 200 ms after it and passes; photos at 1500 passes 200 ms
        // after its pass at 1300, while 1400 is dropped. Ends (4/4, 0/0) and changes of item text
        // pass at once.
        for (const auto& step : steps) {
            now = step.at;
            dialog.onProgress(step.text, step.done, step.total);
            if (!step.passes) continue;
            const std::string line =
                step.text.toUtf8() + " " + std::to_string(step.done) + "/" + std::to_string(step.total);
            expected.push_back(line);
            // The popup is given item lines only, never the %TOTAL% lines.
            if (step.text != u"%TOTAL%") expectedPopup.push_back(line);
        }
        // The calls made before the window existed are absent: the events start with the first
        // step.
        EXPECT_EQ(expected, dialog.events);
        EXPECT_EQ(expectedPopup, popup.items);
        // The row's end gave it the run's date, with no division by zero.
        EXPECT_EQ(CTime(static_cast<time_t>(dialog.m_runStartTime)),
                  dialog.m_tabs.m_BackupTab.m_BackupList.GetItemBackupDate(dialog.m_itemRows.at(photos)));

        dialog.events.clear();
        // As the expected lines show, 2050 and 2099 fall within 100 ms of Scanning at 2000 and are
        // dropped, 2100 is 100 ms after it and passes, and the empty text at 2060 passes without
        // restarting that clock.
        const struct {
            ULONGLONG at;
            CString text;
            bool passes;
        } statuses[] = {{2000, u"Scanning", true}, {2050, u"Storing", false}, {2060, u"", true},
                        {2099, u"Storing", false}, {2100, u"Storing", true}};
        expected.clear();
        for (const auto& status : statuses) {
            now = status.at;
            dialog.onStatus(status.text);
            if (status.passes) expected.push_back("status " + status.text.toUtf8());
        }
        EXPECT_EQ(expected, dialog.events);
    });
}

// Each finished run by its kind and circumstances: the message shown, and
// the window back in its idle display either way.
TEST_F(MainDialogRunTest, TheEndOfARunShowsItsMessageAndLeavesTheRunningDisplay) {
    NotingPopup popup;
    // type is 0 for a backup and 1 for a restore; trigger is 0 by hand, 1 scheduled and 2
    // automatic, as the run labels of the later tests show.
    const struct {
        const char* name;
        int type;
        bool quiet;
        int trigger;
        bool errors;
        bool popupShown;
        const char16_t* queueError;
        std::vector<std::string> shown;
        UINT icon;
    } cases[] = {
        {"backup", 0, false, 0, false, false, u"", {"MsgBackupFinished"}, MSG_ICON_SUCCESS},
        {"backup with errors", 0, false, 0, true, false, u"", {"MsgBackupFinishedWithErrors"}, MSG_ICON_WARNING},
        {"errors, popup shown", 0, false, 0, true, true, u"", {"MsgBackupFinishedWithErrors"}, MSG_ICON_WARNING},
        {"popup shown", 0, false, 0, false, true, u"", {}, 0},
        {"quiet", 0, true, 0, false, false, u"", {}, 0},
        {"quiet with errors", 0, true, 0, true, false, u"", {"MsgBackupFinishedWithErrors"}, MSG_ICON_WARNING},
        {"quiet restore", 1, true, 0, false, false, u"", {}, 0},
        {"scheduled", 0, false, 1, false, false, u"", {}, 0},
        {"automatic", 0, false, 2, true, false, u"", {}, 0},
        {"restore", 1, false, 0, false, false, u"", {"MsgRestoreFinished"}, MSG_ICON_SUCCESS},
        {"failed backup", 0, false, 0, false, false, u"The disk is full.", {"The disk is full."}, MSG_ICON_ERROR},
    };
    CMainDialog dialog(nullptr, &services);
    popup.install();
    runMainWindow(dialog, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const size_t before = boxes.shown().size();
            const int hides = popup.hides;
            // A finished backup frees the backup list; a restore frees its own.
            dialog.m_tabs.m_BackupTab.m_BackupList.SetLocked(c.type == 0);
            // Puts the window into its running display, so the idle checks below show that
            // OnSinkFinished restored it.
            dialog.BeginOperationDisplay(false);
            ASSERT_FALSE(dialog.m_btnAddItem.IsWindowVisible());
            dialog.m_lastOperationType = c.type;
            dialog.m_quietRun = c.quiet;
            dialog.m_runTrigger = c.trigger;
            // A global read by the end of the run; reset after the loop so later tests do not see
            // errors.
            lastRunHadErrors = c.errors;
            popup.shown = c.popupShown;
            // Popped by OnSinkFinished, so only this case sees it.
            services.error = c.queueError;
            dialog.OnSinkFinished(c.type);
            EXPECT_EQ(c.shown, boxesFrom(before));
            if (!c.shown.empty()) {
                // The mask keeps only the icon bits of the box's style, which are compared with
                // the expected icon.
                EXPECT_EQ(c.icon, boxes.shown().back().style & 0xF00u);
            }
            expectIdle(dialog);
            // The end of any run resets the trigger to by hand.
            EXPECT_EQ(0, dialog.m_runTrigger);
            EXPECT_EQ(hides + 1, popup.hides);
        }
    });
    lastRunHadErrors = false;
}

TEST_F(MainDialogRunTest, AFinishedBackupBeforeTheSessionEndLogsOffOrPowersOff) {
    for (const bool logoff : {true, false}) {
        SCOPED_TRACE(logoff);
        // Notes the session requests the window makes instead of carrying them out.
        testsupport::TestSessionControl session;
        CMainDialog dialog(nullptr, &services);
        runMainWindow(dialog, [&] {
            // As if the backup started at exit were running with the session to end after it, by
            // log-off or power-off.
            dialog.m_exitBackupStarted = true;
            dialog.m_endSessionAfterBackup = true;
            dialog.m_logoff = logoff;
            dialog.m_runTrigger = 1;
            dialog.OnSinkFinished(0);
            EXPECT_TRUE(dialog.IsExitBackupDone());
            // A restore never ends the session.
            dialog.OnSinkFinished(1);
        });
        using Request = testsupport::TestSessionControl::Request;
        // Exactly one request: the backup's end made it and the restore's end added none.
        EXPECT_EQ(std::vector<Request>{logoff ? Request::LogOff : Request::PowerOff}, session.requests());
    }
}

TEST_F(MainDialogRunTest, TheBackupBeforeExitClosesTheWindowOnceItHasFinished) {
    testsupport::TestSessionControl session;
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        // Shown first, so that hiding it at the backup's end can be observed.
        dialog.ShowWindow(SW_SHOW);
        dialog.m_exitBackupStarted = true;
        dialog.m_runTrigger = 1;
        dialog.OnSinkFinished(0);
        EXPECT_FALSE(dialog.IsExitBackupStarted());
        EXPECT_FALSE(dialog.IsWindowVisible());
    });
    EXPECT_TRUE(session.requests().empty());
}

// The engine's queue under the window, as the program has it; the fixture
// starts its worker once for the windows of a test.
class QueueServices : public IdleServices {
public:
    // Each override calls the engine's free function of the same name; the :: qualification keeps
    // it from calling the member itself.
    bool nonScanOperationPending() override { return ::nonScanOperationPending(); }
    bool isOperationRunning() override { return ::isOperationRunning(); }
    void abortCurrentOperation(bool wait) override { ::abortCurrentOperation(wait); }
    void waitOperationsDone() override { ::waitOperationsDone(); }
    CString popOperationError() override { return ::popOperationError(); }
};

// Answers the version choice with the newest version, or with nothing,
// noting how many versions it was offered.
class ScriptedVersionChooser final : public dialogs::VersionChooser {
public:
    ScriptedVersionChooser() { dialogs::installVersionChooser(this); }
    ~ScriptedVersionChooser() override { dialogs::installVersionChooser(nullptr); }
    // The count is noted before the answer, so a declined choice is counted too.
    std::optional<ULONGLONG> choose(const backup::VersionTimes& versions, CWnd*) override {
        offered.push_back(versions.size());
        if (!chooseNewest) return std::nullopt;
        const FILETIME newest = *versions.rbegin();
        // The two halves of the newest FILETIME make one 64-bit value: a high part of 1 and a low
        // part of 5 give 4294967301, the value a restore then takes as its time.
        chosen = (static_cast<ULONGLONG>(newest.dwHighDateTime) << 32) | newest.dwLowDateTime;
        return chosen;
    }
    bool chooseNewest = true;
    ULONGLONG chosen = 0;
    std::vector<size_t> offered;
};

// A message-box service that quits Outlook while it shows its third
// "close Outlook" box.
class OutlookClosingBoxes final : public testsupport::ScriptedMessageBoxService {
public:
    int show(const platform::MessageBoxRequest& request) override {
        // Only the close-Outlook boxes are counted; the third marks Outlook stopped before it is
        // answered, so the retry that answer gives finds it closed.
        if (request.key == u"MsgCloseOutlook97" && ++closeRequests == 3) setOutlookRunning(false);
        return ScriptedMessageBoxService::show(request);
    }
    static void setOutlookRunning(bool running) {
        using platform::pst::OutlookHost;
        HKEY key = nullptr;
        // The running state is a DWORD under OutlookHost's state key; ASSERT_EQ can be used here
        // because the function returns void.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, OutlookHost::kStateKey, 0, nullptr,
                                                 REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        // The DWORD's little-endian bytes: 1 for running, 0 for stopped.
        const BYTE value[4] = {static_cast<BYTE>(running ? 1 : 0), 0, 0, 0};
        RegSetValueExW(key, OutlookHost::kRunningValue, 0, REG_DWORD, value, 4);
        RegCloseKey(key);
        // The host reads the key again, so the change is seen without restarting anything.
        OutlookHost::instance().refresh();
    }
    int closeRequests = 0;
};

class MainDialogRunConcurrency : public MainDialogRunTest {
protected:
    void SetUp() override {
        // Device services and file system items are set up before the operation thread starts, and
        // all before any window is made.
        MainDialogRunTest::SetUp();
        installDeviceServices();
        registerFileSystemItems();
        startOperationThread();
        // The target: the removable volume "E" of the drive table.
        fs::create_directories(home_ / "usb");
        // One tab-separated row: the volume E on the usb folder, marked removable.
        std::ofstream(home_ / "drives") << "E\t" << (home_ / "usb").string() << "\tremovable\tSTICK\t1\t100\t50\n";
        target(settings::TARGET_DRIVE);
        settings::set<CString>(settings::keys::DriveName, u"E", settings::kCurrentUserProfile);
        // With VerifyAlways off, a run by hand asks MsgVerificationPrompt, which the tests answer
        // with the second button.
        settings::set<bool>(settings::keys::VerifyAlways, false, settings::kCurrentUserProfile);
        maxVersions(3);
        photos = folder("photos");
        // Two small files whose contents a restore must give back byte for byte.
        std::ofstream(home_ / "photos" / "a.txt") << "alpha";
        std::ofstream(home_ / "photos" / "b.txt") << "bravo";
        settings::tools::SaveBackupList({{photos, true, 0}});
    }
    void TearDown() override {
        // Puts back the FTP maker that the member below took away, then stops the worker before
        // the storage services and the host are shut down.
        registerDeviceMaker(DeviceKind::Ftp, ftpMaker);
        stopOperationThread();
        setStorageServices(nullptr);
        platform::pst::OutlookHost::instance().shutdown();
        MainDialogRunTest::TearDown();
    }

    static void target(settings::backup_target_type type) {
        settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, type,
                                                    settings::kCurrentUserProfile);
    }
    // "Max Stored Versions" as the incremental versions give it: 1 while the
    // installation allows no versions.
    static void maxVersions(int count) {
        // The incremental mode lives in the common profile and the count in the user's; a count of
        // 1 also switches the mode off, which makes the version choice return -1 without asking.
        settings::set<int>(settings::keys::ConfigIncrementalMode, count == 1 ? 0 : 2, settings::kCommonProfile);
        settings::set<int>(settings::keys::IncrementalMaxVersions, count, settings::kCurrentUserProfile);
    }
    static void start(CMainDialog& dialog) {
        // Sent as the button's click command, so it goes through the window's own command handling
        // as a user's click does.
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMainDialog::IDC_START, BN_CLICKED), 0);
    }
    // Runs `start`, which queues a run, and pumps until the run's end has
    // reached the window: at most 15 s.
    static void runToTheEnd(CMainDialog& dialog, const std::function<void()>& start) {
        // -1 marks that no end has been seen, so an end left by an earlier run is not taken for
        // this one.
        dialog.m_lastOperationType = -1;
        start();
        // The window's own scans may finish first; only the run's end counts.
        const auto ended = [&dialog] {
            const int type = dialog.m_lastOperationType;
            return type != -1 && type != OperationStorageInfo && type != OperationBackupSizeScan &&
                   type != OperationDeviceInfo;
        };
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        // The end reaches the window as a message on the UI thread, so events are pumped 10 ms at
        // a time; at the deadline the loop stops and the check below fails instead of hanging.
        while (!ended() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(ended());
    }
    // The target device name and the trigger label of the last recorded run.
    static std::pair<CString, CString> lastRunTexts() {
        HistoryLog log;
        // An unreadable log gives an empty pair, which fails any comparison with expected texts.
        if (!log.open(getHistoryLogPath())) return {};
        int id = 0;
        int64_t startTime = 0;
        CString target, status, type, other, timeUsed;
        std::pair<CString, CString> last;
        while (log.readNext(id, startTime, target, status, type, other, timeUsed)) last = {target, type};
        return last;
    }

    // Members are built before SetUp runs, so the variable points at the table file that SetUp
    // then writes.
    testsupport::ScopedEnv drives_{"BRIMVEL_DRIVES", (home_ / "drives").string()};
    // Without the FTP device's registration an FTP target cannot be built.
    DeviceMaker ftpMaker = registerDeviceMaker(DeviceKind::Ftp, {});
    QueueServices queue;
    CString photos;
};

// The recording of a disc, held at its first progress until the run is
// aborted, so that the program's end lands while the disc is recorded.
class HoldingProgress final : public ProgressInfo {
public:
    HoldingProgress(ProgressInfo& run, std::atomic<bool>& recording)
        : ProgressInfo(run.getCreated()), run_(run), recording_(recording) {}
    void setTotal(ULONGLONG total) override { run_.setTotal(total); }
    void setProgressValue(ULONGLONG done) override { run_.setProgressValue(done); }
    // Notes that recording has begun, then polls every 5 ms until the wrapped run, when it is an
    // AbstractOperation, is aborted, for at most 20 s, and only then forwards the progress; a run
    // that is no operation is forwarded at once.
    void setProgress(ULONGLONG done, const CString& text1, const CString& text2) override {
        recording_ = true;
        const auto* operation = dynamic_cast<const AbstractOperation*>(&run_);
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (operation && !operation->isAborted() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        run_.setProgress(done, text1, text2);
    }
    void setStatus(const CString& text1, const CString& text2) override { run_.setStatus(text1, text2); }
    void askInsertNewMedia() override { run_.askInsertNewMedia(); }

private:
    ProgressInfo& run_;
    std::atomic<bool>& recording_;
};

// The disc device as the program makes it, its waits included.
class HeldRecordingDevice final : public DVDDevice {
public:
    HeldRecordingDevice(const CString& path, std::atomic<bool>& recording)
        : DVDDevice(path), recording_(recording) {}
    bool close(ProgressInfo* progress, bool commit, bool eject) override {
        // Without a progress the close is left as it is; otherwise the held progress lives only
        // for this close call.
        if (!progress) return DVDDevice::close(nullptr, commit, eject);
        HoldingProgress held(*progress, recording_);
        return DVDDevice::close(&held, commit, eject);
    }

private:
    std::atomic<bool>& recording_;
};

// The program's queue under the window, with the exit event that a signal
// or a run with "UnloadInvisible" sets.
class EndingQueueServices : public QueueServices {
public:
    void clearOperationQueue(bool wait) override { ::clearOperationQueue(wait); }
    // The window waits on this handle; the disc run sets it by hand.
    HANDLE exitEvent() override { return exit.get(); }

    EventHandle exit{true, false};
};

// A backup onto a blank DVD-R in an emulated burner, the drive E.
class MainDialogDiscRun : public MainDialogRunConcurrency {
protected:
    void SetUp() override {
        MainDialogRunConcurrency::SetUp();
        fs::create_directories(burner());
        // The table is rewritten with a single cdrom row for E, whose last field names the
        // emulated burner folder.
        std::ofstream(home_ / "drives", std::ios::trunc)
            << "E\t\tcdrom\t\t\t0\t0\t\temu:" << burner().string() << "\n";
        // An empty image, its medium description and a tray file naming the image, so the drive
        // holds a blank DVD-R.
        std::ofstream(burner() / "disc.iso");
        std::ofstream(burner() / "disc.iso.medium") << "kind=DVD-R\ncapacity=2295104\n";
        std::ofstream(burner() / "tray") << "disc.iso\n";
        // Every disc device built during the test holds its recording through the shared
        // `recording` flag.
        discMaker = registerDeviceMaker(DeviceKind::Disc, [this](const DeviceSettings& settings) {
            return std::make_shared<HeldRecordingDevice>(settings.path, recording);
        });
    }
    void TearDown() override {
        registerDeviceMaker(DeviceKind::Disc, discMaker);
        MainDialogRunConcurrency::TearDown();
    }

    fs::path burner() const { return home_ / "burner"; }

    std::atomic<bool> recording{false};
    DeviceMaker discMaker;
    testsupport::ScriptedMultidiskBackupDialog discs;
    // Installs the scripted multidisc dialog for the length of the test.
    testsupport::ScopedMultidiskBackupDialog discsScope{discs};
};

// The exit event while the run records the disc: the recording is aborted,
// the drive let go with the disc left in it (no eject, no wait for the tray)
// and the program closes.
TEST_F(MainDialogDiscRun, TheProgramsEndDuringARecordingLetsTheDriveGoWithoutAnEject) {
    boxes.answer(MSG_RESULT_SECOND);  // no verification
    discs.plan(true);                 // the blank disc in the drive is the first of the set
    EndingQueueServices ending;
    std::chrono::steady_clock::time_point exitSet;
    CMainDialog dialog(nullptr, &ending);
    // If the window hangs, the guard ends it with -2 after 30 s, and the IDCANCEL check then fails
    // instead of the test blocking.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&dialog] { dialog.EndDialog(-2); });
    guard.start(30000);
    // Runs once DoModal's loop has started.
    QTimer::singleShot(0, [&] {
        start(dialog);
        // Waits until the held progress has been reached, so the exit lands while the disc is
        // recorded; on failure it prints the boxes shown so far.
        ASSERT_TRUE(apptest::pumpUntil([&] { return recording.load(); }))
            << testing::PrintToString(boxesFrom(0));
        SetEvent(ending.exit.get());
        exitSet = std::chrono::steady_clock::now();
        // After the clock is moved, the next check expects the run already stopped.
        clock.advance(1000);
        EXPECT_FALSE(::isOperationRunning());
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    // A guard only: the eject's wait alone would take 10 s.
    EXPECT_LT(std::chrono::steady_clock::now() - exitSet, 8s);
    EXPECT_TRUE(dialog.IsCloseRequested());
    const EmulatedTray tray(burner());
    // No tray movement was recorded: the disc was neither ejected nor the tray opened.
    EXPECT_EQ(tray.movements(), std::vector<std::string>{});
    EXPECT_FALSE(tray.isOpen());
    EXPECT_FALSE(fs::exists(burner() / "held")) << "the drive is still held";
}

TEST_F(MainDialogRunConcurrency, StartWithNothingCheckedTellsOnlyARunByHand) {
    settings::tools::SaveBackupList({{photos, false, 0}});
    // One window per trigger, each with nothing checked.
    for (const int trigger : {0, 1}) {
        SCOPED_TRACE(trigger);
        const size_t before = boxes.shown().size();
        CMainDialog dialog(nullptr, &queue);
        runMainWindow(dialog, [&] {
            dialog.m_runTrigger = trigger;
            start(dialog);
            // Nothing is queued either way; only the message depends on the trigger.
            EXPECT_FALSE(::nonScanOperationPending());
            expectIdle(dialog);
        });
        EXPECT_EQ(trigger == 0 ? std::vector<std::string>{"MsgNoBackupItemSelected"} : std::vector<std::string>{},
                  boxesFrom(before));
    }
}

TEST_F(MainDialogRunConcurrency, StartBacksUpTheCheckedFolderAndDatesItsRow) {
    boxes.answer(MSG_RESULT_SECOND);  // no verification
    CMainDialog dialog(nullptr, &queue);
    runMainWindow(dialog, [&] {
        runToTheEnd(dialog, [&] {
            start(dialog);
            // While the run goes, the button shows the cancel caption and the list is locked.
            EXPECT_EQ(translated(u"ProcessCancel"), windowText(dialog.m_btnStart));
            EXPECT_TRUE(dialog.m_tabs.m_BackupTab.m_BackupList.IsLocked());
        });
        expectIdle(dialog);
        const PrettyUI::CBackupItemsList& list = dialog.m_tabs.m_BackupTab.m_BackupList;
        EXPECT_NE(0u, dialog.m_runStartTime);
        // The row is dated with the run's start time once its item has ended.
        EXPECT_EQ(CTime(static_cast<time_t>(dialog.m_runStartTime)),
                  list.GetItemBackupDate(list.FindItem(photos, true)));
    });
    EXPECT_EQ((std::vector<std::string>{"MsgVerificationPrompt", "MsgBackupFinished"}), boxesFrom(0));
    // The removable volume is logged as DeviceExternal, and a run by hand as LabelManual.
    EXPECT_EQ(std::make_pair(translated(u"DeviceExternal"), translated(u"LabelManual")), lastRunTexts());
    // Something was written to the volume.
    EXPECT_FALSE(fs::is_empty(home_ / "usb"));
}

// A main window noting the pack of the run it was told has ended (worker
// thread, before the end is carried to the UI thread): its members in their
// order, its silent flag and whether it carries a report.
class PackNotingMainDialog : public CMainDialog {
public:
    using CMainDialog::CMainDialog;
    void onFinished(AbstractOperation* operation) override {
        // Other operations, such as the window's scans, fail the cast and leave the fields alone,
        // so the fields hold the last pack seen.
        if (auto* pack = dynamic_cast<backup::OperationsPack*>(operation)) {
            members.clear();
            for (const std::unique_ptr<AbstractOperation>& member : pack->getMembers())
                members.push_back(kindOf(*member));
            silent = pack->silent;
            reported = pack->report != nullptr;
        }
        CMainDialog::onFinished(operation);
    }

    std::vector<std::string> members;
    // -1 until a pack has ended.
    int silent = -1;
    bool reported = false;

private:
    // The first cast that succeeds names the member.
    static std::string kindOf(AbstractOperation& member) {
        if (dynamic_cast<backup::CheckTargetIsWritableOperation*>(&member)) return "writable";
        if (dynamic_cast<backup::CheckStorageFormatOperation*>(&member)) return "format";
        if (dynamic_cast<BackupOperation*>(&member)) return "backup";
        return "other";
    }
};

TEST_F(MainDialogRunConcurrency, ABackupIsOnePackOfTheTargetChecksThenTheBackupSilentAsItsTrigger) {
    const struct {
        int trigger;
        const char16_t* label;
    } cases[] = {{0, u"LabelManual"}, {1, u"LabelScheduled"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        // Only the run by hand is asked about verification, so only it is given an answer.
        if (c.trigger == 0) boxes.answer(MSG_RESULT_SECOND);  // no verification
        const size_t before = boxes.shown().size();
        PackNotingMainDialog dialog(nullptr, &queue);
        runMainWindow(dialog, [&] {
            dialog.m_runTrigger = c.trigger;
            runToTheEnd(dialog, [&] { start(dialog); });
        });
        EXPECT_EQ((std::vector<std::string>{"writable", "format", "backup"}), dialog.members);
        // The pack's silent flag equals the trigger: 0 by hand, 1 scheduled.
        EXPECT_EQ(c.trigger, dialog.silent);
        EXPECT_TRUE(dialog.reported);
        EXPECT_EQ(std::make_pair(translated(u"DeviceExternal"), translated(c.label)), lastRunTexts());
        const std::vector<std::string> shown = boxesFrom(before);
        EXPECT_EQ(c.trigger == 0 ? 1 : 0, std::count(shown.begin(), shown.end(), "MsgVerificationPrompt"));
    }
}

TEST_F(MainDialogRunConcurrency, StartBacksUpAndARunFromTheRestorePageGivesTheFilesBack) {
    boxes.answer(MSG_RESULT_SECOND);  // no verification
    ScriptedVersionChooser chooser;
    CMainDialog dialog(nullptr, &queue);
    runMainWindow(dialog, [&] {
        // A backup first, so that a version exists to restore.
        runToTheEnd(dialog, [&] { start(dialog); });
        fs::remove_all(home_ / "photos");
        // Page 1 is the restore page; with no chosen folder the files go back where they came
        // from.
        dialog.m_tabs.SelectTab(1);
        runToTheEnd(dialog, [&] { EXPECT_TRUE(dialog.RunOperation({photos}, false, CString())); });
        // Type 1: the run was a restore.
        EXPECT_EQ(1, dialog.m_lastOperationType);
    });
    const auto bytes = [&](const char* name) {
        std::ifstream in(home_ / "photos" / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ("alpha", bytes("a.txt"));
    EXPECT_EQ("bravo", bytes("b.txt"));
    // The chooser was asked once, and offered the single stored version.
    EXPECT_EQ((std::vector<size_t>{1}), chooser.offered);
}

TEST_F(MainDialogRunConcurrency, RunsNotByHandNeverAskAndAnAutomaticOneBacksUpFromTheRestorePage) {
    NotingPopup popup;
    const struct {
        const char* name;
        int trigger;
        int page;
        bool popupShown;
        const char16_t* label;
    } cases[] = {
        {"scheduled", 1, 0, false, u"LabelScheduled"},
        {"popup shown", 0, 0, true, u"LabelManual"},
        {"automatic on the restore page", 2, 1, false, u"LabelRealtime"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMainDialog dialog(nullptr, &queue);
        // Installed again for each new window, since each installs its own popup.
        popup.install();
        runMainWindow(dialog, [&] {
            dialog.m_tabs.SelectTab(c.page);
            popup.shown = c.popupShown;
            dialog.m_runTrigger = c.trigger;
            // On the restore page an automatic run is still a backup, as the type checked below
            // shows.
            runToTheEnd(dialog, [&] { EXPECT_TRUE(dialog.RunOperation({photos}, false, CString())); });
            EXPECT_EQ(0, dialog.m_runTrigger);
            EXPECT_EQ(0, dialog.m_lastOperationType);
        });
        EXPECT_EQ(std::make_pair(translated(u"DeviceExternal"), CString(translated(c.label))), lastRunTexts());
    }
    // No case asked anything, so no verification prompt was shown either.
    EXPECT_TRUE(boxes.shown().empty());
}

// Every byte of every file below `root`.
std::string bytesBelow(const fs::path& root) {
    std::string bytes;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        // Folders and other entries are skipped; only file contents are joined.
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), {});
    }
    return bytes;
}

// The encryption box of the settings page, ticked by a click.
void tickEncryptionOnTheSettingsPage() {
    // The page needs a parent window to be created.
    apptest::TestSettingsParent parent(CSize(540, 300));
    dialogs::CSettingsBackupAdvanced page;
    ASSERT_TRUE(page.Create(dialogs::CSettingsBackupAdvanced::IDD, &parent));
    CWnd* box = page.GetDlgItem(dialogs::CSettingsBackupAdvanced::IDC_ENCRYPT);
    ASSERT_NE(nullptr, box);
    // A press and a release inside the box, as a click sends them.
    box->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    box->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
}

TEST_F(MainDialogRunConcurrency, AnEncryptingProfileStoresNoPlaintextAndRestoresItsFiles) {
    const CString me = settings::kCurrentUserProfile;
    // With compression off, plaintext would be found in the stored bytes unless encryption hid it.
    settings::set<bool>(settings::keys::UseCompression, false, me);
    settings::tools::StorePassword(u"secret", me);
    const struct {
        const char* name;
        bool useEncryption;
        const char16_t* storedType;
        bool tick;
    } cases[] = {
        // As a profile is after the wizard ran with no encryption.
        {"box ticked on the settings page", false, u"", true},
        // Saved so before; an unknown name reads the same (the settings'
        // own tests).
        {"saved on with no type", true, u"", false},
    };
    std::vector<std::string> words;
    ScriptedVersionChooser chooser;
    CMainDialog dialog(nullptr, &queue);
    runMainWindow(dialog, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            settings::set<bool>(settings::keys::UseEncryption, c.useEncryption, me);
            // An empty type: after the runs it reads AES, as the last check shows.
            settings::set<CString>(settings::keys::DefaultEncryptionType, c.storedType, me);
            if (c.tick) {
                ASSERT_NO_FATAL_FAILURE(tickEncryptionOnTheSettingsPage());
            }
            // Either way encryption must be on before the backup.
            ASSERT_TRUE(settings::get<bool>(settings::keys::UseEncryption, me));
            // A word per case, plaintextword0 then plaintextword1, so each backup adds a new file
            // whose text is searched for.
            words.push_back("plaintextword" + std::to_string(words.size()));
            std::ofstream(home_ / "photos" / (words.back() + ".txt")) << words.back();
            apptest::backUp(dialog, {photos});
            EXPECT_EQ(std::string::npos, bytesBelow(home_ / "usb").find(words.back()));
        }
        // Both words' files are removed so that the restore has to bring them back.
        for (const std::string& word : words) fs::remove(home_ / "photos" / (word + ".txt"));
        dialog.m_tabs.SelectTab(1);
        runToTheEnd(dialog, [&] { EXPECT_TRUE(dialog.RunOperation({photos}, false, CString())); });
    });
    for (const std::string& word : words) {
        std::ifstream in(home_ / "photos" / (word + ".txt"), std::ios::binary);
        EXPECT_EQ(word, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    EXPECT_EQ(u"AES", settings::get<CString>(settings::keys::DefaultEncryptionType, me));
}

// The storage password as the profile file itself holds it, deciphered.
CString storagePasswordInTheFile(const CString& file) {
    // The whole file is read, deciphered with DES and the profile passphrase, parsed into values,
    // and the Password value decoded as on reading.
    std::ifstream in(file.toUtf8(), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    const CString text =
        bytesToCString(CEncryptionTool(utf16LeBytes(settings::profilePassphrase()), u"DES").Decrypt(bytes));
    std::map<CString, std::any> values;
    settings::details::readParams(text, values, true);
    settings::StringCodec codec(u"DES", settings::profilePassphrase());
    std::any password;
    return std::any_cast<CString>(
        codec.translate(password, values.at(settings::keys::Password), settings::ITranslator::kReading, nullptr));
}

// A desktop whose Secret Service keeps the profile's passwords.
class SecretServiceRun : public MainDialogRunConcurrency {
protected:
    testsupport::TestSecretService secrets_;
    // Built after secrets_, so the service's address exists when the variable is set.
    testsupport::ScopedEnv bus_{"DBUS_SESSION_BUS_ADDRESS", secrets_.address()};
};

TEST_F(SecretServiceRun, APasswordOnlyTheSecretServiceHoldsEnciphersTheBackupAndRestoresIt) {
    ASSERT_FALSE(secrets_.address().empty()) << "the test's session bus did not start";
    const CString me = u"tester";
    const CString password = u"kept-in-the-keyring";
    settings::set<bool>(settings::keys::UseCompression, false, me);
    settings::set<bool>(settings::keys::UseEncryption, true, me);
    settings::set<CString>(settings::keys::DefaultEncryptionType, u"AES", me);
    settings::tools::StorePassword(password, me);
    ASSERT_TRUE(settings::saveUserProfile(me));
    const CString file = settings::details::ProfileManager::get_profile_file(me);
    // The saved profile holds an empty password.
    EXPECT_EQ(CString(), storagePasswordInTheFile(file));
    // Read again, the password can only come from the service.
    ASSERT_TRUE(settings::details::ProfileManager::check()->close_profile(me, false));
    ASSERT_TRUE(settings::loadUserProfile(me, false));
    ASSERT_EQ(password, settings::get<CString>(settings::keys::Password, me));
    EXPECT_TRUE(settings::tools::ValidPassword());

    std::ofstream(home_ / "photos" / "plaintextword.txt") << "plaintextword";
    ScriptedVersionChooser chooser;
    CMainDialog dialog(nullptr, &queue);
    runMainWindow(dialog, [&] {
        apptest::backUp(dialog, {photos});
        EXPECT_EQ(std::string::npos, bytesBelow(home_ / "usb").find("plaintextword"));
        fs::remove(home_ / "photos" / "plaintextword.txt");
        dialog.m_tabs.SelectTab(1);
        runToTheEnd(dialog, [&] { EXPECT_TRUE(dialog.RunOperation({photos}, false, CString())); });
    });
    std::ifstream in(home_ / "photos" / "plaintextword.txt", std::ios::binary);
    EXPECT_EQ("plaintextword", std::string(std::istreambuf_iterator<char>(in), {}));
    // The runs did not write the password into the profile file either.
    EXPECT_EQ(CString(), storagePasswordInTheFile(file));
}

TEST_F(MainDialogRunConcurrency, TheOverwriteQuestionNamesTheFileOnDisk) {
    // HOME points at the temporary root, so %USERPROFILE% names the folder that holds Documents.
    testsupport::ScopedEnv home{"HOME", home_.root().string()};
    const fs::path budget = home_ / "Documents" / "budget.csv";
    fs::create_directories(budget.parent_path());
    std::ofstream(budget) << "rent;900";
    settings::tools::SaveBackupList({{u"%USERPROFILE%", true, 0}});
    ScriptedVersionChooser chooser;
    CMainDialog dialog(nullptr, &queue);
    runMainWindow(dialog, [&] {
        apptest::backUp(dialog, {u"%USERPROFILE%"});
        // Edited since: newer than the stored version.
        std::ofstream(budget) << "rent;950";
        // The file is made an hour newer than the stored version, which makes the restore ask
        // before overwriting it.
        fs::last_write_time(budget, fs::last_write_time(budget) + 1h);
        dialog.m_tabs.SelectTab(1);
        runToTheEnd(dialog, [&] { EXPECT_TRUE(dialog.RunOperation({u"%USERPROFILE%"}, false, CString())); });
    });
    std::vector<CString> asked;
    for (const platform::MessageBoxRequest& box : boxes.shown())
        if (box.key == u"MsgOverwriteFile") asked.push_back(box.argument);
    // One question, naming the file by its path on disk, not by the %USERPROFILE% form.
    EXPECT_EQ(std::vector<CString>{CString::fromUtf8(budget.string())}, asked);
}

TEST_F(MainDialogRunConcurrency, TheVersionToRestoreIsTheNewestOrTheChosenOne) {
    ScriptedVersionChooser chooser;
    CMainDialog dialog(nullptr, &queue);
    runMainWindow(dialog, [&] {
        LONGLONG time = 0;
        // Nothing stored yet: no chooser, and the query's error is shown.
        EXPECT_FALSE(dialog.ChooseRestoreVersion({photos}, time, &dialog));
        EXPECT_TRUE(chooser.offered.empty());
        // The only box is the query's error.
        EXPECT_EQ(1u, boxes.shown().size());

        // A scheduled run asks no verification question.
        dialog.m_runTrigger = 1;
        runToTheEnd(dialog, [&] { EXPECT_TRUE(dialog.RunOperation({photos}, true, CString())); });
        EXPECT_TRUE(dialog.ChooseRestoreVersion({photos}, time, &dialog));
        EXPECT_EQ((std::vector<size_t>{1}), chooser.offered);
        EXPECT_EQ(static_cast<LONGLONG>(chooser.chosen), time);
        chooser.chooseNewest = false;
        // Declining returns false and adds a second offer.
        EXPECT_FALSE(dialog.ChooseRestoreVersion({photos}, time, &dialog));

        maxVersions(1);
        // With one version allowed, the answer is -1 and the chooser is not asked: two offers
        // remain.
        EXPECT_TRUE(dialog.ChooseRestoreVersion({photos}, time, &dialog));
        EXPECT_EQ(-1, time);
        EXPECT_EQ(2u, chooser.offered.size());
    });
}

TEST_F(MainDialogRunConcurrency, ARestoreIntoAChosenFolderTakesOneItemOnly) {
    ScriptedVersionChooser chooser;
    CMainDialog dialog(nullptr, &queue);
    runMainWindow(dialog, [&] {
        dialog.m_tabs.SelectTab(1);
        // A chosen folder with two items throws before anything is queued or any version is
        // offered.
        EXPECT_THROW(dialog.RunOperation({photos, folder("other")}, false, folder("into")), CEasyException);
        EXPECT_FALSE(::nonScanOperationPending());
        // The restore page's display is unchanged.
        EXPECT_TRUE(dialog.m_btnDeleteItem.IsWindowVisible());
        EXPECT_EQ(translated(u"StartRestore"), windowText(dialog.m_btnStart));
    });
    EXPECT_TRUE(chooser.offered.empty());
}

TEST_F(MainDialogRunConcurrency, AThrowWhileBuildingTheRunShowsItAndLeavesTheIdleDisplay) {
    target(settings::TARGET_FTP);
    settings::set<CString>(settings::keys::FtpBackupPath, u"ftp://host/dir", settings::kCurrentUserProfile);
    // With VerifyAlways on, no verification prompt comes before the error, so the error is the
    // only box.
    settings::set<bool>(settings::keys::VerifyAlways, true, settings::kCurrentUserProfile);
    CMainDialog dialog(nullptr, &queue);
    runMainWindow(dialog, [&] {
        start(dialog);
        EXPECT_FALSE(::nonScanOperationPending());
        expectIdle(dialog);
    });
    // The box has no key, so its text stands in the list.
    EXPECT_EQ(std::vector<std::string>{translated(u"DeviceIsUnsupported").toUtf8()}, boxesFrom(0));
}

TEST_F(MainDialogRunConcurrency, OutlookNinetySevenMustBeClosedFirst) {
    OutlookClosingBoxes closing;
    // Replaces the fixture's box service until the run is done.
    platform::setMessageBoxService(&closing);
    OutlookClosingBoxes::setOutlookRunning(true);
    // Once Outlook is closed the run goes on to build its operations, which
    // the FTP target stops.
    target(settings::TARGET_FTP);
    settings::set<CString>(settings::keys::FtpBackupPath, u"ftp://host/dir", settings::kCurrentUserProfile);
    CMainDialog dialog(nullptr, &queue);
    runMainWindow(dialog, [&] {
        // Cancel stops the run.
        closing.answer(MSG_RESULT_SECOND);
        // Cancel gives ErrAborted and no run.
        EXPECT_FALSE(dialog.RunOperation({u"///97/"}, false, CString()));
        EXPECT_EQ(1, closing.closeRequests);
        // Retry asks again while Outlook runs.
        closing.answer(MSG_RESULT_FIRST);
        closing.answer(MSG_RESULT_FIRST);
        // Scheduled, so no verification question joins the boxes.
        dialog.m_runTrigger = 1;
        // Called directly, RunOperation lets the FTP build error out as an exception, so no box
        // records it, unlike a Start click.
        EXPECT_THROW(dialog.RunOperation({photos, u"///97/"}, true, CString()), CEasyException);
        EXPECT_EQ(3, closing.closeRequests);
        EXPECT_FALSE(::nonScanOperationPending());
    });
    // The fixture's box service is installed again.
    platform::setMessageBoxService(&boxes);
    std::vector<std::string> shown;
    for (const platform::MessageBoxRequest& request : closing.shown()) shown.push_back(request.key.toUtf8());
    EXPECT_EQ((std::vector<std::string>{"MsgCloseOutlook97", "ErrAborted", "MsgCloseOutlook97", "MsgCloseOutlook97"}),
              shown);
}

}  // namespace
