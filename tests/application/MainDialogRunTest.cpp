// Runs from the main window: what the user chose in the current page's list,
// and the backup list handed to the wizard and the add-item dialog.
#include <gtest/gtest.h>

#include <QTimer>
#include <filesystem>
#include <functional>
#include <list>
#include <vector>

#include "application/MainDialog.h"
#include "platform/MessageBoxService.h"
#include "platform/UiDispatcher.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/ProcessFlags.h"
#include "support/ManualTimerClock.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestMailEnvironment.h"
#include "support/TestToolkitHost.h"

namespace {

namespace fs = std::filesystem;
using dialogs::CMainDialog;

// Engine hooks that do nothing, so the window runs with no operation thread, drive checker or
// queue, never starts a backup and has no instance or exit event.
class IdleServices : public dialogs::MainDialogServices {
public:
    void startOperationThread() override {}
    void loadIconCache() override {}
    void startDriveChecker() override {}
    void stopDriveChecker(bool) override {}
    bool nonScanOperationPending() override { return false; }
    bool isOperationRunning() override { return false; }
    void abortCurrentOperation(bool) override {}
    void clearOperationQueue(bool) override {}
    void waitOperationsDone() override {}
    bool startBackup() override { return false; }
    HANDLE instanceEvent() override { return nullptr; }
    HANDLE exitEvent() override { return nullptr; }
};

class MainDialogRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture members, including the environment variables, already exist when SetUp runs,
        // so settings are read from the folders under home_.
        platform::setUiDispatcher(&dispatcher);
        platform::setMessageBoxService(&boxes);
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        ASSERT_TRUE(settings::loadUserProfile(u"tester", true));
    }
    void TearDown() override {
        // Undoes SetUp in reverse order and also resets the process-wide closing flag and
        // invisible mode, so the next test's window does not inherit them.
        settings::shutdown();
        dialogs::g_appClosing.clearForNextRun();
        setInvisibleMode(false);
        platform::setMessageBoxService(nullptr);
        platform::setUiDispatcher(nullptr);
    }

    // Runs the window with `script` inside its loop, then ends it; a window
    // still running 10 s later ends with -2.
    static void run(CMainDialog& dialog, std::function<void()> script) {
        // If the script never reaches its EndDialog(IDOK), this timer ends the window with -2
        // after 10 s and the expectation below fails instead of the test hanging.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&dialog] { dialog.EndDialog(-2); });
        guard.start(10000);
        // A zero-delay single shot runs only once DoModal's event loop is spinning, so the script
        // works on a live window.
        QTimer::singleShot(0, [&dialog, script] {
            script();
            dialog.EndDialog(IDOK);
        });
        EXPECT_EQ(IDOK, dialog.DoModal());
    }

    CString folder(const char* name) {
        fs::create_directories(home_ / name);
        return CString::fromUtf8((home_ / name).string());
    }

    testsupport::TempTree home_;
    // home_ is declared before these members, so it is built first and they can point into it;
    // they are destroyed in reverse order, after the services and dispatcher.
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").string()};
    testsupport::ScopedEnv system_{"BRIMVEL_SYSTEM_CONFIG_DIR", (home_ / "system").string()};
    platform::gui::QtUiDispatcher dispatcher;
    // Unsets the variable that the test main sets, for the lifetime of this fixture.
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScriptedMessageBoxService boxes;
    testsupport::TestToolkitHost host;
    testsupport::ManualTimerClock clock;
    testsupport::TestMailEnvironment mail;
    IdleServices services;
};

