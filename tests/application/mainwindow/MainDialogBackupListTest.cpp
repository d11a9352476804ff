// The main window's own edits of the backup list: the automation's add and
// remove requests, the "Delete item" command on both list pages, and whether
// an item is in the list; the removals and deletions through the real queue
// on a storage of a removable volume of the drive table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "application/IdleMainDialogServices.h"
#include "application/MainWindowFixture.h"
#include "application/mainwindow/MainDialog.h"
#include "application/program/PrivateMessages.h"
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
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/shell/IconProvider.h"
#include "platform_gui/resources/IconService.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "platform_gui/ui/Window.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/ProcessFlags.h"
#include "shared/SpecialFolders.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using apptest::pumpUntil;
using apptest::finish;
using apptest::backUp;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using dialogs::CMainDialog;

// Counts the wake-ups that reach the window.
class WakeCountingDialog : public CMainDialog {
public:
    using CMainDialog::CMainDialog;
    // Counts every WM_WAKE_UP this window receives, start-up wakes included, so tests read it only
    // against a snapshot taken just before their own command.
    int wakeUps = 0;

protected:
    // Counts before forwarding, then lets the base window handle the message as usual, so the
    // count never changes what the dialog does.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == dialogs::WM_WAKE_UP) ++wakeUps;
        return CMainDialog::OnWndMsg(message, wParam, lParam, result);
    }
};

// Gives every test its own temporary home and points the configuration, data, cache and state
// variables into it, so settings, saved lists and storages from one test never reach another.
class BackupListFixture : public apptest::MainWindowFixture {
protected:
    // Hands the dialog, this fixture's toolkit host and the script to the shared runner, which
    // runs the script while the window is up.
    void run(CMainDialog& dialog, const std::function<void()>& script) {
        apptest::runHostedMainWindow(dialog, host, script);
    }

    // Builds the absolute path under the temporary home; list rows, saved entries and message
    // texts are all compared against paths built this way, so both sides must come from here.
    CString path(const std::string& relative) const { return CString::fromUtf8((home_ / relative).string()); }
    // Creates the parent folders first, so nested names such as "docs/new.txt" or
    // "c/letters/note.jpg" can be written in one call.
    void write(const std::string& relative, const std::string& content) {
        fs::create_directories((home_ / relative).parent_path());
        std::ofstream(home_ / relative, std::ios::binary) << content;
    }
    // Lists the shown boxes in the order they appeared, taking each box's key or, when the key is
    // empty, its text, so tests can compare the whole sequence at once.
    std::vector<std::string> boxKeys() const {
        std::vector<std::string> keys;
        for (const platform::MessageBoxRequest& box : boxes.shown())
            keys.push_back((box.key.IsEmpty() ? box.text : box.key).toUtf8());
        return keys;
    }

    // Reaches straight into the dialog's tab members, so the tests see the same list object the
    // window draws.
    static PrettyUI::CBackupItemsList& backupList(CMainDialog& dialog) { return dialog.m_tabs.m_BackupTab.m_BackupList; }
    static PrettyUI::CBackupItemsList& restoreList(CMainDialog& dialog) {
        return dialog.m_tabs.m_RestoreTab.m_RestoreList;
    }
    // Collects the full name of each row in row order.
    static std::vector<CString> rows(PrettyUI::CBackupItemsList& list) {
        std::vector<CString> all;
        for (int row = 0; row < list.GetItemCount(); ++row) all.push_back(list.GetItemFullName(row));
        return all;
    }
    // FindItem gives a negative row when the path is absent; the tests read "< 0" as absent and
    // ">= 0" as present.
    static int rowOf(PrettyUI::CBackupItemsList& list, const CString& path) { return list.FindItem(path, true); }
    // The restore page showing `names` as stored items.
    static void showStored(CMainDialog& dialog, const std::vector<CString>& names) {
        // Clearing first makes `names` replace whatever the page held instead of adding to it.
        dialogs::CRestoreViewDialog& page = dialog.m_tabs.m_RestoreTab;
        page.ClearStoredItems();
        for (const CString& name : names) {
            StoredItemEntry entry;
            entry.name = name;
            // Every entry gets the same fixed time, because the tests only look at the names.
            entry.time = 1700000000;
            page.m_storedItems.push_back(entry);
        }
        // Fills the restore list from m_storedItems, so the rows exist only after this call.
        page.ShowStoredItems();
    }

