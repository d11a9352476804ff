// The storage browser over a storage the real backup wrote on a removable
// volume of the drive table, and dragging stored items out of it and out of
// the restore page: the tree, its icons and title, the right click's
// question or version menu and the message that the restore has finished,
// what is never dragged, the data a drop target gets and when the item is
// restored for it, and our own windows refusing the drag.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/IdleMainDialogServices.h"
#include "application/MainWindowFixture.h"
#include "application/MenuMainDialog.h"
#include "application/ModalRun.h"
#include "application/mainwindow/MainDialog.h"
#include "application/mainwindow/VersionChooser.h"
#include "application/pickers/BrowseStorageDialog.h"
#include "application/program/PrivateMessages.h"
#include "devices/DeviceFactory.h"
#include "devices/DeviceServices.h"
#include "devices/StoragePath.h"
#include "filesystem/FileSystemItems.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "operations/StorageInfoOperation.h"
#include "operations/StorageServices.h"
#include "platform/mail/pst/OutlookHost.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/shell/IconProvider.h"
#include "platform_gui/resources/IconService.h"
#include "platform_gui/ui/DragSource.h"
#include "platform_gui/ui/HostWidget.h"
#include "platform_gui/ui/Window.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/ProcessFlags.h"
#include "support/RealInput.h"
#include "support/TestEnvironment.h"
#include "support/TestMailEnvironment.h"
#include "support/TestToolkitHost.h"

namespace {

namespace fs = std::filesystem;
using apptest::backUp;
using apptest::finish;
using dialogs::CMainDialog;

// Re-exports the browser's protected members so the tests can walk its tree, start drags and
// restore rows directly, and counts the restore-to-drop-target messages the browser receives.
class BrowserProbe : public dialogs::CBrowseStorageDialog {
public:
    using CBrowseStorageDialog::CBrowseStorageDialog;
    using CBrowseStorageDialog::GetTitle;
    using CBrowseStorageDialog::m_dropName;
    using CBrowseStorageDialog::NodeOf;
    using CBrowseStorageDialog::OnBeginDrag;
    using CBrowseStorageDialog::RestoreItem;
    using CBrowseStorageDialog::tree_;

    // The item reached from the root through the texts below it.
    HTREEITEM item(const std::vector<CString>& texts) {
        // Each step expands the current row and takes the first child whose text matches exactly.
        // A text that is not found fails the test, naming that text, and returns null rather than
        // a wrong row.
        HTREEITEM at = tree_.GetRootItem();
        for (const CString& text : texts) {
            tree_.Expand(at, TVE_EXPAND);
            HTREEITEM child = tree_.GetChildItem(at);
            while (child && tree_.GetItemText(child) != text) child = tree_.GetNextSiblingItem(child);
            // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in
            // functions that return void.
            EXPECT_TRUE(child) << text.toUtf8();
            if (!child) return nullptr;
            at = child;
        }
        return at;
    }
    // Expands `parent` and collects its children's texts in tree order, so tests compare the order
    // the rows are shown in.
    std::vector<CString> childTexts(HTREEITEM parent) {
        tree_.Expand(parent, TVE_EXPAND);
        std::vector<CString> texts;
        for (HTREEITEM child = tree_.GetChildItem(parent); child; child = tree_.GetNextSiblingItem(child))
            texts.push_back(tree_.GetItemText(child));
        return texts;
    }
    // Reads only the image index of the row; -1 means the row could not be read, and the tests
    // take any index of 0 or more as an icon being shown.
    int image(HTREEITEM item) const {
        TVITEMW shown{};
        shown.mask = TVIF_IMAGE;
        shown.hItem = item;
        return tree_.GetItem(&shown) ? shown.iImage : -1;
    }
    // A right click with the mouse on the item's text.
    void rightClick(HTREEITEM item) {
        // TRUE asks for the rectangle of the text alone, so the click lands on the label. The
        // click goes through real input, so the tree's own right click handling runs instead of a
        // direct RestoreItem call.
        CRect text;
        ASSERT_TRUE(tree_.GetItemRect(item, &text, TRUE));
        testsupport::input::click(tree_.GetSafeHwnd(), POINT{text.CenterPoint().x, text.CenterPoint().y},
                                  Qt::RightButton);
    }

