// The realtime layer of the application: which monitor runs for which
// settings (the mail monitors as doubles), how a changed path reaches the
// main window and its change collector, and, with the real item monitor in
// temporary folders, a file written under a checked folder reaching the
// collector while a restore into it does not.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "application/IdleMainDialogServices.h"
#include "application/MailMonitorDoubles.h"
#include "application/MainWindowFixture.h"
#include "application/mainwindow/MainDialog.h"
#include "application/program/RealtimeAppLayer.h"
#include "devices/DeviceFactory.h"
#include "devices/DeviceServices.h"
#include "filesystem/FileSystemItems.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "operations/RealtimeIgnoredPaths.h"
#include "operations/RestoreOperation.h"
#include "operations/StorageInfoOperation.h"
#include "operations/StorageServices.h"
#include "outlook/OutlookMonitorHost.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/time/Clock.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/OEFolderPath.h"
#include "shared/ProcessFlags.h"
#include "support/ManualClock.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestToolkitHost.h"
#include "support/expressmail/ExpressMailSim.h"

namespace {

using apptest::pumpUntil;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using apptest::TestOEChangeMonitor;
using apptest::TestOutlookItemChangeMonitor;
using dialogs::CMainDialog;
using Calls = std::vector<std::string>;

// The layer as the application has it, without the rest of the program.
class TestRealtimeApp final : public application::RealtimeAppLayer {
public:
    // Both strings are empty and the Outlook monitor is a double that appends each call it
    // receives to outlookCalls, so the tests compare recorded call names instead of watching a
    // mail client.
    explicit TestRealtimeApp(Calls& outlookCalls)
        : RealtimeAppLayer(u"", u"", std::make_unique<TestOutlookItemChangeMonitor>(outlookCalls)) {}

protected:
    // There is no native window, so whatever the layer sends to the main window handle goes to a
    // null handle.
    HWND mainWindowHandle() const override { return nullptr; }
};

// Each test gets a fresh temporary tree, and every configuration, data, cache and state folder the
// settings use points into it, so saved lists and profiles never outlive a test.
class RealtimeFixture : public ::testing::Test {
protected:
    // The dispatcher, message box service and clock are installed before the settings start,
    // because the settings and the layer reach them through these global hooks; the "tester"
    // profile must load before any test writes a key.
    void SetUp() override {
        platform::setUiDispatcher(&dispatcher);
        platform::setMessageBoxService(&boxes);
        platform::setClock(&clock);
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        ASSERT_TRUE(settings::loadUserProfile(u"tester", true));
    }
    // The steps run in the reverse order of SetUp, and the closing flag and invisible mode are
    // reset, so the next test starts with a window that is not closing and not hidden.
    void TearDown() override {
        settings::shutdown();
        dialogs::g_appClosing.clearForNextRun();
        setInvisibleMode(false);
        platform::setClock(nullptr);
        platform::setMessageBoxService(nullptr);
        platform::setUiDispatcher(nullptr);
    }

    // Writes the mode to the current profile; the layer reads it anew on each update call, so a
    // case's mode must be set before the call it affects.
    static void mode(settings::backupmode value) {
        settings::set<settings::backupmode>(settings::keys::BackupMode, value, settings::kCurrentUserProfile);
    }
    void run(CMainDialog& dialog, const std::function<void()>& script) {
        apptest::runHostedMainWindow(dialog, host, script);
    }
    // What the collector hands on once its changes have settled.
    std::vector<CString> settled() {
        // Queued posts reach the collector only through the event loop.
        QCoreApplication::processEvents();
        // Moving the manual clock one millisecond past the quiet period makes every collected
        // change count as settled, so the flush hands on all of them and none waits for a later
        // call.
        clock.advance(RealtimeChangeCollector::kQuietMs + 1);
        std::vector<CString> changed;
        app.changeCollector().flush(changed);
        return changed;
    }
    // Gives the absolute path under the temporary tree in the form the backup list and the monitor
    // use, e.g. "work" becomes the tree's own folder followed by "/work".
    CString path(const std::string& relative) const { return CString::fromUtf8((home_ / relative).string()); }
    // Parent folders are made first so a case can name a file in a folder that does not exist yet.
    void write(const std::string& relative, const std::string& content) {
        fs::create_directories((home_ / relative).parent_path());
        std::ofstream(home_ / relative, std::ios::binary) << content;
    }