    // Must stay declared before the ScopedEnv members: members are initialised in declaration
    // order, and each of them reads home_.
    testsupport::TempTree home_;
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").string()};
    testsupport::ScopedEnv system_{"BRIMVEL_SYSTEM_CONFIG_DIR", (home_ / "system").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (home_ / "data").string()};
    testsupport::ScopedEnv cache_{"XDG_CACHE_HOME", (home_ / "cache").string()};
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", (home_ / "state").string()};
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    // The host the run helper hands to runHostedMainWindow.
    testsupport::TestToolkitHost host;
};

// ---- without the queue

using MainDialogBackupListTest = BackupListFixture;

// Two deletes on the backup page. The first, with nothing checked, shows one error box and keeps
// the row. The second removes the checked row without a box. Both wake the window.
TEST_F(MainDialogBackupListTest, DeleteOnTheBackupPageWithNothingCheckedTellsAndStillWakesTheWindow) {
    write("a.txt", "a");
    // Saved unchecked, so the first Delete finds no checked row.
    settings::tools::SaveBackupList({{path("a.txt"), false, 0}});
    apptest::IdleMainDialogServices idle;
    WakeCountingDialog dialog(nullptr, &idle);
    run(dialog, [&] {
        // The page switch of the start-up wakes the window too.
        QCoreApplication::processEvents();
        // Snapshot taken after processEvents, so the start-up wake is already counted and only the
        // Delete's wake can raise the count.
        const int before = dialog.wakeUps;
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMainDialog::IDC_DELETE_ITEM, BN_CLICKED), 0);
        EXPECT_TRUE(pumpUntil([&] { return dialog.wakeUps > before; }));
        EXPECT_GE(rowOf(backupList(dialog), path("a.txt")), 0);

        // A checked file row goes, without a word.
        const int second = dialog.wakeUps;
        backupList(dialog).SetItemCheck(rowOf(backupList(dialog), path("a.txt")), true);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMainDialog::IDC_DELETE_ITEM, BN_CLICKED), 0);
        EXPECT_TRUE(pumpUntil([&] { return dialog.wakeUps > second; }));
        EXPECT_LT(rowOf(backupList(dialog), path("a.txt")), 0);
    });
    // A single box across both deletes shows that the second deletion asked nothing.
    EXPECT_EQ(std::vector<std::string>{"MsgNoDeleteItemSelected"}, boxKeys());
    // The mask keeps only the low twelve bits of the style, the ones compared with the button and
    // icon flags.
    EXPECT_EQ(MSG_BUTTONS_OK | MSG_ICON_ERROR, boxes.shown().front().style & 0xFFFu);
    std::list<settings::tools::BackupListEntry> saved;
    settings::tools::LoadBackupList(saved, settings::kCurrentUserProfile);
    // The removed row must also be gone from the saved list.
    for (const auto& entry : saved) EXPECT_NE(path("a.txt"), entry.path);
}

// On the restore page, Delete with nothing checked shows the error box. With a row checked it asks
// for confirmation, and answering the second button leaves the storage, the list lock and the
// queue untouched.
TEST_F(MainDialogBackupListTest, OnTheRestorePageNothingCheckedTellsAndNoQueuesNothing) {
    apptest::IdleMainDialogServices idle;
    CMainDialog dialog(nullptr, &idle);
    run(dialog, [&] {
        // Tab 1 is the restore page; showStored then fills its list without any storage behind it.
        dialog.m_tabs.SelectTab(1);
        showStored(dialog, {path("a.txt"), path("b.txt")});
        // Cleared, so a later true could only come from the Delete.
        dialog.m_storageChanged = false;
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMainDialog::IDC_DELETE_ITEM, BN_CLICKED), 0);

        restoreList(dialog).SetItemCheck(rowOf(restoreList(dialog), path("b.txt")), true);
        // Scripts the answer to the next box, the confirmation, as its second button.
        boxes.answer(MSG_RESULT_SECOND);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMainDialog::IDC_DELETE_ITEM, BN_CLICKED), 0);
        EXPECT_FALSE(dialog.m_storageChanged);
        EXPECT_FALSE(restoreList(dialog).IsLocked());
        // Nothing was queued, because the answer stopped the deletion before any run began.
        EXPECT_EQ(OperationNone, ::getCurrentOperationType());
    });
    EXPECT_EQ((std::vector<std::string>{"MsgNoDeleteItemSelected", "MsgDeleteConfirmation"}), boxKeys());
    // back() is the confirmation box, which asks with Yes and No and a question icon.
    EXPECT_EQ(MSG_BUTTONS_YESNO | MSG_ICON_QUESTION, boxes.shown().back().style & 0xFFFu);
}