    // Counts WM_RESTORE_TO_DROP_TARGET messages. The drag tests use it to see how many data
    // requests led to a restore.
    int restoreRequests = 0;

protected:
    // Counts before forwarding, so the browser's handling of the message is unchanged.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == dialogs::WM_RESTORE_TO_DROP_TARGET) ++restoreRequests;
        return CBrowseStorageDialog::OnWndMsg(message, wParam, lParam, result);
    }
};

// Stands for the file manager: asks for the dragged data `requests` times
// and drops with `effect`; `during` runs inside the drag.
class ScriptedDropTarget {
public:
    // Replaces the platform's drag loop. Each drag bumps `drags`, keeps its data in `last`, reads
    // "text/uri-list" `requests` times (each read is one data request), then runs `during` and
    // returns `effect` as the drop result.
    explicit ScriptedDropTarget(int requests, DWORD effect = DROPEFFECT_MOVE) {
        platform::gui::setDragLoop([this, requests, effect](std::shared_ptr<QMimeData> data) {
            ++drags;
            last = data;
            for (int i = 0; i < requests; ++i) answers.push_back(data->data("text/uri-list"));
            if (during) during(*data);
            return effect;
        });
    }
    // Puts back an empty drag loop. A target built while another one lives replaces that one's
    // loop, and destroying either clears the loop.
    ~ScriptedDropTarget() { platform::gui::setDragLoop({}); }
    // Not copyable, because the installed loop captures `this`.
    ScriptedDropTarget(const ScriptedDropTarget&) = delete;
    ScriptedDropTarget& operator=(const ScriptedDropTarget&) = delete;

    // Asks for the last drag's data once more, after its loop.
    void askLate() { answers.push_back(last->data("text/uri-list")); }

    // Number of drag loops entered while this target was installed; 0 means no drag was ever
    // started.
    int drags = 0;
    // Held as a shared pointer so that askLate can still read the data after the drag loop has
    // returned.
    std::shared_ptr<QMimeData> last;
    // The uri-list answers, in the order they were requested, from the loop and from askLate.
    std::vector<QByteArray> answers;
    // Optional hook that runs inside the drag loop after the requests, for checks that must happen
    // while the drag is on.
    std::function<void(QMimeData&)> during;
};

// The newest version, or none.
class ScriptedVersionChooser final : public dialogs::VersionChooser {
public:
    // Installs itself as the program's version chooser for its lifetime and uninstalls itself on
    // destruction, so each test's chooser is gone before the next test starts.
    ScriptedVersionChooser() { dialogs::installVersionChooser(this); }
    ~ScriptedVersionChooser() override { dialogs::installVersionChooser(nullptr); }
    // Returning nullopt stands for the user cancelling. Otherwise the last element of `versions`
    // is taken as the newest, and its FILETIME halves are joined into one 64-bit value, e.g. high
    // 1 and low 2 give 0x100000002.
    std::optional<ULONGLONG> choose(const backup::VersionTimes& versions, CWnd*) override {
        if (decline) return std::nullopt;
        const FILETIME newest = *versions.rbegin();
        return (static_cast<ULONGLONG>(newest.dwHighDateTime) << 32) | newest.dwLowDateTime;
    }
    bool decline = false;
};

using apptest::MenuMainDialog;

// The program's icons, as the program installs them.
struct ProgramIcons {
    // Installed as the icon provider when constructed and removed when destroyed. Where an object
    // of this type is declared before the dialog, it outlives the dialog.
    platform::gui::IconService icons;
    ProgramIcons() { platform::setIconProvider(&icons); }
    ~ProgramIcons() { platform::setIconProvider(nullptr); }
};

// Unlike the idle base services, forwards the main dialog's queries and requests to the real
// operation queue. The browser's backups and restores therefore run on the operation thread that
// SetUp starts.
class QueueServices : public apptest::IdleMainDialogServices {
public:
    bool nonScanOperationPending() override { return ::nonScanOperationPending(); }
    bool isOperationRunning() override { return ::isOperationRunning(); }
    void abortCurrentOperation(bool wait) override { ::abortCurrentOperation(wait); }
    void waitOperationsDone() override { ::waitOperationsDone(); }
    CString popOperationError() override { return ::popOperationError(); }
    // Clears the cached storage information, so the next read goes to the drive again.
    void dropCachedStorageInfo() override { StorageInfoOperation::DropCached(); }
    // Refreshes the storage page only if a main dialog exists at the time of the call.
    void refreshStoragePage() override {
        if (CMainDialog* dialog = dialogs::GetMainDialog()) dialog->RefreshStoragePageForTarget();
    }
};

