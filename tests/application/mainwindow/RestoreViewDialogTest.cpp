// The restore page and the main window's reading of the storage into it:
// the rows of a storage the real backup wrote on a removable volume of the
// drive table, when the page is read again, a CD/DVD target, the format
// check in front of the list (an old-format storage converted), the
// re-encryption request with a real re-encryption, the right click's
// version menu and restore, the mail rows' folder chooser, the storage
// browser's hook, the scroll position, and a backup from the backup page
// restored byte for byte from the restore page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "LegacyStorageWriter.h"
#include "application/IdleMainDialogServices.h"
#include "application/MainWindowFixture.h"
#include "application/MenuMainDialog.h"
#include "application/PageDoubles.h"
#include "application/PrivateSessionBus.h"
#include "application/automation/AutomationServer.h"
#include "application/mainwindow/MainDialog.h"
#include "application/mainwindow/StorageBrowser.h"
#include "application/mainwindow/VersionChooser.h"
#include "application/program/PrivateMessages.h"
#include "backup/BackupStorageInfo.h"
#include "backup/StorableItemFactory.h"
#include "devices/DeviceFactory.h"
#include "devices/DeviceServices.h"
#include "devices/StoragePath.h"
#include "express/ExpressRecords.h"
#include "filesystem/FileSystemItems.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "operations/StorageInfoOperation.h"
#include "operations/StorageServices.h"
#include "platform/mail/pst/OutlookHost.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/shell/IconProvider.h"
#include "platform_gui/resources/IconService.h"
#include "platform_gui/ui/Broadcast.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "platform_gui/ui/Window.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/DeviceType.h"
#include "shared/EasyException.h"
#include "shared/OEFolderPath.h"
#include "shared/ProcessFlags.h"
#include "support/FaultInjectingDevice.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestMailEnvironment.h"
#include "support/TestToolkitHost.h"
#include "support/expressmail/ExpressMailSim.h"
#include "xml/LangDictionary.h"

namespace {

using apptest::backUp;
using apptest::finish;
using apptest::pumpUntil;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using dialogs::CMainDialog;
using dialogs::CRestoreViewDialog;
using dialogs::OutlookFoldersChooser;

// Notes the items it is asked to browse; throws when told to.
class RecordingBrowser final : public dialogs::StorageBrowser {
public:
    // The browser installs itself on construction and removes itself on destruction; tests declare
    // it before the dialog, so it outlives the window.
    RecordingBrowser() { dialogs::installStorageBrowser(this); }
    ~RecordingBrowser() override { dialogs::installStorageBrowser(nullptr); }
    void browse(const CString& itemPath, CWnd*) override {
        browsed.push_back(itemPath);
        // The page's busy flag is read during browse; the test expects true, showing the page
        // counts as busy while a browse is open.
        busyWhileShown = dialogs::GetMainDialog()->m_tabs.m_RestoreTab.m_busy;
        // The path is recorded before throwing, so a failing browse still appears in `browsed`.
        if (fail) throw CEasyException(u"The storage cannot be read.", false);
    }
    std::vector<CString> browsed;
    bool busyWhileShown = false;
    bool fail = false;
};

using apptest::MenuMainDialog;

// Gives every restore test one temporary home with all XDG directories and the system config
// directory under it, a toolkit host to run the window, and a mail environment.
class RestorePageFixture : public apptest::MainWindowFixture {
protected:
    // Runs the window with `script` inside its loop, then ends it; a window
    // still running 90 s later ends with -2.
    void run(CMainDialog& dialog, const std::function<void()>& script) {
        apptest::runHostedMainWindow(dialog, host, script);
    }