// The target is drive Z, which this fixture defines in no drive table. Removing the item still
// drops its row and leaves a Delete run waiting in the queue, without any box.
TEST_F(MainDialogBackupListTest, RemovingWhileTheTargetIsAbsentStillDropsTheRowsAndQueuesTheDelete) {
    write("a.txt", "a");
    settings::tools::SaveBackupList({{path("a.txt"), true, 0}});
    settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_DRIVE,
                                                settings::kCurrentUserProfile);
    settings::set<CString>(settings::keys::DriveName, u"Z", settings::kCurrentUserProfile);
    apptest::IdleMainDialogServices idle;
    CMainDialog dialog(nullptr, &idle);
    run(dialog, [&] {
        // The message carries a pointer to text's characters, so text must outlive the send.
        const std::u16string text = path("a.txt").view().data();
        dialog.SendMessage(dialogs::WM_REMOVE_BACKUP_ITEMS, reinterpret_cast<WPARAM>(text.c_str()), 0);
        EXPECT_LT(rowOf(backupList(dialog), path("a.txt")), 0);
        // No worker runs here: the pack waits in the queue.
        EXPECT_EQ(OperationDelete, ::getCurrentOperationType());
        ::clearOperationQueue(false);
    });
    EXPECT_TRUE(boxes.shown().empty());
}

// An add request switches to the backup page and adds the path checked and saved. A path
// containing '|' is refused with ErrPathHasBar.
TEST_F(MainDialogBackupListTest, AnAddedItemIsCheckedOnTheBackupPageAndSaved) {
    write("docs/new.txt", "n");
    apptest::IdleMainDialogServices idle;
    CMainDialog dialog(nullptr, &idle);
    run(dialog, [&] {
        // Starts on page 3, so the switch to page 0 by the add can be seen.
        dialog.m_tabs.SelectTab(3);
        const std::u16string text = path("docs/new.txt").view().data();
        dialog.SendMessage(dialogs::WM_ADD_BACKUP_ITEM, reinterpret_cast<WPARAM>(text.c_str()), 0);
        EXPECT_EQ(0, dialog.m_currentPage);
        const int row = rowOf(backupList(dialog), path("docs/new.txt"));
        ASSERT_GE(row, 0);
        EXPECT_TRUE(backupList(dialog).IsItemChecked(row));
        // A path the list cannot hold is told and adds nothing.
        const std::u16string barred = path("docs/a|b.txt").view().data();
        dialog.SendMessage(dialogs::WM_ADD_BACKUP_ITEM, reinterpret_cast<WPARAM>(barred.c_str()), 0);
        EXPECT_LT(rowOf(backupList(dialog), path("docs/a|b.txt")), 0);
    });
    // The only box is the refusal; the good add shows none.
    EXPECT_EQ(std::vector<std::string>{"ErrPathHasBar"}, boxKeys());
    std::list<settings::tools::BackupListEntry> saved;
    settings::tools::LoadBackupList(saved, settings::kCurrentUserProfile);
    EXPECT_TRUE(std::any_of(saved.begin(), saved.end(),
                            [&](const settings::tools::BackupListEntry& e) { return e.path == path("docs/new.txt"); }));
}