// Files backed up to the removable drive E; the folder "docs" holds a
// subfolder and a file with two versions.
class DragOutConcurrency : public apptest::MainWindowFixture {
protected:
    // The base setup comes first. The device services, file-system items and operation thread are
    // set up before any backup runs.
    void SetUp() override {
        apptest::MainWindowFixture::SetUp();
        installDeviceServices();
        registerFileSystemItems();
        startOperationThread();
        for (const char* folder : {"c", "usb"}) fs::create_directories(home_ / folder);
        // The drive table has one fixed drive C and one removable drive E. Each drive maps to a
        // folder under the temporary home, so a backup to E writes into home_/usb.
        std::ofstream(home_ / "drives") << "C\t" << (home_ / "c").string() << "\tfixed\tSYSTEM\t\t1000\t400\n"
                                        << "E\t" << (home_ / "usb").string() << "\tremovable\tSTICK\t1\t100\t50\n";
        // Back up to the drive E without verifying, keeping up to three versions. The test folder
        // "docs" is the only entry in the backup list.
        settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_DRIVE,
                                                    settings::kCurrentUserProfile);
        settings::set<CString>(settings::keys::DriveName, u"E", settings::kCurrentUserProfile);
        settings::set<bool>(settings::keys::VerifyAlways, false, settings::kCurrentUserProfile);
        maxVersions(3);
        write("docs/a.txt", "alpha");
        write("docs/sub/b.txt", "bravo");
        write("docs/My File \xc3\xbc.txt", "umlaut");
        write("docs/v.txt", "first");
        settings::tools::SaveBackupList({{path("docs"), true, 0}});
    }
    // Stops the operation thread first, so no queued operation still runs while the cache is
    // dropped and the storage services are cleared. The base teardown comes last, mirroring SetUp.
    void TearDown() override {
        stopOperationThread();
        StorageInfoOperation::DropCached();
        setStorageServices(nullptr);
        platform::pst::OutlookHost::instance().shutdown();
        apptest::MainWindowFixture::TearDown();
    }

    void run(CMainDialog& dialog, const std::function<void()>& script) {
        apptest::runHostedMainWindow(dialog, host, script);
    }
    // Two backups of "docs", "v.txt" changed between them.
    void backUpTwice(CMainDialog& dialog) {
        // "v.txt" holds "first" in the first backup and "second" in the second one, so it has two
        // stored versions while the other files have one.
        backUp(dialog, {path("docs")});
        write("docs/v.txt", "second");
        backUp(dialog, {path("docs")});
    }
    // Runs the browser of `item` with `inside` once it is up, then closes it.
    static void browse(BrowserProbe& browser, const CString& item, const std::function<void()>& inside) {
        // The item path is set before the dialog runs, because the browser is opened on it.
        // Pressing OK ends the modal run, so `inside` must finish everything it checks first.
        browser.m_itemPath = item;
        apptest::runModal(browser, [&] {
            inside();
            apptest::press(browser, IDOK);
        });
    }

    // One version sets the incremental mode to 0 and anything else sets it to 2 in the common
    // profile; the count itself goes to the user profile. For example, maxVersions(3) stores mode
    // 2 and a maximum of 3.
    static void maxVersions(int count) {
        settings::set<int>(settings::keys::ConfigIncrementalMode, count == 1 ? 0 : 2, settings::kCommonProfile);
        settings::set<int>(settings::keys::IncrementalMaxVersions, count, settings::kCurrentUserProfile);
    }
    // Absolute path of `relative` under the temporary home, as the program's string type.
    CString path(const std::string& relative) const { return CString::fromUtf8((home_ / relative).string()); }
    // Creates the parent folders first and writes in binary mode, so the file holds exactly
    // `content`.
    void write(const std::string& relative, const std::string& content) {
        fs::create_directories((home_ / relative).parent_path());
        std::ofstream(home_ / relative, std::ios::binary) << content;
    }
    // Reads the whole file as bytes. A file that cannot be opened reads as an empty string, which
    // lets a test compare contents even when the file is missing.
    static std::string bytes(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The folders the drags made.
    std::vector<fs::path> dragFolders() const {
        std::vector<fs::path> folders;
        // Each drag's staging folder is a direct child of this folder under the cache home, which
        // the fixture points into the temporary tree.
        const fs::path drops = home_ / "cache/brimvel/tmp/tmpdrop";
        if (fs::exists(drops))
            for (const auto& entry : fs::directory_iterator(drops)) folders.push_back(entry.path());
        return folders;
    }
    // Trims the trailing line break of the uri-list before parsing it. toLocalFile decodes the
    // percent-encoding, so the result is the plain path on disk.
    static fs::path localFile(const QByteArray& uriList) {
        return QUrl::fromEncoded(uriList.trimmed()).toLocalFile().toStdString();
    }

    // Members are built in declaration order, so home_ exists before the environment overrides
    // below point the config, data, cache, state and runtime folders into it.
    testsupport::TempTree home_;
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").string()};
    testsupport::ScopedEnv system_{"BRIMVEL_SYSTEM_CONFIG_DIR", (home_ / "system").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (home_ / "data").string()};
    testsupport::ScopedEnv cache_{"XDG_CACHE_HOME", (home_ / "cache").string()};
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", (home_ / "state").string()};
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (home_ / "run").string()};
    // Points the program at the drive table written in SetUp.
    testsupport::ScopedEnv drives_{"BRIMVEL_DRIVES", (home_ / "drives").string()};
    testsupport::ScopedEnv interactive_{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::TestToolkitHost host;
    testsupport::TestMailEnvironment mail;
    // The services the test dialogs are built with.
    QueueServices queue;
};