    // Builds the absolute path under the temporary home, the form in which stored items appear as
    // row names.
    CString path(const std::string& relative) const { return CString::fromUtf8((home_ / relative).string()); }
    // Parent folders are created first; the stream is a temporary, so the file is closed at the
    // end of the statement, before anything reads it.
    void write(const std::string& relative, const std::string& content) {
        fs::create_directories((home_ / relative).parent_path());
        std::ofstream(home_ / relative, std::ios::binary) << content;
    }
    // Reads the whole file in binary; a missing file yields an empty string, because the failed
    // stream gives no characters.
    std::string bytes(const std::string& relative) const {
        std::ifstream in(home_ / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The keys of the boxes shown from the `from`th on.
    std::vector<std::string> boxesFrom(size_t from) const {
        std::vector<std::string> keys;
        const std::vector<platform::MessageBoxRequest> shown = boxes.shown();
        // A box's key is used when set and its text otherwise, so boxes raised from exception text
        // show up as that text, e.g. "The storage cannot be read." next to "ErrOutlook97".
        for (size_t i = from; i < shown.size(); ++i)
            keys.push_back((shown[i].key.IsEmpty() ? shown[i].text : shown[i].key).toUtf8());
        return keys;
    }

    void expectErrorBox() const {
        ASSERT_FALSE(boxes.shown().empty());
        // Only the bits under 0xFFF are compared, so style flags beyond the buttons and icon do
        // not affect the check.
        EXPECT_EQ(MSG_BUTTONS_OK | MSG_ICON_ERROR, boxes.shown().back().style & 0xFFFu);
    }

    static CRestoreViewDialog& page(CMainDialog& dialog) { return dialog.m_tabs.m_RestoreTab; }
    static PrettyUI::CBackupItemsList& list(CMainDialog& dialog) { return page(dialog).m_RestoreList; }
    // A path that is not listed gives a negative row, which the tests guard with ASSERT_GE before
    // using it.
    static int rowOf(CMainDialog& dialog, const CString& path) { return list(dialog).FindItem(path, true); }
    // Returns the full names in row order, so comparing with a one-element vector checks both the
    // count and the single name.
    static std::vector<CString> paths(CMainDialog& dialog) {
        std::vector<CString> all;
        for (int row = 0; row < list(dialog).GetItemCount(); ++row) all.push_back(list(dialog).GetItemFullName(row));
        return all;
    }

    testsupport::TempTree home_;
    // Each environment override is declared after home_, since its initialiser uses home_'s path.
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").string()};
    testsupport::ScopedEnv system_{"BRIMVEL_SYSTEM_CONFIG_DIR", (home_ / "system").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (home_ / "data").string()};
    testsupport::ScopedEnv cache_{"XDG_CACHE_HOME", (home_ / "cache").string()};
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", (home_ / "state").string()};
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::TestToolkitHost host;
    testsupport::TestMailEnvironment mail;
};

// ---- the page alone, its rows given by the test

class RestoreViewDialogTest : public RestorePageFixture {
protected:
    // The time is seconds since the epoch, as the tests compare it with CTime built from time_t; a
    // folder is the default.
    static StoredItemEntry entry(const CString& name, ULONGLONG time = 1700000000, bool isFile = false) {
        StoredItemEntry stored;
        stored.name = name;
        stored.time = time;
        stored.isFile = isFile;
        return stored;
    }
    // Clearing first removes any rows from an earlier call; ShowStoredItems then builds the rows
    // from m_storedItems.
    static void show(CMainDialog& dialog, std::vector<StoredItemEntry> entries) {
        page(dialog).ClearStoredItems();
        page(dialog).m_storedItems = std::move(entries);
        page(dialog).ShowStoredItems();
    }

    apptest::IdleMainDialogServices services;
};

TEST_F(RestoreViewDialogTest, RowsComeUncheckedSortedAndDatedAndTheMailRowsAreRemembered) {
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        dialog.m_tabs.SelectTab(1);
        // The entries are given out of order and include two mail rows, one of them with a time of
        // 0.
        show(dialog, {entry(u"/home/zeta", 1700000000), entry(u"/home/alpha.txt", 1700003600, true),
                      entry(u"///O/|Inbox|Sent Items", 1700007200), entry(u"///E/", 0)});
        ASSERT_EQ(4, list(dialog).GetItemCount());
        for (int row = 0; row < 4; ++row) EXPECT_FALSE(list(dialog).IsItemChecked(row)) << row;
        EXPECT_EQ(CTime(static_cast<time_t>(1700003600)),
                  list(dialog).GetItemBackupDate(rowOf(dialog, u"/home/alpha.txt")));
        // A time of 0 still gives a dated row, CTime(0), rather than being skipped.
        EXPECT_EQ(CTime(static_cast<time_t>(0)), list(dialog).GetItemBackupDate(rowOf(dialog, u"///E/")));
        EXPECT_EQ(PrettyUI::CBackupItemsList::kFile, list(dialog).GetItemStatus(rowOf(dialog, u"/home/alpha.txt")));
        // Mail rows are also kept in their own page fields, one per prefix, which the folder
        // chooser later reads.
        EXPECT_EQ(CString(u"///O/|Inbox|Sent Items"), page(dialog).m_outlookFolders);
        EXPECT_EQ(CString(u"///E/"), page(dialog).m_oeFolders);
        EXPECT_EQ(CString(u"/home/alpha.txt"), page(dialog).GetRestoreItemName(rowOf(dialog, u"/home/alpha.txt")));
        // An item inside another stored one is listed too.
        page(dialog).AddRestoreItem(entry(u"/home/zeta/inner"));
        EXPECT_GE(rowOf(dialog, u"/home/zeta/inner"), 0);

        // Clearing empties both the visible list and the stored entries.
        page(dialog).ClearStoredItems();
        EXPECT_EQ(0, list(dialog).GetItemCount());
        EXPECT_TRUE(page(dialog).m_storedItems.empty());
    });
    // Checked after run returns: the whole script raised no message box.
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(RestoreViewDialogTest, AMailRowOpensTheChooserOnTheStoredFoldersOnly) {
    apptest::ScriptedOutlookFoldersChooser chooser;
    using Result = OutlookFoldersChooser::Choice::Result;
    using Mode = OutlookFoldersChooser::Mode;
    const CString outlook = u"///O/|Inbox|Sent Items";
    const CString express = u"///E/Main/Inbox>x";
    // Each case names the row double-clicked, the chooser mode expected, the chooser's answer, and
    // the check state and full name the row must have afterwards; only a Chosen answer with a
    // non-empty path checks the row.
    const struct {
        const char* name;
        CString row;
        Mode mode;
        OutlookFoldersChooser::Choice answer;
        bool checked;
        CString path;
    } cases[] = {
        {"Outlook cancelled", outlook, Mode::Outlook, {Result::Cancelled, u""}, false, outlook},
        {"Outlook chosen", outlook, Mode::Outlook, {Result::Chosen, u"///O/|Inbox"}, true, u"///O/|Inbox"},
        {"Outlook Express chosen nothing", express, Mode::OutlookExpress, {Result::Chosen, u""}, false, express},
        {"Outlook Express chosen", express, Mode::OutlookExpress, {Result::Chosen, express}, true, express},
        {"mail client unreadable", outlook, Mode::Outlook, {Result::Unavailable, u""}, false, outlook},
    };
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        dialog.m_tabs.SelectTab(1);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Rows are rebuilt for each case, so a path narrowed by an earlier case does not carry
            // over.
            show(dialog, {entry(outlook), entry(express)});
            const int row = rowOf(dialog, c.row);
            ASSERT_GE(row, 0);
            // The row starts in the opposite state to the expected one, so each case proves the
            // answer set the check; e.g. "Outlook chosen" starts unchecked and ends checked with
            // its name narrowed to "///O/|Inbox".
            list(dialog).SetItemCheck(row, !c.checked);
            chooser.answer = c.answer;
            chooser.asked.clear();
            chooser.givenLists.clear();
            page(dialog).OnItemDoubleClick(row);
            ASSERT_EQ(1u, chooser.asked.size());
            EXPECT_EQ(c.mode, chooser.asked[0].first);
            EXPECT_EQ(c.row, chooser.asked[0].second);
            // The chooser receives only the stored list of the row's own mode, not the other mail
            // row's.
            EXPECT_EQ(std::vector<CString>{c.mode == Mode::Outlook ? outlook : express}, chooser.givenLists);
            EXPECT_EQ(c.checked, list(dialog).IsItemChecked(row));
            EXPECT_EQ(c.path, list(dialog).GetItemFullName(row));
            // The busy flag is dropped again after every outcome, including Cancelled and
            // Unavailable.
            EXPECT_FALSE(page(dialog).m_busy);
        }
    });
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(RestoreViewDialogTest, ADoubleClickBrowsesAFolderTellsOfOutlookNinetySevenAndSkipsAFile) {
    RecordingBrowser browser;
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        dialog.m_tabs.SelectTab(1);
        show(dialog, {entry(u"/home/photos"), entry(u"/home/notes.txt", 1700000000, true), entry(u"///97/")});
        // A file row is neither browsed nor answered with a box.
        page(dialog).OnItemDoubleClick(rowOf(dialog, u"/home/notes.txt"));
        EXPECT_TRUE(browser.browsed.empty());
        EXPECT_TRUE(boxes.shown().empty());

        // The "///97/" row raises ErrOutlook97 as an error box and stays unchecked.
        page(dialog).OnItemDoubleClick(rowOf(dialog, u"///97/"));
        EXPECT_EQ(std::vector<std::string>{"ErrOutlook97"}, boxesFrom(0));
        expectErrorBox();
        EXPECT_FALSE(list(dialog).IsItemChecked(rowOf(dialog, u"///97/")));
        EXPECT_TRUE(browser.browsed.empty());

        page(dialog).OnItemDoubleClick(rowOf(dialog, u"/home/photos"));
        EXPECT_EQ(std::vector<CString>{u"/home/photos"}, browser.browsed);
        // The page was busy while the browser ran and is free again once browse returns.
        EXPECT_TRUE(browser.busyWhileShown);
        EXPECT_FALSE(page(dialog).m_busy);

        // A failing browser is told and leaves the page free.
        browser.fail = true;
        page(dialog).OnItemDoubleClick(rowOf(dialog, u"/home/photos"));
        EXPECT_EQ((std::vector<std::string>{"ErrOutlook97", "The storage cannot be read."}), boxesFrom(0));
        expectErrorBox();
        EXPECT_FALSE(page(dialog).m_busy);

        // Keeping one version only, a right click is a double click.
        browser.fail = false;
        // Incremental mode 0 with one allowed version makes MaxStoredVersions read 1; the ASSERT
        // checks that derived value before the right click relies on it.
        settings::set<int>(settings::keys::ConfigIncrementalMode, 0, settings::kCommonProfile);
        settings::set<int>(settings::keys::IncrementalMaxVersions, 1, settings::kCurrentUserProfile);
        ASSERT_EQ(1, settings::get<int>(settings::keys::MaxStoredVersions, settings::kCurrentUserProfile));
        page(dialog).OnItemRightClick(rowOf(dialog, u"/home/photos"));
        // Three calls: the first successful double click, the failing one, and the right click
        // acting as a double click.
        EXPECT_EQ((std::vector<CString>{u"/home/photos", u"/home/photos", u"/home/photos"}), browser.browsed);
    });
}