// The desktop joins the list under its token, and its row is named as the
// desktop is, from the start; a file on it that is added after it is told
// with the desktop's folder as the disk has it.
TEST_F(MainDialogBackupListTest, TheDesktopRowAndWhatIsToldOfItShowNoFolderToken) {
    // The desktop folder and a file on it are created on disk, so both adds refer to real paths.
    const CString desktop = getDesktopPath();
    fs::create_directories(fs::path(desktop.toUtf8()));
    std::ofstream(fs::path((desktop + u"/note.txt").toUtf8())) << "n";
    // The program's icons, as the program installs them.
    platform::gui::IconService icons;
    // Installed for the run and cleared after it, since `icons` dies at the end of the test and
    // must not stay installed.
    platform::setIconProvider(&icons);
    apptest::IdleMainDialogServices idle;
    CMainDialog dialog(nullptr, &idle);
    run(dialog, [&] {
        // Adds the desktop first, then a file inside it, so the second add falls under an item the
        // list already holds.
        for (const CString& added : {desktop, desktop + u"/note.txt"}) {
            const std::u16string text = added.view().data();
            dialog.SendMessage(dialogs::WM_ADD_BACKUP_ITEM, reinterpret_cast<WPARAM>(text.c_str()), 0);
        }
        // The desktop row is stored under the %DESKTOP% token, yet its first column shows the
        // translated desktop name.
        const int row = rowOf(backupList(dialog), u"%DESKTOP%");
        ASSERT_GE(row, 0);
        EXPECT_EQ(backupList(dialog).GetItemText(row, 0), CLangDictionary::Translate(u"MsgMyDesktop"));
        // Only when BRIMVEL_SCREENSHOT_DIR is set, the window is grabbed and saved as an image.
        if (const char* folder = std::getenv("BRIMVEL_SCREENSHOT_DIR")) {
            QWidget* widget = platform::gui::windowWidget(dialog.GetSafeHwnd());
            ASSERT_NE(nullptr, widget);
            fs::create_directories(folder);
            EXPECT_TRUE(widget->grab().toImage().save(QString::fromUtf8(folder) + "/backup-list-desktop.png"));
        }
    });
    platform::setIconProvider(nullptr);
    // ASSERT rather than EXPECT, because the next lines index the first box.
    ASSERT_EQ(std::vector<std::string>{"MsgSubItemAdded"}, boxKeys());
    // The box is given the desktop's real folder, and its text contains no token.
    EXPECT_EQ(boxes.shown()[0].argument, desktop);
    EXPECT_LT(boxes.shown()[0].text.Find(u"%DESKTOP%"), 0);
}

// Answers whether a run other than a scan is pending as told.
class PendingServices : public apptest::IdleMainDialogServices {
public:
    // Lets a test switch between "a backup or restore is pending" and "only a scan" in the middle
    // of a run.
    bool nonScanOperationPending() override { return pending; }
    bool pending = false;
};