// Opens the browser on "docs" after two backups and checks the tree it shows before restoring a
// row from it.
TEST_F(DragOutConcurrency, TheBrowserShowsTheStoredTreeAndRestoresARightClickedNodeAfterAsking) {
    // The rows' icons, in the screenshot too, as the program draws them.
    ProgramIcons programIcons;
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        backUpTwice(dialog);
        BrowserProbe browser(&dialog);
        browse(browser, path("docs"), [&] {
            // The browser has a single root row, labelled with the full path of the browsed item.
            const HTREEITEM root = browser.tree_.GetRootItem();
            ASSERT_TRUE(root);
            EXPECT_EQ(path("docs"), browser.tree_.GetItemText(root));
            EXPECT_FALSE(browser.tree_.GetNextSiblingItem(root));
            // Folders first, then files in name order.
            EXPECT_EQ((std::vector<CString>{u"sub", u"My File \u00fc.txt", u"a.txt", u"v.txt"}),
                      browser.childTexts(root));
            EXPECT_EQ(std::vector<CString>{u"b.txt"}, browser.childTexts(browser.item({u"sub"})));
            // "v.txt" has two stored versions, yet it shows as a single file row with no children.
            const HTREEITEM versioned = browser.item({u"v.txt"});
            EXPECT_EQ(FileTree::FileNode, browser.NodeOf(versioned)->getType());
            EXPECT_TRUE(browser.childTexts(versioned).empty());
            // The screenshot is taken only when the environment names a folder for it.
            if (const char* folder = std::getenv("BRIMVEL_SCREENSHOT_DIR")) {
                QWidget* widget = platform::gui::windowWidget(browser.GetSafeHwnd());
                ASSERT_NE(nullptr, widget);
                fs::create_directories(folder);
                EXPECT_TRUE(widget->grab().toImage().save(QString::fromUtf8(folder) + "/storage-browser.png"));
            }

            // One stored version: a question, and only Yes restores, to where
            // the file was backed up from.
            maxVersions(1);
            // With the maximum set to one version, RestoreItem asks first. The second answer (No)
            // leaves the deleted file missing, and the first answer (Yes) writes it back to its
            // source path.
            fs::remove(home_ / "docs/a.txt");
            boxes.answer(MSG_RESULT_SECOND);
            browser.RestoreItem(browser.item({u"a.txt"}));
            ASSERT_EQ(1u, boxes.shown().size());
            EXPECT_EQ(CString(u"MsgRestoreYesNo"), boxes.shown()[0].key);
            // Masking with 0xFFF keeps only the low twelve bits, so only the buttons and the icon
            // of the box are compared.
            EXPECT_EQ(MSG_BUTTONS_YESNO | MSG_ICON_QUESTION, boxes.shown()[0].style & 0xFFFu);
            EXPECT_FALSE(fs::exists(home_ / "docs/a.txt"));
            boxes.answer(MSG_RESULT_FIRST);
            browser.RestoreItem(browser.item({u"a.txt"}));
            EXPECT_EQ("alpha", bytes(home_ / "docs/a.txt"));
        });
    });
}

