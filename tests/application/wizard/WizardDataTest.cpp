// The wizard's record: loading from any profile and saving to the current
// user's, the values of a new job, the filter pair of each filter mode, the
// FTP settings it gives the connection test, and deep copies.
#include <gtest/gtest.h>

#include <QTimer>
#include <functional>

#include "application/IdleMainDialogServices.h"
#include "application/mainwindow/MainDialog.h"
#include "application/wizard/WizardData.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "settings/SettingsFixture.h"
#include "shared/EasyException.h"
#include "shared/ProcessFlags.h"
#include "support/ManualTimerClock.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestToolkitHost.h"

namespace {

using settings::kCurrentUserProfile;
using Wizard::WizardData;
namespace keys = settings::keys;

class WizardDataTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        addUser(u"anna");
    }
    static settings::backup_target_type storedTarget(const CString& profileName) {
        return settings::get<settings::backup_target_type>(keys::BackupTargetType, profileName);
    }
};

// A record whose every field differs from a new job's.
WizardData filledRecord() {
    WizardData data;
    data.toDrive = false;
    data.driveName = u"E";
    data.autoBackup = true;
    data.toShare = false;
    data.uncPath = u"\\\\nas\\Share\\backup";
    data.uncUserName = u"nasuser";
    data.uncPassword = u"naspw";
    data.toFtp = true;
    data.ftpPath = u"ftp://host:2121/data";
    data.ftpUserName = u"ftpuser";
    data.ftpPassword = u"ftppw";
    data.useFtpProxy = true;
    data.proxyLogin = u"fw@proxy:8021";
    data.proxyPassword = u"fwpw";
    data.paths = {u"/home/anna/Docs", u"/home/anna/Photos"};
    data.mailItems = {{u"Outlook", u"///O/|Inbox", 1, 7, MailItemKind::Outlook}};
    data.filterMode = settings::FILTER_ALL_BUT_LISTED;
    data.fileTypes = u"doc;txt";
    data.fileCategories = 0x03;
    data.deniedFileTypes = u"tmp";
    data.disabledFileCategories = 0x80;
    data.useCompression = false;
    data.useEncryption = true;
    data.encryptionType = u"FastAES";
    data.password = u"secret";
    data.backupMode = settings::BACKUP_SCHEDULED;
    data.reminderType = 3;
    data.scheduleType = 7;
    data.scheduleTime = 47;
    return data;
}

// Each row gives the stored target type, the three flags Load must set from it, and the type Save
// must write back, read straight from the profile by storedTarget. For example, 3 sets no flag,
// and Save writes 1.
TEST_F(WizardDataTest, EachTargetTypeLoadsItsFlagAndSavesBack) {
    struct Case {
        int stored;
        bool drive, share, ftp;
        int saved;
    } cases[] = {{0, true, false, false, 0}, {1, false, true, false, 1}, {2, false, false, true, 2},
                 // Outside 0-2: no flag, and a record without a flag is a share.
                 {3, false, false, false, 1}, {-1, false, false, false, 1}};
    // Every case overwrites the same key in the current user's profile before loading, so each
    // case starts from its own stored value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        settings::set<settings::backup_target_type>(keys::BackupTargetType,
                                                     static_cast<settings::backup_target_type>(c.stored),
                                                     kCurrentUserProfile);
        WizardData data;
        data.Load(kCurrentUserProfile);
        EXPECT_EQ(data.toDrive, c.drive);
        EXPECT_EQ(data.toShare, c.share);
        EXPECT_EQ(data.toFtp, c.ftp);
        // Save always writes to the current user's profile. That is the same profile this case
        // loaded from, so storedTarget reads back what Save made of the flags.
        data.Save();
        EXPECT_EQ(storedTarget(kCurrentUserProfile), c.saved);
    }
}