// Drops the URLs on the window as the desktop does.
void drop(CMainDialog& dialog, const QList<QUrl>& urls) {
    // The mime data lives on the stack, and both events only point at it during the sends.
    QMimeData data;
    data.setUrls(urls);
    QWidget* widget = platform::gui::windowWidget(dialog.GetSafeHwnd());
    // The enter event goes first, as a real drag would, then the drop at the same point inside the
    // window.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Drops are ignored while a backup or restore is pending. Otherwise local files join checked and
// the page switches to the backup list, while each unfit URL gets its own box in drop order.
TEST_F(MainDialogBackupListTest, DroppedFilesAreAddedCheckedUnlessARunGoesOnAndUnfitNamesAreTold) {
    // Writes "x|y.txt" on disk, so its refusal comes from the bar in its name and not from a
    // missing file.
    for (const char* name : {"a.txt", "b.txt", "x|y.txt"}) write(name, name);
    PendingServices services;
    CMainDialog dialog(nullptr, &services);
    const QUrl a = QUrl::fromLocalFile(QString::fromStdString((home_ / "a.txt").string()));
    const QUrl b = QUrl::fromLocalFile(QString::fromStdString((home_ / "b.txt").string()));
    run(dialog, [&] {
        // A backup or restore goes on: nothing changes.
        services.pending = true;
        dialog.m_tabs.SelectTab(3);
        drop(dialog, {a, b});
        EXPECT_LT(rowOf(backupList(dialog), path("a.txt")), 0);
        // The ignored drop also leaves the window on page 3.
        EXPECT_EQ(3, dialog.m_currentPage);

        // Only a size scan: the files join the list checked.
        services.pending = false;
        // Five URLs in one drop: two good files, a name with '|', a web address, and a file URL
        // whose path ends in a raw percent-encoded byte.
        drop(dialog, {a, b, QUrl::fromLocalFile(QString::fromStdString((home_ / "x|y.txt").string())),
                      QUrl::fromEncoded("https://example.org/f.txt"),
                      QUrl::fromEncoded(QByteArray("file://") + QByteArray((home_ / "bad").string().c_str()) +
                                        "%FF.txt")});
        EXPECT_EQ(0, dialog.m_currentPage);
        for (const char* name : {"a.txt", "b.txt"}) {
            const int row = rowOf(backupList(dialog), path(name));
            ASSERT_GE(row, 0) << name;
            EXPECT_TRUE(backupList(dialog).IsItemChecked(row)) << name;
        }
        EXPECT_LT(rowOf(backupList(dialog), path("x|y.txt")), 0);
        // The list is left unlocked after the drop.
        EXPECT_FALSE(backupList(dialog).IsLocked());
    });
    // One box per unfit URL, in the order they were dropped.
    EXPECT_EQ((std::vector<std::string>{"ErrPathHasBar", "ErrDropNotLocalFile", "ErrPathNotStorable"}), boxKeys());
    std::list<settings::tools::BackupListEntry> saved;
    settings::tools::LoadBackupList(saved, settings::kCurrentUserProfile);
    for (const char* name : {"a.txt", "b.txt"}) {
        EXPECT_TRUE(std::any_of(saved.begin(), saved.end(), [&](const settings::tools::BackupListEntry& e) {
            return e.path == path(name) && e.checked;
        })) << name;
    }
}

// Without the window, only an exact match with a checked saved entry counts. With the window, the
// checked rows decide: a checked row that begins with the text counts, case-sensitive, even while
// the saved list says otherwise.
TEST_F(MainDialogBackupListTest, ItemInBackupListAsksTheCheckedRowsOrElseTheSavedList) {
    // "///O/" is saved checked, and x is saved unchecked.
    settings::tools::SaveBackupList({{u"///O/", true, 0}, {path("x"), false, 0}});
    // Without the window: the saved entry exactly.
    EXPECT_TRUE(dialogs::IsItemInBackupList(u"///O/"));
    // Without its trailing slash the text no longer matches exactly.
    EXPECT_FALSE(dialogs::IsItemInBackupList(u"///O"));
    // x is saved but unchecked, so it does not count.
    EXPECT_FALSE(dialogs::IsItemInBackupList(path("x")));
    EXPECT_FALSE(dialogs::IsItemInBackupList(u"///E/"));
    apptest::IdleMainDialogServices idle;
    CMainDialog dialog(nullptr, &idle);
    run(dialog, [&] {
        PrettyUI::CBackupItemsList& list = backupList(dialog);
        // Added unchecked and then checked, so the check below is the only thing that makes it
        // count.
        ASSERT_TRUE(dialog.m_tabs.m_BackupTab.AddItem(u"///O/|Inbox", false));
        list.SetItemCheck(rowOf(list, u"///O/|Inbox"), true);
        // With the window: a checked row that begins with the text.
        EXPECT_TRUE(dialogs::IsItemInBackupList(u"///O/"));
        EXPECT_FALSE(dialogs::IsItemInBackupList(u"///o/"));
        list.SetItemCheck(rowOf(list, u"///O/|Inbox"), false);
        // Unchecking the row makes the answer false although the saved list still holds "///O/"
        // checked, so the window's rows win over the saved list.
        EXPECT_FALSE(dialogs::IsItemInBackupList(u"///O/"));
    });
}

// ---- the real queue and a storage on a removable volume

class MainDialogBackupListConcurrency : public BackupListFixture {
protected:
    // Base set-up first, so the home and environment exist before devices, file-system items and
    // the operation thread start. drives_ is already set at construction, before this writes the
    // table it names.
    void SetUp() override {
        BackupListFixture::SetUp();
        installDeviceServices();
        registerFileSystemItems();
        startOperationThread();
        for (const char* folder : {"c", "usb"}) fs::create_directories(home_ / folder);
        // Two drives: C a fixed one and E a removable one, over the "c" and "usb" folders; the
        // tests back up to E.
        std::ofstream(home_ / "drives") << "C\t" << (home_ / "c").string() << "\tfixed\tSYSTEM\t\t1000\t400\n"
                                        << "E\t" << (home_ / "usb").string() << "\tremovable\tSTICK\t1\t100\t50\n";
        settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_DRIVE,
                                                    settings::kCurrentUserProfile);
        settings::set<CString>(settings::keys::DriveName, u"E", settings::kCurrentUserProfile);
        settings::set<bool>(settings::keys::VerifyAlways, false, settings::kCurrentUserProfile);
    }
    // The worker stops first, so no run touches the storage cache or the services while they are
    // dropped.
    void TearDown() override {
        stopOperationThread();
        StorageInfoOperation::DropCached();
        setStorageServices(nullptr);
        BackupListFixture::TearDown();
    }

    // Whether the target's storage holds a record of that key, read anew.
    static bool stored(const CString& key) {
        // Waits for the queue to go idle, then drops the cache so the storage is read again from
        // disk.
        EXPECT_TRUE(pumpUntil([] { return ::getCurrentOperationType() == OperationNone; }));
        StorageInfoOperation::DropCached();
        std::shared_ptr<Device> device = CreateTargetDevice();
        const CachedStorageInfo loader = StorageInfoOperation::GetCached(device, GetStorageUserName(), nullptr, false);
        BackupStorageInfo* info = loader ? loader->getStorageInfo() : nullptr;
        // False when there is no loader, no storage info or no index, as well as when the key is
        // absent.
        return info && info->getIndex() && info->getIndex()->find(key) != Index::FileStorageIndex::end();
    }

    testsupport::ScopedEnv drives_{"BRIMVEL_DRIVES", (home_ / "drives").string()};
    // Forwards the dialog's queue questions to the real operation queue and storage cache.
    class Services : public apptest::IdleMainDialogServices {
    public:
        bool nonScanOperationPending() override { return ::nonScanOperationPending(); }
        bool isOperationRunning() override { return ::isOperationRunning(); }
        void waitOperationsDone() override { ::waitOperationsDone(); }
        CString popOperationError() override { return ::popOperationError(); }
        void dropCachedStorageInfo() override { StorageInfoOperation::DropCached(); }
        void refreshStoragePage() override {
            // Does nothing while no main dialog exists.
            if (CMainDialog* dialog = dialogs::GetMainDialog()) dialog->RefreshStoragePageForTarget();
        }
    } queue;
};