TEST_F(MainDialogRunTest, BackupItemsGiveEveryMailRowAndTheSortedCheckedPaths) {
    mail.outlookVersion = 11;
    mail.storeNamespace = true;
    const CString beta = folder("beta");
    const CString alpha = folder("alpha");
    const CString gamma = folder("gamma");
    // Saved in the order beta, alpha, gamma. The checked paths are expected sorted as alpha, beta,
    // with unchecked gamma left out, followed by the entry the vector already held.
    settings::tools::SaveBackupList({{beta, true, 0},
                                     {alpha, true, 0},
                                     {gamma, false, 0},
                                     {u"///O/", true, 0},
                                     {u"///E/", false, 0},
                                     {u"///FTC/", false, 0}});
    settings::set<CString>(settings::keys::OutlookFolders, u"///O/Inbox", settings::kCurrentUserProfile);
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        PrettyUI::CBackupItemsList& list = dialog.m_tabs.m_BackupTab.m_BackupList;
        // A legacy store's row travels without its path.
        ASSERT_TRUE(list.AddItemChecked(u"///97/", nullptr, PrettyUI::CBackupItemsList::kFolderOrSpecial, false));
        list.SetItemCheck(list.FindItem(u"///97/", true), true);
        // The caller's entry is kept: GetBackupItems is expected to add to the vector, not to
        // replace it.
        std::vector<CString> files{u"/zz/kept by the caller"};
        std::vector<MailItemEntry> specials;
        dialog.GetBackupItems(files, specials);
        EXPECT_EQ((std::vector<CString>{alpha, beta, u"/zz/kept by the caller"}), files);

        // Three entries are expected: the Outlook folder row, the unchecked mail store row with
        // checked 0, and the legacy row added above with an empty path. The saved ///FTC/ entry
        // gives none.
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
            const int row = list.FindItem(e.path, true);
            ASSERT_GE(row, 0);
            // Entries are matched to rows through listData, which is compared with the row index,
            // so the order of specials does not matter.
            auto entry = std::find_if(specials.begin(), specials.end(),
                                      [row](const MailItemEntry& m) { return m.listData == row; });
            ASSERT_NE(specials.end(), entry);
            EXPECT_EQ(e.kind, entry->kind);
            EXPECT_EQ(e.entryPath, entry->path);
            EXPECT_EQ(e.checked, entry->checked);
            EXPECT_EQ(list.GetItemText(row, 0), entry->name);
            EXPECT_FALSE(entry->name.IsEmpty());
        }
    });
}

TEST_F(MainDialogRunTest, SelectedItemsAreTheCheckedRowsOfTheBackupPageOnly) {
    const CString beta = folder("beta");
    const CString alpha = folder("alpha");
    settings::tools::SaveBackupList({{beta, true, 0}, {alpha, false, 0}, {u"///FTC/", true, 0}});
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        const PrettyUI::CBackupItemsList& list = dialog.m_tabs.m_BackupTab.m_BackupList;
        // The stale entry must be gone afterwards: unlike GetBackupItems, CollectSelectedItems is
        // expected to replace the vector's contents.
        std::vector<CString> items{u"stale"};
        dialog.CollectSelectedItems(items);
        std::vector<CString> inRowOrder;
        std::map<CString, int> rows;
        // The expected list is built from the list itself: the checked rows in row order, beta and
        // ///FTC/ here, which gives 2. m_itemRows should map each of their full names to its row.
        for (int row = 0; row < list.GetItemCount(); ++row) {
            if (!list.IsItemChecked(row)) continue;
            inRowOrder.push_back(list.GetItemFullName(row));
            rows[list.GetItemFullName(row)] = row;
        }
        EXPECT_EQ(2u, inRowOrder.size());
        EXPECT_EQ(inRowOrder, items);
        EXPECT_EQ(rows, dialog.m_itemRows);

        // The settings page has no rows to run: both are emptied.
        dialog.m_tabs.SelectTab(2);
        dialog.CollectSelectedItems(items);
        EXPECT_TRUE(items.empty());
        EXPECT_TRUE(dialog.m_itemRows.empty());
    });
    // Neither collection may have shown a message box.
    EXPECT_TRUE(boxes.shown().empty());
}

}  // namespace