TEST_F(RestoreViewDialogTest, ShownAgainAfterARefreshTheListStartsAtTheTop) {
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        dialog.m_tabs.SelectTab(1);
        std::vector<StoredItemEntry> many;
        // Sixty rows, item100 to item159, enough that scrolling to the last row moves the top
        // index, as the ASSERT below checks.
        for (int i = 0; i < 60; ++i) many.push_back(entry(CString::fromUtf8("/home/item" + std::to_string(100 + i))));
        show(dialog, many);
        EXPECT_EQ(0, list(dialog).GetTopIndex());
        list(dialog).EnsureVisible(59, FALSE);
        ASSERT_GT(list(dialog).GetTopIndex(), 0);

        // Shown again without a refresh, the list stays where it was.
        page(dialog).m_resetScroll = false;
        dialog.m_tabs.SelectTab(0);
        dialog.m_tabs.SelectTab(1);
        EXPECT_GT(list(dialog).GetTopIndex(), 0);

        // With m_resetScroll true, the next showing returns to the top and clears the flag.
        page(dialog).m_resetScroll = true;
        dialog.m_tabs.SelectTab(0);
        dialog.m_tabs.SelectTab(1);
        EXPECT_EQ(0, list(dialog).GetTopIndex());
        EXPECT_FALSE(page(dialog).m_resetScroll);

        // Clearing the rows for a new read starts at the top too.
        list(dialog).EnsureVisible(59, FALSE);
        ASSERT_GT(list(dialog).GetTopIndex(), 0);
        // show calls ClearStoredItems, which is what puts the list back at the top.
        show(dialog, many);
        EXPECT_EQ(0, list(dialog).GetTopIndex());
    });
}

// ---- the real queue and storages on a removable volume of the drive table

// Blocks the queue until released (at most 30 s), standing for a run that
// goes on.
class GateOperation : public AbstractOperation {
public:
    // The operation has no items; it only waits, so whatever is queued after it stays pending
    // until the test releases it.
    explicit GateOperation(std::shared_future<void> open) : AbstractOperation({}, u"", 0), open_(std::move(open)) {}
    // wait_for bounds the wait at 30 s, so a test that never sets the promise does not stall the
    // queue thread for ever.
    void execute() override { open_.wait_for(30s); }
    int getOperationType() override { return OperationDelete; }

private:
    std::shared_future<void> open_;
};

// The engine's queue under the window, and the restore page read as the
// program reads it.
class QueueServices : public apptest::IdleMainDialogServices {
public:
    bool nonScanOperationPending() override { return ::nonScanOperationPending(); }
    bool isOperationRunning() override { return ::isOperationRunning(); }
    void abortCurrentOperation(bool wait) override { ::abortCurrentOperation(wait); }
    void waitOperationsDone() override { ::waitOperationsDone(); }
    CString popOperationError() override { return ::popOperationError(); }
    void dropCachedStorageInfo() override { StorageInfoOperation::DropCached(); }
    // The main dialog is looked up at call time; with no dialog the refresh does nothing.
    void refreshStoragePage() override {
        if (CMainDialog* dialog = dialogs::GetMainDialog()) dialog->RefreshStoragePageForTarget();
    }
};

// Answers the version choice with the newest version.
class NewestVersionChooser final : public dialogs::VersionChooser {
public:
    NewestVersionChooser() { dialogs::installVersionChooser(this); }
    ~NewestVersionChooser() override { dialogs::installVersionChooser(nullptr); }
    // The last element of `versions` is taken as the newest, and its two 32-bit halves are packed
    // high word first, e.g. high 1 and low 2 give 0x100000002.
    std::optional<ULONGLONG> choose(const backup::VersionTimes& versions, CWnd*) override {
        const FILETIME newest = *versions.rbegin();
        return (static_cast<ULONGLONG>(newest.dwHighDateTime) << 32) | newest.dwLowDateTime;
    }
};

// A slow target: every storage load's open waits until the test lets it go
// (at most 30 s), and says that it waits.
struct LoadHold {
    std::promise<void> release;
    // Declared after `release`, whose future it shares, so every waiter opens on one set_value.
    std::shared_future<void> released = release.get_future().share();
    // Atomic because it is set on the operation thread and polled from the UI thread.
    std::atomic<bool> reached{false};
};