// With one stored version a right click asks before it restores, with more
// it offers the versions in a menu; either way the restore says when it has
// finished, as a restore from the main window does.
TEST_F(DragOutConcurrency, ARightClickRestoresTheNodeWhereItCameFromAndSaysWhenItHasFinished) {
    // Each case sets a maximum version count and lists the keys played into the version menu and
    // the message boxes expected, in order. With one version there is a question and no menu; with
    // three there is a menu and only the closing message.
    const struct {
        int versions;
        std::vector<int> menuKeys;
        std::vector<CString> boxes;
    } cases[] = {
        {1, {}, {u"MsgRestoreYesNo", u"MsgRestoreFinished"}},
        {3, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, {u"MsgRestoreFinished"}},
    };
    // MenuMainDialog supplies `keys` for the version menu that a right click may open.
    MenuMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        backUp(dialog, {path("docs")});
        BrowserProbe browser(&dialog);
        browse(browser, path("docs"), [&] {
            for (const auto& c : cases) {
                SCOPED_TRACE(c.versions);
                maxVersions(c.versions);
                fs::remove(home_ / "docs/a.txt");
                // Only the boxes shown during this case are compared, so those left from the
                // previous case do not count.
                const size_t before = boxes.shown().size();
                boxes.answer(MSG_RESULT_FIRST);
                dialog.keys = c.menuKeys;
                browser.rightClick(browser.item({u"a.txt"}));
                EXPECT_EQ("alpha", bytes(home_ / "docs/a.txt"));
                const auto shown = boxes.shown();
                std::vector<CString> keys;
                for (size_t i = before; i < shown.size(); ++i) keys.push_back(shown[i].key);
                EXPECT_EQ(c.boxes, keys);
                // Makes sure there is a box before `back()` is read.
                ASSERT_FALSE(keys.empty());
                EXPECT_EQ(MSG_BUTTONS_OK | MSG_ICON_SUCCESS, shown.back().style & 0xFFFu);
            }
        });
    });
}

// A version restored from the browser runs under its own progress dialog,
// and its versions query is no run of the main window's: the restore page
// behind it is idle again, with no status line left over Delete, without a
// switch of tabs. So is it after a version menu left without a choice.
TEST_F(DragOutConcurrency, AVersionRestoredFromTheBrowserLeavesTheRestorePageIdle) {
    // Runs the restore page's own read of the storage first, with a switch to its tab, so the page
    // is in its idle state before the browser is opened.
    MenuMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        backUpTwice(dialog);
        dialog.m_tabs.SelectTab(0);
        finish(dialog, OperationStoredItemsList, [&] { dialog.m_tabs.SelectTab(1); });
        // The page counts as idle when the progress line is hidden and the Delete button is
        // visible again.
        const auto idle = [&](const char* after) {
            EXPECT_FALSE(dialog.m_ProgressEachItem.GetStyle() & WS_VISIBLE) << after;
            EXPECT_TRUE(dialog.m_btnDeleteItem.GetStyle() & WS_VISIBLE) << after;
        };
        idle("the storage read");
        BrowserProbe browser(&dialog);
        browse(browser, path("docs"), [&] {
            // The keys pick a version from the menu, and the restored file holds "first", the
            // content of the first backup.
            fs::remove(home_ / "docs/v.txt");
            boxes.answer(MSG_RESULT_FIRST);
            dialog.keys = {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return};
            browser.rightClick(browser.item({u"v.txt"}));
            EXPECT_EQ("first", bytes(home_ / "docs/v.txt"));
            idle("the restore");
            // Escape closes the menu without a choice. The page must still be idle afterwards.
            dialog.keys = {Qt::Key_Escape};
            browser.rightClick(browser.item({u"a.txt"}));
            idle("the menu left");
        });
        idle("the browser closed");
        // The restore page's own version restore ends its run as ever.
        const int row = dialog.m_tabs.m_RestoreTab.m_RestoreList.FindItem(path("docs"), true);
        ASSERT_GE(row, 0);
        dialog.keys = {Qt::Key_Escape};
        dialog.m_tabs.m_RestoreTab.OnItemRightClick(row);
        idle("the page's menu left");
    });
}