    // The tree is declared before the environment members, which build their values from it;
    // destruction runs in reverse, so the variables are restored before the tree goes.
    testsupport::TempTree home_;
    testsupport::ScopedEnv home{"HOME", (home_ / "h").string()};
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").string()};
    testsupport::ScopedEnv system_{"BRIMVEL_SYSTEM_CONFIG_DIR", (home_ / "system").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (home_ / "data").string()};
    testsupport::ScopedEnv cache_{"XDG_CACHE_HOME", (home_ / "cache").string()};
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", (home_ / "state").string()};
    // The clock is manual: quiet periods end only when settled() advances it, never on their own.
    testsupport::ManualClock clock;
    platform::gui::QtUiDispatcher dispatcher;
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScriptedMessageBoxService boxes;
    testsupport::TestToolkitHost host;
    // This is declared before app because app's Outlook monitor double keeps a reference to it,
    // and app is destroyed first.
    Calls outlookCalls;
    // The mail store monitor double the layer drives; the later mail test replaces it with a real
    // monitor and puts it back afterwards.
    TestOEChangeMonitor mailStore;
    TestRealtimeApp app{outlookCalls};
};

// ---- the monitors' table, without the window (the saved list answers)

using RealtimeAppLayerTest = RealtimeFixture;

// Only realtime and scheduled mode with a checked "///O/" row make the double start monitoring the
// given path; manual mode or an unchecked row give one "stop".
TEST_F(RealtimeAppLayerTest, OutlookWatchesInAnyModeButManualWhenItsItemIsChecked) {
    const struct {
        const char* name;
        settings::backupmode mode;
        bool checked;
        Calls expected;
    } cases[] = {
        {"realtime", settings::BACKUP_REALTIME, true, {"monitor ///O/|Inbox"}},
        {"scheduled", settings::BACKUP_SCHEDULED, true, {"monitor ///O/|Inbox"}},
        {"manual", settings::BACKUP_MANUAL, true, {"stop"}},
        {"unchecked", settings::BACKUP_REALTIME, false, {"stop"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mode(c.mode);
        // The saved list is replaced in each case, so a row from the previous case cannot decide
        // this one.
        settings::tools::SaveBackupList({{u"///O/", c.checked, 0}});
        // Cleared so the comparison sees only what this one call asked of the double.
        outlookCalls.clear();
        app.updateOutlookMonitor(u"///O/|Inbox");
        EXPECT_EQ(c.expected, outlookCalls);
    }
}

TEST_F(RealtimeAppLayerTest, TheMailStoreNeedsRealtimeModeItsCheckedItemAndAtLeastOneFolder) {
    // The prefix "///E/" followed by two joined folder paths, the form the layer parses into the
    // folders it hands to the mail store monitor.
    const CString two =
        CString(u"///E/") + OutlookX::JoinOEFolderPaths({OutlookX::OEFolderPath(CString(u"\x0BMain\x0EInbox")),
                                                         OutlookX::OEFolderPath(CString(u"\x0BMain\x0ESent"))});
    const struct {
        const char* name;
        settings::backupmode mode;
        bool checked;
        CString text;
        Calls expected;
    } cases[] = {
        {"two folders", settings::BACKUP_REALTIME, true, two, {"stop", "folders Main\\Inbox Main\\Sent", "start"}},
        {"scheduled", settings::BACKUP_SCHEDULED, true, two, {"stop"}},
        {"manual", settings::BACKUP_MANUAL, true, two, {"stop"}},
        {"unchecked", settings::BACKUP_REALTIME, false, two, {"stop"}},
        {"no folder", settings::BACKUP_REALTIME, true, u"///E/", {"stop", "folders"}},
        {"shorter than the prefix", settings::BACKUP_REALTIME, true, u"///E", {"stop", "folders"}},
        {"another prefix", settings::BACKUP_REALTIME, true, u"///O/|Inbox", {"stop", "folders"}},
    };
    // Each update starts with "stop"; only realtime mode with a checked row sends the folders, and
    // "start" follows only when at least one folder was parsed. A text shorter than "///E/" or
    // with another prefix gives an empty folder list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mode(c.mode);
        settings::tools::SaveBackupList({{u"///E/", c.checked, 0}});
        mailStore.calls.clear();
        app.updateOutlookExpressMonitor(c.text);
        EXPECT_EQ(c.expected, mailStore.calls);
    }
}

// The free functions are called without naming the layer, yet their "stop" and "restart" reach the
// layer's Outlook double in call order.
TEST_F(RealtimeAppLayerTest, TheStepsOfOtherAreasReachTheOutlookMonitorThroughTheLayer) {
    application::StopOutlookMonitor();
    application::RestartOutlookMonitor();
    app.addOutlookChange(u"Inbox");
    EXPECT_EQ((Calls{"stop", "restart"}), outlookCalls);
    // A change named "Inbox" comes out of the collector with the Outlook prefix, giving
    // "///O/|Inbox".
    EXPECT_EQ(std::vector<CString>{u"///O/|Inbox"}, settled());
}

// ---- changes reaching the window

class RealtimeWindowTest : public RealtimeFixture {
protected:
    // A change as the item monitor reports it, handled by the window.
    void change(const CString& changed) {
        // Posting succeeds only while the window exists; pumping until nothing is pending makes
        // the window handle the change before settled() looks at the collector.
        ASSERT_TRUE(dialogs::PostMonitoredPathChanged(changed));
        EXPECT_TRUE(pumpUntil([] { return dialogs::PendingMonitoredPaths() == 0; }));
    }
    // These services report no operation queue, so the window only handles changes and runs
    // nothing.
    apptest::IdleMainDialogServices idle;
};

TEST_F(RealtimeWindowTest, ACheckedRowCoveringTheChangeCollectsItInRealtimeModeOnly) {
    write("h/Documents/letter.txt", "l");
    write("h/pics/a.txt", "a");
    write("loose/a.txt", "a");
    write("loose/A.txt", "A");
    write("data/x", "x");
    // The unchecked "%USERPROFILE%" row and the checked home row both cover the documents folder,
    // and the unchecked "loose2" row covers nothing that is collected.
    settings::tools::SaveBackupList({{u"%USERPROFILE%", false, 0},
                                     {path("h"), true, 0},
                                     {path("loose/a.txt"), true, 0},
                                     {path("loose2"), false, 0},
                                     {path("data"), true, 0},
                                     {u"///FTC/", true, 0}});
    // With the checked "///FTC/" row, this makes a jpg file anywhere count as covered.
    settings::set<CString>(settings::keys::FileTypeList, u"///FTC/jpg", settings::kCurrentUserProfile);
    CMainDialog dialog(nullptr, &idle);
    run(dialog, [&] {
        // The mode is set inside the running window, because changes are judged there against the
        // current mode.
        mode(settings::BACKUP_REALTIME);
        const struct {
            const char* name;
            CString changed;
            std::vector<CString> collected;
        } cases[] = {
            // The unchecked documents row lets the scan go on to the checked
            // home folder row.
            {"under the documents row", path("h/Documents/letter.txt"), {path("h/Documents/letter.txt")}},
            {"under a checked folder", path("h/pics/a.txt"), {path("h/pics/a.txt")}},
            {"the checked file itself", path("loose/a.txt"), {path("loose/a.txt")}},
            {"another letter case", path("loose/A.txt"), {}},
            {"under an unchecked folder", path("loose2/b.doc"), {}},
            {"the storage's own writes", path("data/brimvel.storage/user/index"), {}},
            {"the storage's name in capitals", path("data/BRIMVEL.STORAGE/x"), {}},
            {"a folder only named like it", path("data/Brimvel.Storage-old/f"), {path("data/Brimvel.Storage-old/f")}},
            {"a checked file type", path("elsewhere/photo.JPG"), {path("elsewhere/photo.JPG")}},
            {"another file type", path("elsewhere/photo.png"), {}},
        };
        // Each case is settled on its own, so nothing one case collects is counted in the next.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            change(c.changed);
            EXPECT_EQ(c.collected, settled());
        }
        // Twice under one row: collected once.
        change(path("h/pics/a.txt"));
        change(path("h/pics/a.txt"));
        EXPECT_EQ(std::vector<CString>{path("h/pics/a.txt")}, settled());

        // Other modes only refresh the icon of the row itself.
        mode(settings::BACKUP_SCHEDULED);
        // In scheduled mode neither the checked file nor the file under the checked folder reaches
        // the collector.
        change(path("loose/a.txt"));
        change(path("h/pics/a.txt"));
        EXPECT_TRUE(settled().empty());

        // An unchecked file-type row collects nothing.
        mode(settings::BACKUP_REALTIME);
        // The row is unchecked in the window's own list, not in the saved list, and that alone
        // stops the jpg row from collecting.
        PrettyUI::CBackupItemsList& list = dialog.m_tabs.m_BackupTab.m_BackupList;
        list.SetItemCheck(list.FindItem(u"///FTC/jpg", true), false);
        // The lowercase name still gives an empty result, so only the unchecked row keeps it out.
        change(path("elsewhere/photo.jpg"));
        EXPECT_TRUE(settled().empty());
    });
}

// Changes posted while no window exists, or while one is going away, are dropped and leave nothing
// pending and nothing collected.
TEST_F(RealtimeWindowTest, AChangeWithoutItsWindowIsFreedAndDropped) {
    // No window yet.
    application::postMonitoredPathChanged(PhysicalPath(path("a.txt")));
    EXPECT_EQ(0u, dialogs::PendingMonitoredPaths());
    {
        CMainDialog dialog(nullptr, &idle);
        run(dialog, [&] {
            // Queued, then the window goes before the loop reaches it.
            EXPECT_TRUE(dialogs::PostMonitoredPathChanged(path("b.txt")));
            EXPECT_TRUE(dialogs::PostMonitoredPathChanged(path("c.txt")));
            EXPECT_EQ(2u, dialogs::PendingMonitoredPaths());
        });
        // Ending the run takes the window down, which frees both queued changes without handling
        // them.
        EXPECT_EQ(0u, dialogs::PendingMonitoredPaths());
        // The window is gone, its object not yet.
        EXPECT_FALSE(dialogs::PostMonitoredPathChanged(path("d.txt")));
    }
    // Posting through the application layer after the dialog object is gone is dropped as well.
    application::postMonitoredPathChanged(PhysicalPath(path("e.txt")));
    QCoreApplication::processEvents();
    EXPECT_EQ(0u, dialogs::PendingMonitoredPaths());
    EXPECT_TRUE(settled().empty());
}

// ---- the real item monitor

class RealtimeAppLayerConcurrency : public RealtimeFixture {
protected:
    // The drives file is tab separated; it makes C a fixed drive on home_/c and E a removable
    // drive on home_/usb, and drives_ points the program at it. The watch form is chosen before
    // any test starts the item monitor.
    void SetUp() override {
        RealtimeFixture::SetUp();
        fs::create_directories(home_ / "c");
        fs::create_directories(home_ / "usb");
        std::ofstream(home_ / "drives") << "C\t" << (home_ / "c").string() << "\tfixed\tSYSTEM\t\t1000\t400\n"
                                        << "E\t" << (home_ / "usb").string() << "\tremovable\tSTICK\t1\t100\t50\n";
        app.itemMonitor().setDriveWatchForm(platform::DriveWatchForm::Inotify);
    }
    void TearDown() override {
        // The monitors stop before the base TearDown removes the settings, clock and dispatcher,
        // which they may still use while stopping.
        app.StopMonitors();
        RealtimeFixture::TearDown();
    }
    // Realtime mode with the runs going to the stick on E through the real
    // operation thread.
    void startRealtimeRunsToStickE() {
        // Device services, file system items and the operation thread must all be up before a run
        // can reach the drive; each test that calls this stops the thread and clears the storage
        // services at its end.
        installDeviceServices();
        registerFileSystemItems();
        startOperationThread();
        settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_DRIVE,
                                                    settings::kCurrentUserProfile);
        settings::set<CString>(settings::keys::DriveName, u"E", settings::kCurrentUserProfile);
        // Verification is turned off, so a backup run does nothing beyond the copy the tests wait
        // for.
        settings::set<bool>(settings::keys::VerifyAlways, false, settings::kCurrentUserProfile);
        mode(settings::BACKUP_REALTIME);
    }
    // The main window's view of the real operation queue.
    class QueueServices : public apptest::IdleMainDialogServices {
    public:
        bool nonScanOperationPending() override { return ::nonScanOperationPending(); }
        bool isOperationRunning() override { return ::isOperationRunning(); }
        void waitOperationsDone() override { ::waitOperationsDone(); }
    };
    testsupport::ScopedEnv drives_{"BRIMVEL_DRIVES", (home_ / "drives").string()};
};