class HeldLoadDevice final : public testsupport::FaultInjectingDevice {
public:
    HeldLoadDevice(std::shared_ptr<Device> inner, std::shared_ptr<LoadHold> hold)
        : FaultInjectingDevice(std::move(inner)), hold_(std::move(hold)) {}
    bool open(ProgressInfo* progress) override {
        // Only opens made for a StorageInfoOperation are held; opens for backups, restores or
        // deletes pass straight through.
        if (dynamic_cast<StorageInfoOperation*>(progress)) {
            // Set before waiting, so the test can see the read is blocked before it starts its
            // calls.
            hold_->reached = true;
            hold_->released.wait_for(30s);
        }
        return FaultInjectingDevice::open(progress);
    }

private:
    std::shared_ptr<LoadHold> hold_;
};

class RestorePageConcurrency : public RestorePageFixture {
protected:
    // The base setup runs first because device services and the operation thread use the settings
    // and directories it prepares; the thread is stopped in TearDown.
    void SetUp() override {
        RestorePageFixture::SetUp();
        installDeviceServices();
        registerFileSystemItems();
        startOperationThread();
        // C: a folder of the test, scanned for file types; E: the target;
        // F: a disc drive, read through its folder.
        for (const char* folder : {"c", "usb", "disc"}) fs::create_directories(home_ / folder);
        // One tab-separated line per drive, beginning with its letter, folder, kind and label;
        // BRIMVEL_DRIVES points at this file through the drives_ member, already set before SetUp
        // runs.
        std::ofstream(home_ / "drives") << "C\t" << (home_ / "c").string() << "\tfixed\tSYSTEM\t\t1000\t400\n"
                                        << "E\t" << (home_ / "usb").string() << "\tremovable\tSTICK\t1\t100\t50\n"
                                        << "F\t" << (home_ / "disc").string() << "\tcdrom\tDISC\t2\t100\t50\n";
        settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_DRIVE,
                                                    settings::kCurrentUserProfile);
        targetDrive(u"E");
        settings::set<bool>(settings::keys::VerifyAlways, false, settings::kCurrentUserProfile);
        maxVersions(3);
        write("photos/a.txt", "alpha");
        write("photos/b.txt", "bravo");
        // The saved backup list holds only the checked photos folder, which Start on the backup
        // page backs up.
        settings::tools::SaveBackupList({{path("photos"), true, 0}});
    }
    void TearDown() override {
        // Puts back the disc maker that was registered before this fixture replaced it.
        registerDeviceMaker(DeviceKind::Disc, discMaker);
        // The queue thread is stopped before the cache and storage services are dropped, so no
        // operation still running uses them.
        stopOperationThread();
        StorageInfoOperation::DropCached();
        setStorageServices(nullptr);
        platform::pst::OutlookHost::instance().shutdown();
        RestorePageFixture::TearDown();
    }

    static void targetDrive(const char16_t* letter) {
        settings::set<CString>(settings::keys::DriveName, letter, settings::kCurrentUserProfile);
    }
    static void maxVersions(int count) {
        // One version uses incremental mode 0 and any other count mode 2, matching the settings
        // the double-click test sets by hand to reach one stored version.
        settings::set<int>(settings::keys::ConfigIncrementalMode, count == 1 ? 0 : 2, settings::kCommonProfile);
        settings::set<int>(settings::keys::IncrementalMaxVersions, count, settings::kCurrentUserProfile);
    }
    static void userText(const char16_t* key, const CString& value) {
        settings::set<CString>(key, value, settings::kCurrentUserProfile);
    }

    // From another page: the storage counts as changed.
    static void openRestorePage(CMainDialog& dialog) {
        // Leaving page 1 first makes the switch back a real change; finish then waits for the
        // stored-items read that the switch starts.
        if (dialog.m_currentPage == 1) dialog.m_tabs.SelectTab(0);
        finish(dialog, OperationStoredItemsList, [&] { dialog.m_tabs.SelectTab(1); });
    }
    // The request as the settings page posts it.
    void reencrypt(CMainDialog& dialog, const CString& oldPassword, bool confirm) {
        // The settings page is made current, as when it posts the request.
        dialog.m_tabs.SelectTab(2);
        dialog.m_reencryptOldPassword = oldPassword;
        dialog.m_reencryptConfirm = confirm;
        finish(dialog, OperationReencrypt, [&] {
            dialog.m_storageChanged = false;
            // SendMessage is synchronous, so the mark and the cleared password are checked inside
            // finish before the re-encryption runs.
            dialog.SendMessage(dialogs::WM_REENCRYPT_STORAGE, 0, 0);
            EXPECT_TRUE(dialog.m_storageChanged);
            EXPECT_TRUE(dialog.m_reencryptOldPassword.IsEmpty());
        });
    }
    // Restores the checked rows of the restore page with Start.
    void restoreChecked(CMainDialog& dialog) {
        // Start is delivered as a BN_CLICKED command; on the restore page it queues a restore of
        // the checked rows, and finish waits for it.
        finish(dialog, OperationRestore,
               [&] { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMainDialog::IDC_START, BN_CLICKED), 0); });
    }
    // The storage folder in a target folder.
    fs::path storageRoot(const char* target) const { return home_ / target / CString(kStorageRootFolder).toUtf8(); }

    testsupport::ScopedEnv drives_{"BRIMVEL_DRIVES", (home_ / "drives").string()};
    // A disc target read through its folder, as a plain disk.
    DeviceMaker discMaker = registerDeviceMaker(
        DeviceKind::Disc, [](const DeviceSettings& target) { return makeDevice(DeviceKind::Disk, target); });
    QueueServices queue;
};