// The steps are: save the filled record into anna, make a new user bert current, save it into
// bert, and make anna current again with a new job's values. Then loading from bert and saving
// must write bert's values into anna and leave bert's profile as it was.
TEST_F(WizardDataTest, SaveWritesEveryKeyToTheCurrentUserWhateverProfileTheRecordCameFrom) {
    const WizardData filled = filledRecord();
    filled.Save();
    // Another user's profile holds the filled values; anna becomes current
    // again with a new job's values.
    settings::details::ProfileManager::check()->create(u"bert");
    // The CurrentUser key in the common profile decides which profile Save writes to. Switching it
    // is how the same record ends up in both users' profiles.
    settings::set<CString>(keys::CurrentUser, u"bert", settings::kCommonProfile);
    filled.Save();
    settings::set<CString>(keys::CurrentUser, u"anna", settings::kCommonProfile);
    WizardData fresh;
    fresh.SetDefaults();
    fresh.Save();

    WizardData fromBert;
    fromBert.Load(u"bert");
    WizardData expected = filled;
    // Without a main window, Load leaves the folder and mail lists empty. So the values that come
    // back from a profile are the filled record minus those two lists.
    expected.paths.clear();
    expected.mailItems.clear();
    EXPECT_TRUE(fromBert == expected);
    // Anna is current here. This save therefore copies bert's values into anna's profile, not back
    // into bert's.
    fromBert.Save();
    WizardData fromAnna;
    fromAnna.Load(kCurrentUserProfile);
    EXPECT_TRUE(fromAnna == expected);
    // Bert's profile must still hold the filled values after the save that went to anna.
    WizardData bertAgain;
    bertAgain.Load(u"bert");
    EXPECT_TRUE(bertAgain == expected);
}

TEST_F(WizardDataTest, ANewJobWithoutAMainWindowHasTheDefaultsAndNoItems) {
    WizardData data = filledRecord();
    // SetDefaults overwrites every field of the filled record. The fields not set below must equal
    // a default-constructed WizardData, which includes empty lists when no main window is running.
    data.SetDefaults();
    WizardData expected;
    expected.toDrive = true;
    expected.driveName = u"C";
    expected.fileCategories = 0x71;
    expected.useCompression = true;
    expected.useEncryption = true;
    expected.encryptionType = u"AES";
    EXPECT_TRUE(data == expected);
}