// Starting the item monitor places the layer in each global hook; stopping clears every hook and
// leaves the mail double with "collector", "stop", "shutdown" in that order and the Outlook double
// with one "stop".
TEST_F(RealtimeAppLayerConcurrency, StartingInstallsTheLayerAndStoppingTakesItBack) {
    EXPECT_TRUE(app.StartItemMonitor());
    EXPECT_EQ(&app, application::GetRealtimeLayer());
    EXPECT_EQ(&app, outlookMonitorHost());
    EXPECT_EQ(&app, dialogs::installedBackupListWatches());
    EXPECT_EQ(&app.itemMonitor(), realtimeIgnoredPaths());
    EXPECT_EQ(&app.itemMonitor(), app.itemChangeMonitor());
    EXPECT_EQ(&app.changeCollector(), mailStore.collector());
    app.StopMonitors();
    EXPECT_EQ(nullptr, outlookMonitorHost());
    EXPECT_EQ(nullptr, dialogs::installedBackupListWatches());
    EXPECT_EQ(nullptr, realtimeIgnoredPaths());
    EXPECT_EQ(nullptr, app.itemChangeMonitor());
    EXPECT_EQ(nullptr, mailStore.collector());
    EXPECT_EQ((Calls{"collector", "stop", "shutdown"}), mailStore.calls);
    EXPECT_EQ((Calls{"stop"}), outlookCalls);
}