TEST_F(RestorePageConcurrency, ListsTwoFilesAFolderAndAFileTypeCollectionWithTheirDates) {
    write("one.txt", "first file");
    write("two.dat", "second file");
    write("c/letters/note.jpg", "a picture");
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        // The two times bracket the backup, and each row's date must lie within them with one
        // second of slack on each side, e.g. a backup between 100 and 102 accepts 99 to 103.
        const time_t before = std::time(nullptr);
        // "///FTC/jpg" picks up note.jpg from drive C, the drive scanned for file types.
        backUp(dialog, {path("one.txt"), path("two.dat"), path("photos"), u"///FTC/jpg"});
        const time_t after = std::time(nullptr);
        openRestorePage(dialog);
        EXPECT_FALSE(dialog.m_storageChanged);
        std::vector<CString> files{path("one.txt"), path("two.dat"), path("photos")};
        ASSERT_EQ(4, list(dialog).GetItemCount());
        for (const CString& file : files) {
            SCOPED_TRACE(file.toUtf8());
            const int row = rowOf(dialog, file);
            ASSERT_GE(row, 0);
            const time_t dated = list(dialog).GetItemBackupDate(row).GetTime();
            EXPECT_LE(before - 1, dated);
            EXPECT_GE(after + 1, dated);
            EXPECT_FALSE(list(dialog).IsItemChecked(row));
        }
        // The collection row is found by its prefix, since its full name is not known beforehand.
        int collection = -1;
        for (int row = 0; row < 4; ++row)
            if (list(dialog).GetItemFullName(row).view().starts_with(u"///FTC/")) collection = row;
        ASSERT_GE(collection, 0);
        EXPECT_NE(0, list(dialog).GetItemBackupDate(collection).GetTime());
        EXPECT_EQ(PrettyUI::CBackupItemsList::kFile, list(dialog).GetItemStatus(rowOf(dialog, path("one.txt"))));
        // A folder row has status 0, a file row kFile.
        EXPECT_EQ(0, list(dialog).GetItemStatus(rowOf(dialog, path("photos"))));
        // The idle display is back, with Delete usable on a disk target.
        EXPECT_TRUE(dialog.m_btnDeleteItem.IsWindowVisible());
        EXPECT_TRUE(dialog.m_btnDeleteItem.IsWindowEnabled());
        EXPECT_FALSE(::nonScanOperationPending());
    });
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(RestorePageConcurrency, TheStorageIsReadAgainOnlyOnTheRestorePageAfterAChange) {
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        backUp(dialog, {path("photos")});
        openRestorePage(dialog);
        ASSERT_EQ(std::vector<CString>{path("photos")}, paths(dialog));

        // Only the restore page with the change mark set reads: its rows are emptied at once,
        // scrolling is reset and Delete hidden, and the rows return when the read ends; on other
        // pages the mark stays for later.
        const struct {
            const char* name;
            int page;
            bool changed;
            bool reads;
        } cases[] = {
            {"restore page, unchanged", 1, false, false},
            {"backup page, changed", 0, true, false},
            {"settings page, changed", 2, true, false},
            {"restore page, changed", 1, true, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            dialog.m_currentPage = c.page;
            dialog.m_storageChanged = c.changed;
            // Resetting the last type to -1 makes the wait below end on this read, not on an
            // earlier one.
            dialog.m_lastOperationType = -1;
            dialog.RefreshStoragePageForTarget();
            EXPECT_EQ(c.reads ? 0 : 1, list(dialog).GetItemCount());
            EXPECT_EQ(c.changed && !c.reads, dialog.m_storageChanged);
            if (c.reads) {
                EXPECT_TRUE(page(dialog).m_resetScroll);
                EXPECT_FALSE(dialog.m_btnDeleteItem.IsWindowVisible());
                EXPECT_TRUE(pumpUntil([&] { return dialog.m_lastOperationType == OperationStoredItemsList; }));
                EXPECT_EQ(std::vector<CString>{path("photos")}, paths(dialog));
            }
        }
        // A reload under way is not started twice.
        dialog.m_loadingStorage = true;
        EXPECT_FALSE(dialog.LoadStorageContents(CreateTargetDevice(), GetStorageUserName()));
        EXPECT_TRUE(dialog.m_loadingStorage);
        dialog.m_loadingStorage = false;
        EXPECT_EQ(1, list(dialog).GetItemCount());
    });
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(RestorePageConcurrency, DuringARunTheRestorePageKeepsItsRowsAndReadsTheStorageAfterIt) {
    write("music/song.mp3", "la la");
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        backUp(dialog, {path("photos")});
        openRestorePage(dialog);
        std::promise<void> open;
        // The gate is queued first, so the backup that RunOperation queues waits behind it.
        queueOperation(new GateOperation(open.get_future().share()));
        dialog.m_tabs.SelectTab(0);
        dialog.m_runTrigger = 1;
        ASSERT_TRUE(dialog.RunOperation({path("music")}, true, CString()));
        // The switch while the run waits keeps the old rows and the mark.
        dialog.m_tabs.SelectTab(1);
        // While the backup waits, the restore page shows its old rows and is not read again; the
        // change mark stays for after the run.
        EXPECT_EQ(std::vector<CString>{path("photos")}, paths(dialog));
        EXPECT_TRUE(dialog.m_storageChanged);
        EXPECT_FALSE(dialog.m_loadingStorage);
        dialog.m_tabs.SelectTab(0);

        // Releasing the gate inside finish lets the backup run, and finish waits for it to end;
        // the rows stay old because the backup page is current.
        finish(dialog, OperationBackup, [&] { open.set_value(); });
        EXPECT_EQ(std::vector<CString>{path("photos")}, paths(dialog));
        openRestorePage(dialog);
        // The new read shows both photos and music.
        EXPECT_EQ(2, list(dialog).GetItemCount());
        EXPECT_GE(rowOf(dialog, path("music")), 0);
    });
}