// x.txt is backed up but has no row in the saved list. One remove message names a, b and x, and a
// single Delete run takes all three from the storage while c stays.
TEST_F(MainDialogBackupListConcurrency, RemovingTwoPathsDropsBothRowsAndDeletesThemAndARowlessPieceInOnePack) {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "x.txt"}) write(name, name);
    settings::tools::SaveBackupList({{path("a.txt"), true, 0}, {path("b.txt"), true, 0}, {path("c.txt"), true, 0}});
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        backUp(dialog, {path("a.txt"), path("b.txt"), path("c.txt"), path("x.txt")});
        ASSERT_TRUE(stored(path("x.txt")));
        // Cleared, so the true checked below comes from the remove message.
        dialog.m_storageChanged = false;
        const std::u16string text = (path("a.txt") + u"|" + path("b.txt") + u"|" + path("x.txt")).view().data();
        finish(dialog, OperationDelete, [&] {
            dialog.SendMessage(dialogs::WM_REMOVE_BACKUP_ITEMS, reinterpret_cast<WPARAM>(text.c_str()), 0);
            EXPECT_TRUE(dialog.m_storageChanged);
            // Only rows under the temporary home are compared, so rows of other kinds in the list
            // do not matter.
            EXPECT_EQ(std::vector<CString>{path("c.txt")},
                      [&] {
                          std::vector<CString> files;
                          for (const CString& row : rows(backupList(dialog)))
                              if (row.view().starts_with(path("").view())) files.push_back(row);
                          return files;
                      }());
        });
        EXPECT_FALSE(stored(path("a.txt")));
        EXPECT_FALSE(stored(path("b.txt")));
        EXPECT_FALSE(stored(path("x.txt")));
        EXPECT_TRUE(stored(path("c.txt")));
    });
    // The streamed key is built only on failure, when the list is non-empty, so front() is then
    // valid.
    EXPECT_TRUE(boxes.shown().empty()) << boxKeys().front();
    std::list<settings::tools::BackupListEntry> saved;
    settings::tools::LoadBackupList(saved, settings::kCurrentUserProfile);
    // The removed path also leaves the saved list.
    EXPECT_FALSE(std::any_of(saved.begin(), saved.end(),
                             [&](const settings::tools::BackupListEntry& e) { return e.path == path("a.txt"); }));
}