// Files and folders show the icons the file trees give them also where the
// storage holds none (a backup made without the desktop's icons), and the
// title is in the user's language.
TEST_F(DragOutConcurrency, TheBrowserShowsTheFileTreesIconsUnderATranslatedTitle) {
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        // The backup runs before the program's icons are installed, so the storage holds no icons
        // of its own and every icon shown comes from the file trees.
        backUp(dialog, {path("docs")});
        ProgramIcons programIcons;
        BrowserProbe browser(&dialog);
        browse(browser, path("docs"), [&] {
            const HTREEITEM root = browser.tree_.GetRootItem();
            ASSERT_TRUE(root);
            for (const HTREEITEM item :
                 {root, browser.item({u"sub"}), browser.item({u"sub", u"b.txt"}), browser.item({u"a.txt"})})
                EXPECT_GE(browser.image(item), 0) << browser.tree_.GetItemText(item).toUtf8();
            EXPECT_EQ(CString(u"Browse Storage"), browser.GetTitle());
            // English is loaded again before the German title is checked, so the remaining steps
            // run in English even if the check fails.
            CLangDictionary::Instance().SetLanguage(u"Deutsch");
            CLangDictionary::Instance().LoadLanguage();
            const CString german = browser.GetTitle();
            CLangDictionary::Instance().SetLanguage(u"English");
            CLangDictionary::Instance().LoadLanguage();
            EXPECT_EQ(CString(u"Speicher durchsuchen"), german);
        });
    });
}

TEST_F(DragOutConcurrency, FileTypeNodesAndSpecialRowsAreNeitherDraggedNorRestoredAndAFailedReadClosesTheBrowser) {
    // A picture on the fixed drive, for the "jpg" file-type collection that is backed up next to
    // "docs".
    write("c/pics/note.jpg", "a picture");
    ScriptedDropTarget target(1);
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        backUp(dialog, {path("docs"), u"///FTC/jpg"});
        ProgramIcons programIcons;
        BrowserProbe browser(&dialog);
        browse(browser, u"///FTC/", [&] {
            const HTREEITEM root = browser.tree_.GetRootItem();
            ASSERT_TRUE(root);
            TVITEMW shown{};
            shown.mask = TVIF_IMAGE;
            shown.hItem = root;
            ASSERT_TRUE(browser.tree_.GetItem(&shown));
            EXPECT_GE(shown.iImage, 0) << "the collection shows the program's file-type icon";
            // The comma expression expands the root before its first child is read.
            const HTREEITEM group = browser.tree_.GetChildItem((browser.tree_.Expand(root, TVE_EXPAND), root));
            ASSERT_TRUE(group);
            if (const char* folder = std::getenv("BRIMVEL_SCREENSHOT_DIR")) {
                QWidget* widget = platform::gui::windowWidget(browser.GetSafeHwnd());
                ASSERT_NE(nullptr, widget);
                fs::create_directories(folder);
                EXPECT_TRUE(
                    widget->grab().toImage().save(QString::fromUtf8(folder) + "/storage-browser-file-types.png"));
            }
            // Neither the collection nor its group may start a drag or restore anything. That no
            // drag started is checked after the run, by the drag count and the staging folder.
            for (const HTREEITEM item : {root, group}) {
                browser.OnBeginDrag(item);
                browser.RestoreItem(item);
            }
        });
        // The collection's row on the restore page stays too.
        dialog.m_tabs.SelectTab(0);
        // The restore page reads the storage again, so it lists the collection's row.
        finish(dialog, OperationStoredItemsList, [&] { dialog.m_tabs.SelectTab(1); });
        dialogs::CRestoreViewDialog& page = dialog.m_tabs.m_RestoreTab;
        int collection = -1;
        for (int row = 0; row < page.m_RestoreList.GetItemCount(); ++row)
            if (page.GetRestoreItemName(row).view().starts_with(u"///FTC/")) collection = row;
        ASSERT_GE(collection, 0);
        // Dragging the collection's row from the page also does nothing: the page does not turn
        // busy and no box is shown.
        page.OnBeginDrag(collection);
        EXPECT_FALSE(page.m_busy);
        EXPECT_TRUE(boxes.shown().empty());

        // A storage read that fails is shown, and the browser closes itself.
        requestAbort();
        BrowserProbe failing(&dialog);
        failing.m_itemPath = path("docs");
        EXPECT_EQ(IDCANCEL, apptest::runModal(failing, [] {}));
        ASSERT_EQ(1u, boxes.shown().size());
        EXPECT_EQ(MSG_BUTTONS_OK | MSG_ICON_ERROR, boxes.shown()[0].style & 0xFFFu);
    });
    // No drag loop was ever entered, and no staging folder was made.
    EXPECT_EQ(0, target.drags);
    EXPECT_TRUE(dragFolders().empty());
}