TEST_F(RestorePageConcurrency, ACdDvdTargetLeavesDeleteDisabledAfterEachRead) {
    targetDrive(u"F");
    // Drive F is the one listed as cdrom in the drive table.
    ASSERT_EQ(DEVICE_CDDVD, GetTargetDeviceType());
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        backUp(dialog, {path("photos")});
        // The second pass shows that a read after the first still leaves Delete visible but
        // disabled, while the backup page enables it again.
        for (int read = 0; read < 2; ++read) {
            SCOPED_TRACE(read);
            openRestorePage(dialog);
            EXPECT_EQ(std::vector<CString>{path("photos")}, paths(dialog));
            EXPECT_TRUE(dialog.m_btnDeleteItem.IsWindowVisible());
            EXPECT_FALSE(dialog.m_btnDeleteItem.IsWindowEnabled());
            dialog.m_tabs.SelectTab(0);
            EXPECT_TRUE(dialog.m_btnDeleteItem.IsWindowEnabled());
        }
    });
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(RestorePageConcurrency, AnOldFormatStorageIsConvertedAskedOrSilentlyAndThenListed) {
    const struct {
        const char* name;
        int trigger;
        std::vector<std::string> asked;
    } cases[] = {
        {"by hand", 0, {"MsgDetectedOldFormatStorage"}},
        {"scheduled", 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The target and both caches, in memory and on disk, are cleared each case, so every read
        // meets the freshly written legacy index.
        fs::remove_all(home_ / "usb");
        fs::create_directories(home_ / "usb");
        fixtures::LegacyItem item;
        item.name = path("legacy/report.txt").toUtf8();
        item.isFile = "-1";
        item.storingName = "item1";
        item.storeTime = 1600000000;
        item.files = {{"report.txt", "The quarterly report.\n"}};
        fixtures::LegacyStorageWriter writer(storageRoot("usb"), "");
        writer.add(item);
        writer.writeIndex();
        StorageInfoOperation::DropCached();
        fs::remove_all(home_ / "cache");
        const size_t before = boxes.shown().size();
        // An answer is scripted only where a box is expected.
        if (!c.asked.empty()) boxes.answer(MSG_RESULT_FIRST);
        CMainDialog dialog(nullptr, &queue);
        run(dialog, [&] {
            dialog.m_runTrigger = c.trigger;
            openRestorePage(dialog);
            EXPECT_EQ(std::vector<CString>{path("legacy/report.txt")}, paths(dialog));
        });
        // Only boxes shown since this case began are compared.
        EXPECT_EQ(c.asked, boxesFrom(before));
    }
}

TEST_F(RestorePageConcurrency, AnUpgradedMailItemShowsTheMailIconAndOffersOnlyItsStoredFolders) {
    registerExpressRecords();
    // The program's icons, as the program installs them.
    platform::gui::IconService icons;
    platform::setIconProvider(&icons);
    fixtures::LegacyItem mail;
    mail.name = "///E/";
    mail.storingName = "item1";
    mail.storeTime = 1600000000;
    // The legacy mail item maps two folders, and after conversion the row is named by "///E/" plus
    // the two folder paths joined, as `stored` is built below.
    mail.additionalInfo = "Main/Inbox>C:\\Store\\Inbox.dbx|Work/Sent>C:\\Other\\Sent.dbx";
    mail.files = {{"Main/Inbox", "inbox messages"}, {"Work/Sent", "sent messages"}};
    fixtures::LegacyStorageWriter writer(storageRoot("usb"), "");
    writer.add(mail);
    writer.writeIndex();
    const auto folder = [](const char16_t* identity, const char16_t* name) {
        OutlookX::OEFolderPath path;
        path.Append(CString(identity));
        path.Append(CString(name));
        return path;
    };
    const CString stored =
        CString(u"///E/") + OutlookX::JoinOEFolderPaths({folder(u"Main", u"Inbox"), folder(u"Work", u"Sent")});
    apptest::ScriptedOutlookFoldersChooser chooser;
    chooser.answer = {OutlookFoldersChooser::Choice::Result::Cancelled, u""};
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        // A scheduled run converts without asking.
        dialog.m_runTrigger = 1;
        openRestorePage(dialog);
        ASSERT_EQ(std::vector<CString>{stored}, paths(dialog));
        ASSERT_EQ(1u, page(dialog).m_storedItems.size());
        platform::IconImage shown, mailIcon;
        ASSERT_TRUE(platform::iconImage(page(dialog).m_storedItems[0].icon, shown));
        // The row's icon must match the image of programIcon(4473) pixel for pixel.
        ASSERT_TRUE(platform::iconImage(platform::programIcon(4473), mailIcon));
        EXPECT_EQ(mailIcon.argb, shown.argb);

        // A double click offers the chooser only the converted item's stored folders; the
        // Cancelled answer leaves the row as it was.
        page(dialog).OnItemDoubleClick(rowOf(dialog, stored));
        ASSERT_EQ(1u, chooser.asked.size());
        EXPECT_EQ(OutlookFoldersChooser::Mode::OutlookExpress, chooser.asked[0].first);
        EXPECT_EQ(std::vector<CString>{stored}, chooser.givenLists);
    });
    EXPECT_TRUE(boxes.shown().empty());
    // The icon provider and the registrations made by registerExpressRecords are reset, since they
    // are global and would reach later tests.
    platform::setIconProvider(nullptr);
    registerPathItemMaker(u"///E/", {});
    for (DWORD type : expressRecordTypes()) registerStorableItemType(type, {});
}

TEST_F(RestorePageConcurrency, AReencryptionAsksUnlessAfterAPasswordChangeAndRestoresWithTheNewKey) {
    NewestVersionChooser chooser;
    // The first backup is encrypted with AES and the first password.
    userText(settings::keys::DefaultEncryptionType, u"AES");
    userText(settings::keys::Password, u"first secret");
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        backUp(dialog, {path("photos")});
        openRestorePage(dialog);

        // Declined: nothing queued, the old password dropped all the same.
        dialog.m_tabs.SelectTab(2);
        dialog.m_storageChanged = false;
        // The second button declines the confirmation.
        boxes.answer(MSG_RESULT_SECOND);
        dialog.m_reencryptOldPassword = u"first secret";
        dialog.SendMessage(dialogs::WM_REENCRYPT_STORAGE, 0, 0);
        // Declining queues nothing and leaves the change mark false, but the old password is
        // cleared all the same and one yes/no question box was shown.
        EXPECT_FALSE(::nonScanOperationPending());
        EXPECT_FALSE(dialog.m_storageChanged);
        EXPECT_TRUE(dialog.m_reencryptOldPassword.IsEmpty());
        EXPECT_EQ(std::vector<std::string>{"MsgConfirmReencryptData"}, boxesFrom(0));
        EXPECT_EQ(MSG_BUTTONS_YESNO | MSG_ICON_QUESTION, boxes.shown().back().style & 0xFFFu);

        // The re-encrypt button: asked; the old password is the user's.
        boxes.answer(MSG_RESULT_FIRST);
        // Switching to FastAES gives the confirmed re-encryption a different type to write.
        userText(settings::keys::DefaultEncryptionType, u"FastAES");
        reencrypt(dialog, u"", true);
        EXPECT_EQ((std::vector<std::string>{"MsgConfirmReencryptData", "MsgConfirmReencryptData"}), boxesFrom(0));

        // After a password change: not asked; the old password as given.
        userText(settings::keys::Password, u"second secret");
        // With confirm false no box is asked, so the count stays at the two confirmations.
        reencrypt(dialog, u"first secret", false);
        EXPECT_EQ(2u, boxes.shown().size());

        // Only the new key opens the storage now.
        openRestorePage(dialog);
        fs::remove_all(home_ / "photos");
        list(dialog).SetItemCheck(rowOf(dialog, path("photos")), true);
        restoreChecked(dialog);
        // Restoring the original bytes after the folder was deleted shows the storage opens with
        // the second password.
        EXPECT_EQ("alpha", bytes("photos/a.txt"));
        EXPECT_EQ("bravo", bytes("photos/b.txt"));
    });
    // The final list adds only the restore's finish box; the backup raised none.
    EXPECT_EQ((std::vector<std::string>{"MsgConfirmReencryptData", "MsgConfirmReencryptData", "MsgRestoreFinished"}),
              boxesFrom(0));
}