// GetFileFilter returns the pair that belongs to the filter mode: an empty pair for FILTER_ALL,
// fileTypes/fileCategories for ONLY_LISTED, and the denied pair for ALL_BUT_LISTED. SetFileFilter
// writes into that same pair.
TEST_F(WizardDataTest, TheFilterPairFollowsTheFilterMode) {
    struct Case {
        settings::filter_mode mode;
        const char16_t* types;
        DWORD categories;
    } cases[] = {{settings::FILTER_ALL, u"", 0},
                 {settings::FILTER_ONLY_LISTED, u"doc;txt", 0x03},
                 {settings::FILTER_ALL_BUT_LISTED, u"tmp", 0x80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        WizardData data = filledRecord();
        data.filterMode = c.mode;
        const settings::tools::FileFilter filter = data.GetFileFilter();
        EXPECT_EQ(filter.types, c.types);
        EXPECT_EQ(filter.categories, c.categories);
        data.SetFileFilter({u"new", 0x44});
        WizardData expected = filledRecord();
        expected.filterMode = c.mode;
        // Under FILTER_ALL, SetFileFilter({"new", 0x44}) must change neither pair, so the record
        // stays exactly filledRecord() with only the mode replaced.
        if (c.mode == settings::FILTER_ONLY_LISTED) {
            expected.fileTypes = u"new";
            expected.fileCategories = 0x44;
        } else if (c.mode == settings::FILTER_ALL_BUT_LISTED) {
            expected.deniedFileTypes = u"new";
            expected.disabledFileCategories = 0x44;
        }
        EXPECT_TRUE(data == expected);
    }
}

// The key of the CEasyException GetFTPSettings throws, checking that it is
// to be translated; "(none)" when it gives settings.
CString ftpFailure(const WizardData& data) {
    try {
        data.GetFTPSettings();
    } catch (const CEasyException& e) {
        EXPECT_TRUE(e.translates());
        return e.message();
    }
    // This sentinel is what the table's failure column uses for a record whose settings are
    // accepted.
    return u"(none)";
}

TEST_F(WizardDataTest, FtpSettingsSplitTheUrlAndTheProxyLogin) {
    struct Case {
        const char16_t* url;
        bool proxy;
        const char16_t* login;
        const char16_t* failure;
        // A refused setting leaves the rest unread.
        const char16_t* server = u"";
        int port = 0;
        const char16_t* path = u"";
        const char16_t* proxyHost = u"";
        int proxyPort = 0;
    } cases[] = {
        {u"ftp://H/dir", false, u"", u"(none)", u"ftp://H", 21, u"/dir/", u"", 0},
        {u"ftp://H:2121", false, u"", u"(none)", u"ftp://H", 2121, u"/", u"", 0},
        {u"", false, u"", u"ErrBackupPathEmpty"},
        {u"not a url", false, u"", u"ErrBackupPathEmpty"},
        {u"ftp://H/dir", true, u"user@host", u"(none)", u"ftp://H", 21, u"/dir/", u"host", 0},
        {u"ftp://H/dir", true, u"user@host:8021", u"(none)", u"ftp://H", 21, u"/dir/", u"host", 8021},
        {u"ftp://H/dir", true, u"user", u"MsgWrongProxySettings"},
        {u"ftp://H/dir", true, u"user@", u"MsgWrongProxySettings"},
        // With the proxy off its login is not looked at.
        {u"ftp://H/dir", false, u"user", u"(none)", u"ftp://H", 21, u"/dir/", u"", 0},
    };
    for (const Case& c : cases) {
        // Several rows share a URL, so the trace joins the URL and the login to tell them apart.
        SCOPED_TRACE(CString(c.url).toUtf8() + " " + CString(c.login).toUtf8());
        WizardData data = filledRecord();
        data.ftpPath = c.url;
        data.useFtpProxy = c.proxy;
        data.proxyLogin = c.login;
        EXPECT_EQ(ftpFailure(data), c.failure);
        // Refused rows stop here. Their unread server, port and proxy columns keep the member
        // defaults.
        if (CString(c.failure) != u"(none)") continue;
        const FTPConnectionSettings s = data.GetFTPSettings();
        EXPECT_EQ(s.server, c.server);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.path, c.path);
        // User name and password pass through unchanged from filledRecord's FTP fields.
        EXPECT_EQ(s.user, u"ftpuser");
        EXPECT_EQ(s.password, u"ftppw");
        EXPECT_EQ(s.useProxy, c.proxy);
        EXPECT_EQ(s.proxyHost, c.proxyHost);
        EXPECT_EQ(s.proxyPort, c.proxyPort);
        // Only the part of the login before '@' reaches the settings. With the proxy off, login
        // and password are empty even though the record still holds "user" and "fwpw".
        EXPECT_EQ(s.proxyLogin, c.proxy ? u"user" : u"");
        EXPECT_EQ(s.proxyPassword, c.proxy ? u"fwpw" : u"");
    }
}

// Both the copy constructor and assignment are checked. Then elements inside the copied vectors
// and inside a copied mail item are changed, which shows that paths and mailItems are not shared
// with the source.
TEST_F(WizardDataTest, ACopyEqualsItsSourceAndChangesApart) {
    const WizardData source = filledRecord();
    WizardData copy(source);
    WizardData assigned;
    assigned = source;
    EXPECT_TRUE(copy == source);
    EXPECT_TRUE(assigned == source);
    copy.paths[0] = u"/elsewhere";
    copy.paths.push_back(u"/more");
    copy.mailItems[0].checked = 0;
    copy.mailItems[0].path += u"|Sent";
    copy.driveName = u"F";
    assigned.mailItems.clear();
    // The source is compared with a newly built filledRecord rather than with itself, so any
    // change leaking from the copies would show.
    EXPECT_TRUE(source == filledRecord());
    EXPECT_FALSE(copy == source);
    EXPECT_FALSE(assigned == source);
}