// A file backed up through the jpg type collection is stored under its type path. Removing the
// file by its disk path deletes that key, and the other jpg stays.
TEST_F(MainDialogBackupListConcurrency, AFileOfTheStoredTypeCollectionIsDeletedUnderItsCollectionKey) {
    write("c/letters/note.jpg", "a picture");
    write("c/letters/keep.jpg", "another");
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        backUp(dialog, {u"///FTC/jpg"});
        const CString note = FileTypeCollBackupItem::makeTypePath(path("c/letters/note.jpg"));
        ASSERT_TRUE(stored(note));
        // other.jpg was never written or backed up, so it has no collection key.
        EXPECT_TRUE(dialog.IsTypeCollectionStored(path("c/letters/note.jpg")));
        EXPECT_FALSE(dialog.IsTypeCollectionStored(path("c/letters/other.jpg")));
        const std::u16string text = path("c/letters/note.jpg").view().data();
        finish(dialog, OperationDelete, [&] {
            dialog.SendMessage(dialogs::WM_REMOVE_BACKUP_ITEMS, reinterpret_cast<WPARAM>(text.c_str()), 0);
        });
        EXPECT_FALSE(stored(note));
        EXPECT_TRUE(stored(FileTypeCollBackupItem::makeTypePath(path("c/letters/keep.jpg"))));
    });
}

// Answering Yes on the restore page deletes the checked item. The list stays locked while the
// Delete runs and unlocks when it ends.
TEST_F(MainDialogBackupListConcurrency, YesOnTheRestorePageDeletesTheCheckedItemsAndLocksTheListUntilTheEnd) {
    write("a.txt", "a");
    write("b.txt", "b");
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        backUp(dialog, {path("a.txt"), path("b.txt")});
        dialog.m_tabs.SelectTab(1);
        // Waits for both items to show and for the backup's run to end, so the Delete starts on an
        // idle queue.
        ASSERT_TRUE(pumpUntil([&] { return restoreList(dialog).GetItemCount() == 2; }));
        ASSERT_TRUE(pumpUntil([&] { return !::isOperationRunning(); }));
        restoreList(dialog).SetItemCheck(rowOf(restoreList(dialog), path("a.txt")), true);
        dialog.m_storageChanged = false;
        // Scripts the first button, Yes, for the confirmation.
        boxes.answer(MSG_RESULT_FIRST);
        finish(dialog, OperationDelete, [&] {
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMainDialog::IDC_DELETE_ITEM, BN_CLICKED), 0);
            EXPECT_TRUE(restoreList(dialog).IsLocked());
        });
        // After the run the list is unlocked, and only the checked a.txt has left the storage.
        EXPECT_FALSE(restoreList(dialog).IsLocked());
        EXPECT_FALSE(stored(path("a.txt")));
        EXPECT_TRUE(stored(path("b.txt")));
    });
    // The confirmation is the only box shown.
    EXPECT_EQ(std::vector<std::string>{"MsgDeleteConfirmation"}, boxKeys());
}

}  // namespace