TEST_F(RestorePageConcurrency, ARightClickRestoresTheItemAtTheVersionChosenInTheMenu) {
    MenuMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        backUp(dialog, {path("photos")});
        // The second backup stores a different a.txt, giving the folder two versions.
        write("photos/a.txt", "alpha, second version");
        backUp(dialog, {path("photos")});
        openRestorePage(dialog);
        const int row = rowOf(dialog, path("photos"));
        ASSERT_GE(row, 0);
        fs::remove_all(home_ / "photos");

        // Dismissed: nothing checked, nothing queued.
        dialog.keys = {Qt::Key_Escape};
        page(dialog).OnItemRightClick(row);
        EXPECT_FALSE(list(dialog).IsItemChecked(row));
        EXPECT_FALSE(::nonScanOperationPending());

        // The oldest of the two versions.
        dialog.keys = {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return};
        finish(dialog, OperationRestore, [&] {
            page(dialog).OnItemRightClick(row);
            EXPECT_TRUE(list(dialog).IsItemChecked(row));
            // The queued restore maps the item's path to its row.
            EXPECT_EQ((std::map<CString, int>{{path("photos"), row}}), dialog.m_itemRows);
        });
        // "alpha" rather than "alpha, second version" proves the first version was restored.
        EXPECT_EQ("alpha", bytes("photos/a.txt"));
        EXPECT_EQ("bravo", bytes("photos/b.txt"));
    });
    // The backups before were quiet, and no run since said otherwise.
    EXPECT_TRUE(boxes.shown().empty());
}

// The path of a user: the backup page's Start backs up the checked folder,
// the restore page lists it, and Start there brings it back.
TEST_F(RestorePageConcurrency, AFolderBackedUpFromTheBackupPageComesBackFromTheRestorePage) {
    // Scripted before the run, so the verification prompt raised by the backup is declined.
    boxes.answer(MSG_RESULT_SECOND);  // no verification
    NewestVersionChooser chooser;
    // The program's icons, as the program installs them.
    platform::gui::IconService icons;
    platform::setIconProvider(&icons);
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        // The backup page is current at start, so Start backs up the list saved in SetUp.
        finish(dialog, OperationBackup,
               [&] { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMainDialog::IDC_START, BN_CLICKED), 0); });
        openRestorePage(dialog);
        ASSERT_EQ(std::vector<CString>{path("photos")}, paths(dialog));
        // The stored folder shows the desktop's folder icon.
        SHFILEINFOW folder{};
        // With SHGFI_USEFILEATTRIBUTES the icon comes from the attribute given, not from the
        // folder on disk; DestroyIcon below frees that handle once its image is taken.
        ASSERT_NE(0u, SHGetFileInfoW(path("photos"), FILE_ATTRIBUTE_DIRECTORY, &folder, sizeof folder,
                                     SHGFI_USEFILEATTRIBUTES | SHGFI_ICON | SHGFI_SMALLICON));
        platform::IconImage shown, expected;
        ASSERT_TRUE(platform::iconImage(page(dialog).m_storedItems[0].icon, shown));
        ASSERT_TRUE(platform::iconImage(folder.hIcon, expected));
        DestroyIcon(folder.hIcon);
        EXPECT_EQ(expected.argb, shown.argb);
        fs::remove_all(home_ / "photos");
        list(dialog).SetItemCheck(0, true);
        restoreChecked(dialog);
        // The list is unlocked again once the restore has finished.
        EXPECT_FALSE(list(dialog).IsLocked());
        // A screenshot is saved only when BRIMVEL_SCREENSHOT_DIR is set.
        if (const char* folder = std::getenv("BRIMVEL_SCREENSHOT_DIR")) {
            QWidget* widget = platform::gui::windowWidget(dialog.GetSafeHwnd());
            ASSERT_NE(nullptr, widget);
            fs::create_directories(folder);
            EXPECT_TRUE(widget->grab().toImage().save(QString::fromUtf8(folder) + "/restore-page.png"));
        }
    });
    platform::setIconProvider(nullptr);
    // The bytes are checked after the window has ended, so the restore is complete.
    EXPECT_EQ("alpha", bytes("photos/a.txt"));
    EXPECT_EQ("bravo", bytes("photos/b.txt"));
    EXPECT_EQ((std::vector<std::string>{"MsgVerificationPrompt", "MsgBackupFinished", "MsgRestoreFinished"}),
              boxesFrom(0));
}