TEST_F(DragOutConcurrency, TheFirstDataRequestRestoresIntoTheDragsOwnFolderAndLaterOnesReuseIt) {
    // The chooser takes the newest version whenever one is asked for.
    ScriptedVersionChooser chooser;
    ScriptedDropTarget target(2);
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        backUp(dialog, {path("docs")});
        BrowserProbe browser(&dialog);
        browse(browser, path("docs"), [&] {
            browser.OnBeginDrag(browser.item({u"My File \u00fc.txt"}));
            // Two data requests come but only one restore message does, so the second request gets
            // the same answer without a second restore.
            ASSERT_EQ(2u, target.answers.size());
            EXPECT_EQ(1, browser.restoreRequests);
            EXPECT_EQ(target.answers[0], target.answers[1]);
            // One percent-encoded file URI naming the staged path.
            const QByteArray& uris = target.answers[0];
            EXPECT_TRUE(uris.startsWith("file:///")) << uris.toStdString();
            // One file URI followed by the uri-list line ending, with the spaces and the other
            // non-ASCII characters percent-encoded.
            EXPECT_TRUE(uris.endsWith("/My%20File%20%C3%BC.txt\r\n")) << uris.toStdString();
            // The browser records the staged path it handed out, and the staged file holds the
            // stored content.
            EXPECT_EQ(browser.m_dropName.toUtf8(), localFile(uris).string());
            EXPECT_EQ("umlaut", bytes(localFile(uris)));

            // A second drag, of a folder, gets a folder of its own.
            browser.OnBeginDrag(browser.item({u"sub"}));
            ASSERT_EQ(4u, target.answers.size());
            EXPECT_EQ("bravo", bytes(localFile(target.answers[2]) / "b.txt"));
            // Each drag stages into a folder of its own, and a dragged folder arrives with its
            // contents.
            EXPECT_NE(localFile(target.answers[0]).parent_path(), localFile(target.answers[2]).parent_path());
        });
        // One staging folder per drag.
        EXPECT_EQ(2u, dragFolders().size());
    });
}

TEST_F(DragOutConcurrency, TheRestorePageDragsThroughTheMainWindowAndALateRequestStillRestores) {
    ScriptedVersionChooser chooser;
    ScriptedDropTarget target(2);
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        backUp(dialog, {path("docs")});
        // From the restore page the main window restores the row.
        dialog.m_tabs.SelectTab(0);
        finish(dialog, OperationStoredItemsList, [&] { dialog.m_tabs.SelectTab(1); });
        dialogs::CRestoreViewDialog& page = dialog.m_tabs.m_RestoreTab;
        const int row = page.m_RestoreList.FindItem(path("docs"), true);
        ASSERT_GE(row, 0);
        // The page stays busy for the whole drag loop and only turns idle once the loop returns.
        target.during = [&](QMimeData&) { EXPECT_TRUE(page.m_busy); };
        page.OnBeginDrag(row);
        EXPECT_FALSE(page.m_busy);
        ASSERT_EQ(2u, target.answers.size());
        EXPECT_EQ(target.answers[0], target.answers[1]);
        // The dragged row is restored as a folder named after it, holding the files of the single
        // backup.
        const fs::path staged = localFile(target.answers[0]);
        EXPECT_EQ("docs", staged.filename());
        EXPECT_EQ("alpha", bytes(staged / "a.txt"));
        EXPECT_EQ("first", bytes(staged / "v.txt"));

        // An X11 target asks only once the drag loop has ended.
        ScriptedDropTarget late(0);
        BrowserProbe again(&dialog);
        browse(again, path("docs"), [&] {
            again.OnBeginDrag(again.item({u"a.txt"}));
            // Two folders, the page's drag and this one, though no restore has been asked for yet.
            // The one late request then brings exactly one restore.
            EXPECT_EQ(2u, dragFolders().size());
            EXPECT_EQ(0, again.restoreRequests);
            late.askLate();
            EXPECT_EQ(1, again.restoreRequests);
            EXPECT_EQ("alpha", bytes(localFile(late.answers.at(0))));
        });
    });
}