// The process's own mail store monitor, fed the checked mail item's folders:
// a new message in a watched folder of the current identity comes out of the
// collector as the mail item path of that folder alone.
TEST_F(RealtimeAppLayerConcurrency, ANewMessageInAWatchedMailFolderIsCollectedAsItsItemPath) {
    testsupport::ExpressMailSim sim;
    const std::string main = sim.addIdentity("Main");
    sim.addFolder(main, "Inbox");
    sim.addFolder(main, "Sent");
    const OutlookX::OEFolderPath inbox(CString(u"\x0BMain\x0EInbox")), sent(CString(u"\x0BMain\x0ESent"));
    OutlookX::OEChangeMonitor monitor;
    // Installs the real monitor for this test and puts the double back on every exit, including an
    // early return from a failed assertion.
    struct Installed {
        Installed(OutlookX::OEChangeMonitor& own, OutlookX::OEChangeMonitor& previous) : previous(previous) {
            OutlookX::OEChangeMonitor::Install(&own);
        }
        ~Installed() { OutlookX::OEChangeMonitor::Install(&previous); }
        OutlookX::OEChangeMonitor& previous;
    } installed(monitor, mailStore);
    // The monitor starts first; the mode and the checked row are set before the update, which
    // reads them when it is called.
    ASSERT_TRUE(app.StartItemMonitor());
    mode(settings::BACKUP_REALTIME);
    settings::tools::SaveBackupList({{u"///E/", true, 0}});
    app.updateOutlookExpressMonitor(CString(u"///E/") + OutlookX::JoinOEFolderPaths({inbox, sent}));
    ASSERT_TRUE(monitor.IsRunning());
    // A single ten-second deadline bounds both waits below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The message is added only after the mail store has seen at least two notification
    // registrations, as many as the folders handed over, so the watch is in place when the message
    // arrives.
    while (sim.calls(testsupport::ExpressPoint::RegisterNotification) < 2 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    sim.childAddMessage(main, "Inbox", testsupport::MessageBuilder().subject("new").build());
    std::vector<CString> changed;
    while (changed.empty() && std::chrono::steady_clock::now() < deadline) changed = settled();
    // Only the Inbox item path is expected; the Sent folder, which had no new message, stays out.
    EXPECT_EQ(changed, std::vector<CString>{CString(u"///E/") + inbox.ToString()});
    app.StopMonitors();
    EXPECT_FALSE(monitor.IsRunning());
    EXPECT_EQ(monitor.collector(), nullptr);
}

TEST_F(RealtimeAppLayerConcurrency, FileTypesAreWatchedInAnyModeButManualWhileTheirItemIsChecked) {
    ASSERT_TRUE(app.StartItemMonitor());
    mode(settings::BACKUP_SCHEDULED);
    settings::tools::SaveBackupList({{u"///FTC/", true, 0}});
    app.updateFileTypeMonitor(u"///FTC/jpg");
    // Turning file type monitoring on completes asynchronously, so the loop is pumped; turning it
    // off is checked at once.
    EXPECT_TRUE(pumpUntil([&] { return app.itemMonitor().fileTypeMonitoringActive(); }));
    mode(settings::BACKUP_MANUAL);
    app.updateFileTypeMonitor(u"///FTC/jpg");
    EXPECT_FALSE(app.itemMonitor().fileTypeMonitoringActive());

    mode(settings::BACKUP_REALTIME);
    settings::tools::SaveBackupList({{u"///FTC/", false, 0}});
    // With the row unchecked, a general update leaves file types unwatched even in realtime mode.
    app.updateRealtimeMonitors();
    EXPECT_FALSE(app.itemMonitor().fileTypeMonitoringActive());
    settings::tools::SaveBackupList({{u"///FTC/", true, 0}});
    app.updateFileTypeMonitor(u"///FTC/jpg");
    EXPECT_TRUE(pumpUntil([&] { return app.itemMonitor().fileTypeMonitoringActive(); }));
    // The backup page's uncheck.
    app.stopFileTypeMonitoring();
    EXPECT_FALSE(app.itemMonitor().fileTypeMonitoringActive());
}

TEST_F(RealtimeAppLayerConcurrency, AFileWrittenUnderACheckedFolderIsCollectedAndARestoreIntoItIsNot) {
    startRealtimeRunsToStickE();
    write("work/kept.txt", "kept");
    settings::tools::SaveBackupList({{path("work"), true, 0}});
    ASSERT_TRUE(app.StartItemMonitor());
    // The hosted window is handed the real change monitor.
    host.monitor = app.itemChangeMonitor();
    QueueServices queue;
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        ASSERT_TRUE(app.itemMonitor().isWatched(path("work")));
        // The last operation type is set to minus one before the run, so the wait below ends only
        // when this backup has finished.
        dialog.m_runTrigger = 1;
        dialog.m_lastOperationType = -1;
        ASSERT_TRUE(dialog.RunOperation({path("work")}, true, CString()));
        ASSERT_TRUE(pumpUntil([&] { return dialog.m_lastOperationType == OperationBackup; }));

        write("work/new.txt", "new");
        // The creation and the write may come as two reports.
        std::set<CString> changed;
        pumpUntil([&] {
            for (const CString& item : settled()) changed.insert(item);
            return !changed.empty();
        });
        EXPECT_EQ(std::set<CString>{path("work/new.txt")}, changed);

        // The deletion is drained and settled here and its report discarded, so it cannot appear
        // in the check after the restore.
        fs::remove(home_ / "work/kept.txt");
        ASSERT_TRUE(app.itemMonitor().drain());
        pumpUntil([] { return dialogs::PendingMonitoredPaths() == 0; });
        settled();
        // A restore of the whole folder is queued directly, and the wait below ends when the queue
        // is idle again.
        queueOperation(new RestoreOperation(CreateTargetDevice(), GetStorageUserName(),
                                            std::vector<CString>{path("work")}, CString(), true, -1));
        ASSERT_TRUE(pumpUntil([] { return ::getCurrentOperationType() == OperationNone; }));
        ASSERT_TRUE(fs::exists(home_ / "work/kept.txt"));
        // After the restore has written kept.txt back, draining and settling still collect
        // nothing, so the restore's own writes are not taken as changes.
        ASSERT_TRUE(app.itemMonitor().drain());
        pumpUntil([] { return dialogs::PendingMonitoredPaths() == 0; });
        EXPECT_TRUE(settled().empty());
    });
    // The operation thread stops before the cached storage information and the storage services
    // are dropped.
    stopOperationThread();
    StorageInfoOperation::DropCached();
    setStorageServices(nullptr);
}