// While a slow target holds the restore page's read, the file manager's
// questions and commands and a removed drive are answered at once (within
// the file manager's bound of 3 s) from what is loaded, and the read ends
// once the device goes on.
TEST_F(RestorePageConcurrency, CallsAndADriveRemovalDuringAHeldReadAreAnsweredAndTheReadThenEnds) {
    apptest::PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().empty());
    // The session bus address is overridden only for this test, so the automation object registers
    // on the private bus.
    const testsupport::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
    write("c/new.txt", "new");
    const auto hold = std::make_shared<LoadHold>();
    DeviceMaker disk;
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        backUp(dialog, {path("photos")});
        // `disk` receives the earlier disk maker, and the lambda calls it through the reference to
        // build the inner device it wraps; it is installed after the backup, so the backup runs on
        // the plain device.
        disk = registerDeviceMaker(DeviceKind::Disk, [&disk, hold](const DeviceSettings& target) {
            return std::make_shared<HeldLoadDevice>(disk(target), hold);
        });
        ASSERT_NO_THROW(application::RegisterAutomationObject());
        apptest::BusClient client(bus.address());
        // Resetting the last type lets later checks tell whether this read has ended.
        dialog.m_lastOperationType = -1;
        dialog.m_tabs.SelectTab(1);
        // Selecting the restore page starts the read, which now blocks in open until released.
        ASSERT_TRUE(pumpUntil([&] { return hold->reached.load(); }));

        auto started = std::chrono::steady_clock::now();
        const auto restart = [&] { started = std::chrono::steady_clock::now(); };
        const auto elapsed = [&] { return std::chrono::steady_clock::now() - started; };
        const QString stored = QString::fromStdU16String(path("photos/a.txt").str());
        restart();
        // The stored file is queried with a second argument of 0, answered while the read is still
        // held.
        const QDBusMessage status = client.call(QStringLiteral("GetItemBackupStatus"), {stored, 0});
        EXPECT_LT(elapsed(), 3s);
        ASSERT_EQ(QDBusMessage::ReplyMessage, status.type());
        // The local copy of the index answers.
        EXPECT_EQ(1, status.arguments().value(0).toInt());

        PrettyUI::CBackupItemsList& backupList = dialog.m_tabs.m_BackupTab.m_BackupList;
        for (const auto& [method, item, listed] : {std::tuple{"AddBackupItem", path("c/new.txt"), true},
                                                   std::tuple{"RemoveBackupItem", path("photos"), false}}) {
            SCOPED_TRACE(method);
            restart();
            EXPECT_EQ(QDBusMessage::ReplyMessage,
                      client.call(QString::fromLatin1(method), {QString::fromStdU16String(item.str())}).type());
            // Events are pumped in 10 ms steps until the backup list reflects the call or the 3 s
            // bound passes.
            while ((backupList.FindItem(item, true) >= 0) != listed && elapsed() < 3s) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            EXPECT_EQ(listed, backupList.FindItem(item, true) >= 0);
        }

        DEV_BROADCAST_VOLUME removed{};
        removed.dbcv_size = sizeof removed;
        removed.dbcv_devicetype = DBT_DEVTYP_VOLUME;
        // Bit 'E' - 'A' = 4, so the mask is 0x10, drive E, the target.
        removed.dbcv_unitmask = 1u << ('E' - 'A');
        restart();
        // SendMessage returns only after the window has handled the removal, so the elapsed time
        // covers the whole handling.
        dialog.SendMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&removed));
        EXPECT_LT(elapsed(), 3s);

        // The read, and the removal's delete after it, end; the page was
        // emptied when the read began.
        hold->release.set_value();
        EXPECT_TRUE(pumpUntil([] { return !::nonScanOperationPending(); }));
        ASSERT_EQ(1u, page(dialog).m_storedItems.size());
        EXPECT_EQ(path("photos"), page(dialog).m_storedItems[0].name);
    });
    // The automation object is revoked, and the earlier disk maker restored only if one was taken,
    // which a script that stopped early may not have done.
    application::RevokeAutomationObject();
    if (disk) registerDeviceMaker(DeviceKind::Disk, disk);
}

// The mail user's path: the backup page's mail row with two folders is
// backed up with Start, the restore page lists the mail item with its icon,
// and Start there brings the wiped messages back. The simulated mail client
// is the window's from the start.
class MailRestorePageConcurrency : public RestorePageConcurrency {
protected:
    // Declared in the derived fixture, so the simulated mail client exists before any window is
    // created.
    testsupport::ExpressMailSim sim;
};

TEST_F(MailRestorePageConcurrency, MailFoldersBackedUpFromTheBackupPageComeBackFromTheRestorePage) {
    NewestVersionChooser chooser;
    registerExpressRecords();
    platform::gui::IconService icons;
    platform::setIconProvider(&icons);
    mail.storeNamespace = true;
    const std::string identity = sim.addIdentity("Main");
    sim.addFolder(identity, "Inbox/Projects");
    // The first message has a fixed message id; the second has only a subject.
    sim.addMessage(identity, "Inbox", testsupport::MessageBuilder().messageId("<one@example.com>").build(), 0x1);
    sim.addMessage(identity, "Inbox/Projects", testsupport::MessageBuilder().subject("two").build());
    OutlookX::OEFolderPath inbox;
    inbox.Append(u"Main");
    inbox.Append(u"Inbox");
    OutlookX::OEFolderPath projects(inbox);
    projects.Append(u"Projects");
    // The item names both folders, Inbox and its child Projects, under the "///E/" prefix.
    const CString item = CString(u"///E/") + OutlookX::JoinOEFolderPaths({inbox, projects});
    // The backup list is replaced by the mail item alone, so Start backs up only the mail.
    settings::tools::SaveBackupList({{item, true, 0}});
    // Taken before the backup and compared after the restore, so an empty diff means the mail
    // store ended exactly as it started.
    const testsupport::MailSnapshot before = sim.snapshot();
    boxes.answer(MSG_RESULT_SECOND);  // no verification
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        finish(dialog, OperationBackup,
               [&] { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMainDialog::IDC_START, BN_CLICKED), 0); });
        openRestorePage(dialog);
        ASSERT_EQ(std::vector<CString>{item}, paths(dialog));
        platform::IconImage shown, mailIcon;
        ASSERT_TRUE(platform::iconImage(page(dialog).m_storedItems[0].icon, shown));
        ASSERT_TRUE(platform::iconImage(platform::programIcon(4473), mailIcon));
        EXPECT_EQ(mailIcon.argb, shown.argb);
        // Deleting Inbox also removes Inbox/Projects under it, so both folders must come back from
        // the storage.
        sim.deleteFolder(identity, "Inbox");
        list(dialog).SetItemCheck(0, true);
        restoreChecked(dialog);
        if (const char* folder = std::getenv("BRIMVEL_SCREENSHOT_DIR")) {
            QWidget* widget = platform::gui::windowWidget(dialog.GetSafeHwnd());
            ASSERT_NE(nullptr, widget);
            fs::create_directories(folder);
            EXPECT_TRUE(widget->grab().toImage().save(QString::fromUtf8(folder) + "/restore-page-mail.png"));
        }
    });
    EXPECT_EQ(testsupport::diff(before, sim.snapshot()), "");
    EXPECT_EQ((std::vector<std::string>{"MsgVerificationPrompt", "MsgBackupFinished", "MsgRestoreFinished"}),
              boxesFrom(0));
    // The icon provider and the mail registrations are reset, since they are global and would
    // reach later tests.
    platform::setIconProvider(nullptr);
    registerPathItemMaker(u"///E/", {});
    for (DWORD type : expressRecordTypes()) registerStorableItemType(type, {});
}

}  // namespace