// The main window with an engine that does nothing, holding a backup list
// of two folders (one ticked) and a ticked legacy mail store row.
using IdleServices = apptest::IdleMainDialogServices;

// This fixture installs the Qt UI dispatcher and the scripted message boxes, then stores a backup
// list with Photos ticked and Docs unticked. TearDown undoes these in reverse order before the
// base fixture tears down.
class WizardDataWithMainWindow : public WizardDataTest {
protected:
    void SetUp() override {
        WizardDataTest::SetUp();
        platform::setUiDispatcher(&dispatcher);
        platform::setMessageBoxService(&boxes);
        docs = home() + u"/Docs";
        photos = home() + u"/Photos";
        settings::tools::SaveBackupList({{photos, true, 0}, {docs, false, 0}});
    }
    void TearDown() override {
        // Clears the closing flag so that the next test's dialog does not start out as closing.
        dialogs::g_appClosing.clearForNextRun();
        setInvisibleMode(false);
        platform::setMessageBoxService(nullptr);
        platform::setUiDispatcher(nullptr);
        WizardDataTest::TearDown();
    }

    // Runs the main window with `script` inside its loop, then ends it.
    void withMainWindow(const std::function<void()>& script) {
        // The ten-second single-shot guard ends a stuck dialog with -2, so a hung script fails the
        // IDOK check instead of blocking the test run.
        dialogs::CMainDialog dialog(nullptr, &services);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&dialog] { dialog.EndDialog(-2); });
        guard.start(10000);
        // The zero-delay shot runs only once DoModal's loop is running. It adds the ticked legacy
        // mail row "///97/" to the backup tab's list, runs the script and ends the dialog with
        // IDOK.
        QTimer::singleShot(0, [&dialog, script] {
            PrettyUI::CBackupItemsList& list = dialog.m_tabs.m_BackupTab.m_BackupList;
            // A failing ASSERT returns only from this lambda, so EndDialog(IDOK) is skipped. The
            // guard then ends the dialog with -2 and the check below fails.
            ASSERT_TRUE(list.AddItemChecked(u"///97/", nullptr, PrettyUI::CBackupItemsList::kFolderOrSpecial, false));
            list.SetItemCheck(list.FindItem(u"///97/", true), true);
            script();
            dialog.EndDialog(IDOK);
        });
        EXPECT_EQ(IDOK, dialog.DoModal());
    }

    CString docs;
    CString photos;
    platform::gui::QtUiDispatcher dispatcher;
    testsupport::ScriptedMessageBoxService boxes;
    testsupport::TestToolkitHost host;
    testsupport::ManualTimerClock clock;
    IdleServices services;
};

// Inside the main window, Load takes only the ticked folder (Photos) and the ticked legacy mail
// row. SetDefaults keeps the mail rows but clears the folders. Loading into a filled record
// replaces both lists rather than adding to them.
TEST_F(WizardDataWithMainWindow, LoadTakesTheTickedFilesAndTheMailRowsANewJobOnlyTheMailRows) {
    withMainWindow([&] {
        WizardData loaded;
        loaded.Load(kCurrentUserProfile);
        EXPECT_EQ(loaded.paths, (std::vector<CString>{photos}));
        ASSERT_EQ(loaded.mailItems.size(), 1u);
        EXPECT_EQ(loaded.mailItems[0].kind, MailItemKind::LegacyOutlookStore);
        EXPECT_EQ(loaded.mailItems[0].checked, 1);

        WizardData fresh = filledRecord();
        fresh.SetDefaults();
        EXPECT_TRUE(fresh.paths.empty());
        // The lists the record held before are gone.
        ASSERT_EQ(fresh.mailItems.size(), 1u);
        EXPECT_TRUE(fresh.mailItems[0] == loaded.mailItems[0]);
        WizardData reloaded = filledRecord();
        reloaded.Load(kCurrentUserProfile);
        EXPECT_EQ(reloaded.paths, loaded.paths);
        EXPECT_TRUE(reloaded.mailItems == loaded.mailItems);
    });
}

}  // namespace