// A file row whose folder is moved away and back: the item-state tick
// registers the file again once it is back, and what is written to it then
// is collected and backed up by the realtime run.
TEST_F(RealtimeAppLayerConcurrency, AFileWhoseFolderWasMovedAwayAndBackIsWatchedAndBackedUpAgain) {
    startRealtimeRunsToStickE();
    write("work/a.txt", "first");
    settings::tools::SaveBackupList({{path("work/a.txt"), true, 0}});
    ASSERT_TRUE(app.StartItemMonitor());
    host.monitor = app.itemChangeMonitor();
    QueueServices queue;
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        // The sentinel is reset before each backup, so each wait sees its own run finish.
        const auto backUp = [&](std::vector<CString> paths) {
            dialog.m_lastOperationType = -1;
            dialog.BackupPaths(std::move(paths));
            ASSERT_TRUE(pumpUntil([&] { return dialog.m_lastOperationType == OperationBackup; }));
        };
        // The item-state tick registers the checked file with the monitor.
        dialog.RefreshItemStates();
        ASSERT_TRUE(app.itemMonitor().isWatched(path("work/a.txt")));
        backUp({path("work/a.txt")});

        fs::rename(home_ / "work", home_ / "moved");
        // The monitor is drained so the rename has been reported before the tick looks at the file
        // again.
        ASSERT_TRUE(app.itemMonitor().drain());
        dialog.RefreshItemStates();
        EXPECT_FALSE(app.itemMonitor().isWatched(path("work/a.txt")));
        // Moving the folder back leaves the file unwatched until the next tick registers it again.
        fs::rename(home_ / "moved", home_ / "work");
        dialog.RefreshItemStates();
        EXPECT_TRUE(app.itemMonitor().isWatched(path("work/a.txt")));

        write("work/a.txt", "after its return");
        std::set<CString> changed;
        pumpUntil([&] {
            for (const CString& item : settled()) changed.insert(item);
            return !changed.empty();
        });
        ASSERT_EQ(std::set<CString>{path("work/a.txt")}, changed);
        // Exactly the collected paths are backed up, as the realtime run would do.
        backUp({changed.begin(), changed.end()});

        // The file is removed and restored from the stick, so its contents show which backup was
        // restored.
        fs::remove(home_ / "work/a.txt");
        queueOperation(new RestoreOperation(CreateTargetDevice(), GetStorageUserName(),
                                            std::vector<CString>{path("work/a.txt")}, CString(), true, -1));
        ASSERT_TRUE(pumpUntil([] { return ::getCurrentOperationType() == OperationNone; }));
        std::ifstream restored(home_ / "work/a.txt", std::ios::binary);
        // The second backup's text proves that the backup after the return was stored, not only
        // the first.
        EXPECT_EQ("after its return", std::string(std::istreambuf_iterator<char>(restored), {}));
    });
    stopOperationThread();
    StorageInfoOperation::DropCached();
    setStorageServices(nullptr);
}

}  // namespace