TEST_F(DragOutConcurrency, ADeclinedFailedOrUnaskedRestoreLeavesNoDataAndNoFolder) {
    ScriptedVersionChooser chooser;
    CMainDialog dialog(nullptr, &queue);
    run(dialog, [&] {
        backUp(dialog, {path("docs")});
        BrowserProbe browser(&dialog);
        browse(browser, path("docs"), [&] {
            {
                // Dropped nowhere: nothing restored.
                ScriptedDropTarget nowhere(0, DROPEFFECT_NONE);
                browser.OnBeginDrag(browser.item({u"a.txt"}));
                EXPECT_EQ(1, nowhere.drags);
                EXPECT_EQ(0, browser.restoreRequests);
                EXPECT_TRUE(dragFolders().empty());
            }
            ScriptedDropTarget target(1);
            // A declined version choice answers the request with empty data and leaves no folder.
            chooser.decline = true;
            browser.OnBeginDrag(browser.item({u"a.txt"}));
            ASSERT_EQ(1u, target.answers.size());
            EXPECT_TRUE(target.answers[0].isEmpty());
            EXPECT_TRUE(dragFolders().empty());

            // The storage went away under the browser.
            chooser.decline = false;
            maxVersions(1);
            // The storage folder is removed from the removable drive and the cache is dropped, so
            // the next read finds the storage gone. The request still comes, gets empty data and
            // leaves no folder.
            fs::remove_all(home_ / "usb" / CString(kStorageRootFolder).toUtf8());
            StorageInfoOperation::DropCached();
            browser.OnBeginDrag(browser.item({u"a.txt"}));
            ASSERT_EQ(2u, target.answers.size());
            EXPECT_TRUE(target.answers[1].isEmpty());
            EXPECT_TRUE(dragFolders().empty());
        });
    });
}

// The main window alone, without the engine beneath it.
class DragOutTest : public apptest::MainWindowFixture {
protected:
    // The same environment overrides as above, but there is no drive table, no operation thread
    // and the services are idle.
    testsupport::TempTree home_;
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").string()};
    testsupport::ScopedEnv system_{"BRIMVEL_SYSTEM_CONFIG_DIR", (home_ / "system").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (home_ / "data").string()};
    testsupport::ScopedEnv cache_{"XDG_CACHE_HOME", (home_ / "cache").string()};
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", (home_ / "state").string()};
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (home_ / "run").string()};
    testsupport::TestToolkitHost host;
    testsupport::TestMailEnvironment mail;
    apptest::IdleMainDialogServices services;
};

TEST_F(DragOutTest, OurOwnWindowsRefuseOurOwnDrag) {
    // The target asks for no data and drops nowhere. It only serves to run the check inside the
    // drag.
    ScriptedDropTarget target(0, DROPEFFECT_NONE);
    CMainDialog dialog(nullptr, &services);
    apptest::runHostedMainWindow(dialog, host, [&] {
        // Drag events are sent to the widget that hosts the main window.
        auto* host = dynamic_cast<platform::gui::HostWidget*>(platform::gui::windowWidget(dialog.GetSafeHwnd()));
        ASSERT_TRUE(host);
        const auto accepted = [&](const QMimeData& data) {
            // A synthetic drag entering at (5, 5) that offers copy or move. Whether the widget
            // accepts it is the answer.
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(host, &enter);
            return enter.isAccepted();
        };
        // The same names from elsewhere would be taken.
        QMimeData foreign;
        // Data naming the same path, but not from our own drag, is accepted. The refusal therefore
        // depends on where the drag comes from and not on the names it carries.
        foreign.setUrls({QUrl::fromLocalFile(QString::fromStdString((home_ / "docs").string()))});
        EXPECT_TRUE(accepted(foreign));
        std::optional<bool> ours;
        target.during = [&](QMimeData& data) { ours = accepted(data); };
        dialogs::CRestoreViewDialog& page = dialog.m_tabs.m_RestoreTab;
        // Fills the restore page with one stored entry without any backup, and shows it so the row
        // can be dragged.
        StoredItemEntry docs;
        docs.name = CString::fromUtf8((home_ / "docs").string());
        page.m_storedItems = {docs};
        page.ShowStoredItems();
        page.OnBeginDrag(page.m_RestoreList.FindItem(docs.name, true));
        // The check must have run inside the drag loop; a drag that never started would leave no
        // value.
        ASSERT_TRUE(ours.has_value());
        EXPECT_FALSE(*ours);
    });
}

}  // namespace
