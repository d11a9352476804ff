// The settings dialog's advanced backup page in a test parent: what it reads
// from the profile, the cipher list, the maximum versions and the versioning
// types by the common profile's mode support, the encryption controls by the
// target, the re-encryption request, and the change of the password with and
// without re-encryption, on a storage that is there and on one that is away.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <memory>
#include <mutex>
#include <vector>

#include "application/SettingsPageHost.h"
#include "application/program/BrimvelApp.h"
#include "application/settings/SettingsBackupAdvanced.h"
#include "backup/BackupStorageInfo.h"
#include "backup/FileStorageIndex.h"
#include "devices/DeviceFactory.h"
#include "operations/AbstractOperation.h"
#include "operations/ChangePasswordOperation.h"
#include "operations/CheckStorageCredentialsOperation.h"
#include "operations/Functor.h"
#include "operations/IBackupHandlerEvents.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "operations/StorageInfoOperation.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsTools.h"
#include "support/FaultInjectingDevice.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestFolderDevice.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using apptest::TestSettingsParent;
using dialogs::CSettingsBackupAdvanced;
namespace keys = settings::keys;

// Every profile setting in these tests is read and written under this key, while the common
// profile holds only the two mode-support values written by setModes.
const CString kMe = settings::kCurrentUserProfile;
// SetUp registers this user and sets it as the storage user name, and storageWithPassword creates
// its storage folder and password record under it.
const CString kUser = u"anna";

// The main window as the page sees it: the requests it gets, and the sink
// of the operations the page queues.
class TestMainWindow : public dialogs::IAdvancedPageMainWindow, public IBackupHandlerEvents {
public:
    // Each request is appended in call order, so a test can check how many there were and the old
    // password and confirm flag of each.
    void SetReencryptRequest(const CString& oldPassword, bool confirm) override {
        requests.push_back({oldPassword, confirm});
    }
    // Tests expect this count to be 0 or 1 after a single action on the page.
    void PostReencryptStorage() override { ++reencryptPosts; }
    // The page reads this when it is opened and again on UpdateEncryptionControls, so a test sets
    // it before open or before that call.
    bool IsTargetPresent() override { return targetPresent; }
    // Operations the page queues report their progress and their end back to this same object.
    IBackupHandlerEvents* OperationEvents() override { return this; }

    void onProgress(const CString&, ULONGLONG, ULONGLONG) override {}
    void onStatus(const CString&) override {}
    // This can run on the operation thread started by startOperationThread while the test thread
    // reads the list, so both sides take the mutex.
    void onFinished(AbstractOperation* operation) override {
        std::lock_guard lock(mutex);
        finished.push_back(operation->getOperationType());
    }
    // The functor runs at once on the calling thread, with no hop to another thread.
    void runSync(Functor* functor) override { (*functor)(); }

    // It returns a copy taken under the lock, so the caller can compare it after the lock is
    // released.
    std::vector<int> finishedTypes() {
        std::lock_guard lock(mutex);
        return finished;
    }

    struct Request {
        CString oldPassword;
        bool confirm;
    };
    std::vector<Request> requests;
    int reencryptPosts = 0;
    // It starts as true; tests set it to false to make the page treat the target as away.
    bool targetPresent = true;

private:
    std::mutex mutex;
    std::vector<int> finished;
};

// The probe makes the page's protected controls reachable through using declarations and replaces
// two hooks: the device the page works on and the dialog that asks for a new password.
class AdvancedProbe : public CSettingsBackupAdvanced {
public:
    explicit AdvancedProbe(dialogs::IAdvancedPageMainWindow* window) : CSettingsBackupAdvanced(window) {}
    using CSettingsBackupAdvanced::m_ChangePassword;
    using CSettingsBackupAdvanced::m_Cipher;
    using CSettingsBackupAdvanced::m_Compress;
    using CSettingsBackupAdvanced::m_Encrypt;
    using CSettingsBackupAdvanced::m_MaxVersions;
    using CSettingsBackupAdvanced::m_MaxVersionsLabel;
    using CSettingsBackupAdvanced::m_Overlays;
    using CSettingsBackupAdvanced::m_Reencrypt;
    using CSettingsBackupAdvanced::m_ResetPassword;
    using CSettingsBackupAdvanced::m_Service;
    using CSettingsBackupAdvanced::m_VersionsFrame;
    using CSettingsBackupAdvanced::m_VersionType;

    // The WM_COMMAND carries the control id in its low word and the notification code in its high
    // word, as a child control would send it to the page.
    void command(UINT id, WORD code) { SendMessage(WM_COMMAND, MAKEWPARAM(id, code)); }
    void click(UINT id) { command(id, BN_CLICKED); }
    // A real button-down and button-up at (4, 4), inside the box, lets the box's own click
    // handling toggle it and notify the page; setting checked directly would bypass that and store
    // nothing.
    static void press(PrettyUI::CPrettyCheckBox& box) {
        box.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        box.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    }
    // A change with the dialog answered by `answer` (empty: cancelled).
    void changePassword(const CString& answer) {
        // AskNewPassword hands back this answer when the page opens its dialog, and an empty
        // answer reads as a cancel.
        scriptedPassword = answer;
        click(IDC_CHANGE_PASSWORD);
    }
    // Only the control's own WS_VISIBLE bit is tested, not whether its parents are visible.
    static bool shown(const CWnd& control) { return (control.GetStyle() & WS_VISIBLE) != 0; }
    // Typed into the maximum-versions list's empty edit, one key at a time.
    void typeMaxVersions(const CString& text) {
        // The edit is emptied first, so each key builds the text from nothing and the page sees
        // every prefix in turn.
        m_MaxVersions.SetWindowText(u"");
        m_MaxVersions.SetFocus();
        // The key events must go to the Qt widget behind the focused window; if none is found,
        // ASSERT_NE ends this helper at once and the caller carries on.
        QWidget* field = platform::gui::windowWidget(::GetFocus());
        ASSERT_NE(field, nullptr);
        // Each UTF-16 unit is sent as its own KeyPress with Qt::Key_unknown and the character as
        // text, so an empty text sends no event.
        for (const char16_t c : text.str()) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(c)));
            QCoreApplication::sendEvent(field, &key);
        }
    }

    // While this is null, TargetDevice falls back to the page's own choice of device.
    std::shared_ptr<Device> device;
    CString scriptedPassword;
    // This holds the current password that the page passed to the dialog, so a test can check what
    // it was asked with.
    CString askedWith;

protected:
    std::shared_ptr<Device> TargetDevice() override { return device ? device : CSettingsBackupAdvanced::TargetDevice(); }
    bool AskNewPassword(const CString& current, CString& fresh) override {
        askedWith = current;
        fresh = scriptedPassword;
        // An empty answer returns false, which the page treats as a cancelled dialog.
        return !fresh.IsEmpty();
    }
};

class SettingsBackupAdvancedTest : public SettingsFixture {
protected:
    // The dictionary fonts are installed here, before SetUp runs; TearDown clears the font
    // realiser again.
    SettingsBackupAdvancedTest() { platform::gui::installDictionaryFonts(); }

    void SetUp() override {
        SettingsFixture::SetUp();
        addUser(kUser);
        // The dispatcher and the scripted message boxes are installed globally so the page's
        // questions reach the script, and TearDown sets both back to nullptr.
        platform::setUiDispatcher(&dispatcher);
        platform::setMessageBoxService(&boxes);
        SetStorageUserName(kUser);
        // Baseline profile: encryption and compression on, overlays off, cipher DES, which the
        // first test finds as cipher item 1.
        settings::set<bool>(keys::UseEncryption, true, kMe);
        settings::set<bool>(keys::UseCompression, true, kMe);
        settings::set<bool>(keys::UseOverlayIcons, false, kMe);
        settings::set<CString>(keys::DefaultEncryptionType, u"DES", kMe);
        // Differential with its mode granted: the maximum is the stored one.
        setModes(1, 1);
        settings::set<settings::e_version_control_type>(keys::VersionControlType,
                                                        settings::VERSION_CONTROL_DIFFERENTIAL, kMe);
        // Stored 3 selects item 2 of the ten-item list, because each item holds its index plus
        // one: stored 1 selects item 0 and stored 10 selects item 9.
        settings::set<int>(keys::MaxStoredVersions, 3, kMe);
        settings::set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_DRIVE, kMe);
        settings::set<CString>(keys::DriveName, u"E", kMe);
        // E is a removable drive and D a CD/DVD drive; the encryption test switches DriveName
        // between them.
        tree.write("drives", driveLine("E", "mnt/usb", "removable") + driveLine("D", "mnt/dvd", "cdrom"));
    }
    void TearDown() override {
        // The page goes first, before the parent it was created in.
        page.reset();
        parent.reset();
        // Operation errors left queued by a test are popped until none remain, so the next test
        // starts with an empty error queue.
        while (!::popOperationError().IsEmpty()) {
        }
        // Cached storage information is dropped so the next test reads its storage afresh.
        StorageInfoOperation::DropCached();
        SetStorageUserName(CString());
        platform::setMessageBoxService(nullptr);
        platform::setUiDispatcher(nullptr);
        CLangDictionary::SetFontRealiser(nullptr);
        SettingsFixture::TearDown();
    }

    // Both values go to the common profile, not to kMe; the page takes from them which version
    // types it offers.
    static void setModes(int incremental, int differential) {
        settings::set<int>(keys::ConfigIncrementalMode, incremental, settings::kCommonProfile);
        settings::set<int>(keys::ConfigDiffMode, differential, settings::kCommonProfile);
    }
    std::string driveLine(const char* letter, const char* folder, const char* kind) {
        // The .keep file makes the folder exist, and the line gives the letter, the folder's full
        // path and the kind, then two empty fields, then 100 and 50, all separated by tabs.
        tree.write(std::string(folder) + "/.keep");
        return std::string(letter) + "\t" + (tree / folder).string() + "\t" + kind + "\t\t\t100\t50\n";
    }

    AdvancedProbe& open() {
        // The old page is destroyed before the new parent replaces the old one, so the next line
        // never frees a parent whose page is still alive.
        page.reset();
        parent = std::make_unique<TestSettingsParent>(CSize(540, 300));
        page = std::make_unique<AdvancedProbe>(&mainWindow);
        EXPECT_TRUE(page->Create(CSettingsBackupAdvanced::IDD, parent.get()));
        parent->Hold(*page);
        page->ShowWindow(SW_SHOW);
        // The reference stays valid only until the next call to open or until TearDown, so loops
        // take a fresh one on each pass.
        return *page;
    }

    // A storage of the user's in a folder, its password record written for
    // the profile's password of the moment.
    std::shared_ptr<testsupport::TestFolderDevice> storageWithPassword(const CString& password) {
        auto folder = std::make_shared<testsupport::TestFolderDevice>(tree.at("storage"));
        // The folder is opened to create the user's storage and its complete index, then closed
        // before the password record is written.
        folder->open(nullptr);
        folder->createUserStorage(kUser);
        BackupStorageInfo view(
            std::make_unique<Index::FileStorageIndex>(folder->getPath({IndexFolder, kUser}, u"index_1.dat"), 1));
        // Marking the metadata complete before writing gives the storage a finished index.
        view.getMetaData().incomplete = false;
        view.writeIndex(*view.getIndex());
        folder->close(nullptr, true, false);
        settings::tools::StorePassword(password, kMe);
        ChangePasswordOperation record(folder, kUser, password);
        // The operation runs directly on this thread rather than through the queue, so the record
        // exists as soon as this call returns.
        record.execute();
        // passwordChanged is a global flag that the operation sets; the last test checks it again
        // to see that no later change took place.
        EXPECT_TRUE(passwordChanged.load());
        // The cache is dropped so that the page and later checks do not reuse information read
        // while the record was being written.
        StorageInfoOperation::DropCached();
        return folder;
    }
    static int credentials(const std::shared_ptr<Device>& device, const CString& password) {
        // Dropping the cache makes every check read the device again, so two checks in a row can
        // give different answers.
        StorageInfoOperation::DropCached();
        CheckStorageCredentialsOperation check(device, kUser, password);
        check.execute();
        return credentialsCheckResult.load();
    }

    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::TestToolkitHost host;
    platform::gui::QtUiDispatcher dispatcher;
    testsupport::ScriptedMessageBoxService boxes;
    // mainWindow is declared before page, so it is destroyed after the page that holds a pointer
    // to it.
    TestMainWindow mainWindow;
    std::unique_ptr<TestSettingsParent> parent;
    std::unique_ptr<AdvancedProbe> page;
};

TEST_F(SettingsBackupAdvancedTest, ShowsTheProfileAndStoresEachBoxAtOnce) {
    AdvancedProbe& p = open();
    EXPECT_TRUE(p.m_Compress.checked);
    EXPECT_TRUE(p.m_Encrypt.checked);
    EXPECT_FALSE(p.m_Overlays.checked);
    EXPECT_FALSE(AdvancedProbe::shown(p.m_Service));
    EXPECT_FALSE(AdvancedProbe::shown(p.m_ResetPassword));
    // Ten items are in the list, and stored 3 gives selection 2.
    EXPECT_EQ(p.m_MaxVersions.GetCount(), 10);
    EXPECT_EQ(p.m_MaxVersions.GetCurSel(), 2);
    EXPECT_EQ(p.m_Cipher.GetCurSel(), 1);

    // Choosing item 2 and sending CBN_SELENDOK stores FastAES at once; with no selection the
    // stored name is left as it was.
    p.m_Cipher.SetCurSel(2);
    p.command(CSettingsBackupAdvanced::IDC_CIPHER, CBN_SELENDOK);
    EXPECT_EQ(settings::get<CString>(keys::DefaultEncryptionType, kMe), u"FastAES");
    p.m_Cipher.SetCurSel(-1);
    p.command(CSettingsBackupAdvanced::IDC_CIPHER, CBN_SELENDOK);
    EXPECT_EQ(settings::get<CString>(keys::DefaultEncryptionType, kMe), u"FastAES");

    // Each press stores its box right away, without an OK from the dialog.
    AdvancedProbe::press(p.m_Compress);
    EXPECT_FALSE(settings::get<bool>(keys::UseCompression, kMe));
    AdvancedProbe::press(p.m_Overlays);
    EXPECT_TRUE(settings::get<bool>(keys::UseOverlayIcons, kMe));
    AdvancedProbe::press(p.m_Encrypt);
    EXPECT_FALSE(settings::get<bool>(keys::UseEncryption, kMe));
    // Turning encryption off also disables the cipher list.
    EXPECT_FALSE(p.m_Cipher.IsWindowEnabled());

}

// A name that no cipher has (the case counts) reads as AES, which the
// backups then use, so the list shows that.
TEST_F(SettingsBackupAdvancedTest, TheCipherItemByTheStoredNameComparedExactly) {
    const struct {
        const char16_t* stored;
        int item;
    } cases[] = {{u"", 0}, {u"AES", 0}, {u"DES", 1}, {u"FastAES", 2}, {u"aes", 0}, {u"Blowfish", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.stored).toUtf8());
        settings::set<CString>(keys::DefaultEncryptionType, c.stored, kMe);
        AdvancedProbe& p = open();
        EXPECT_EQ(p.m_Cipher.GetCurSel(), c.item);
        // Reloading into the same page must move the selection too, not only a freshly opened
        // page.
        settings::set<CString>(keys::DefaultEncryptionType, u"AES", kMe);
        p.LoadSettings();
        EXPECT_EQ(p.m_Cipher.GetCurSel(), 0);
    }
}

TEST_F(SettingsBackupAdvancedTest, MaximumVersionsBeyondTheListAddAnItemAndNoneSelectsNothing) {
    const struct {
        int stored;
        int count;
        int selected;
    } cases[] = {{25, 11, 10}, {10, 10, 9}, {1, 10, 0}, {0, 10, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The maximum of the differential type, which "Max Stored Versions"
        // reads; storing through that key leaves 0 out.
        settings::set<int>(keys::DifferentialMaxVersions, c.stored, kMe);
        AdvancedProbe& p = open();
        EXPECT_EQ(p.m_MaxVersions.GetCount(), c.count);
        EXPECT_EQ(p.m_MaxVersions.GetCurSel(), c.selected);
        if (c.count == 11) {
            CString text;
            p.m_MaxVersions.GetLBText(10, text);
            EXPECT_EQ(text, u"25");
        }
        // Reloading (a change of user) shows the profile again, without
        // piling up extra items.
        settings::set<int>(keys::DifferentialMaxVersions, 40, kMe);
        p.LoadSettings();
        // After the reload with 40 there are still 11 items, with the last one selected, so at
        // most one extra item is kept.
        EXPECT_EQ(p.m_MaxVersions.GetCount(), 11);
        EXPECT_EQ(p.m_MaxVersions.GetCurSel(), 10);
        p.LoadSettings();
        EXPECT_EQ(p.m_MaxVersions.GetCount(), 11);
    }
}

TEST_F(SettingsBackupAdvancedTest, TypedMaximumVersionsStoreTheirLeadingNumberWhenPositive) {
    const struct {
        const char16_t* typed;
        // Typing "7abc" stores 7 at the first key, and the later prefixes keep leading number 7;
        // "abc" and "0" have no positive leading number, so 3 stays.
        int stored;  // after the last key, each key storing its text's number
        int closed;  // by the whole text when the list closes
    } cases[] = {{u"7abc", 7, 7}, {u"abc", 3, 3},   {u"0", 3, 3},
                 {u"", 3, 3},     {u"12", 12, 12}, {u"99999999999", 999999999, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.typed).toUtf8());
        settings::set<int>(keys::MaxStoredVersions, 3, kMe);
        AdvancedProbe& p = open();
        p.typeMaxVersions(c.typed);
        EXPECT_EQ(settings::get<int>(keys::MaxStoredVersions, kMe), c.stored);
        // An empty text sends no key, so the selection is only checked when something was typed.
        if (*c.typed) {
            EXPECT_EQ(p.m_MaxVersions.GetCurSel(), CB_ERR) << "typing clears the selection";
        }
        // Dropped and closed again without a choice, the typed text counts
        // as well.
        settings::set<int>(keys::MaxStoredVersions, 3, kMe);
        p.m_MaxVersions.ShowDropDown();
        p.m_MaxVersions.ShowDropDown(FALSE);
        EXPECT_EQ(settings::get<int>(keys::MaxStoredVersions, kMe), c.closed);
    }
    AdvancedProbe& p = open();
    p.typeMaxVersions(u"9");
    // After typing 9, selecting item 4, which holds 5, and closing the list stores 5, not 9.
    p.m_MaxVersions.SetCurSel(4);
    p.command(CSettingsBackupAdvanced::IDC_MAX_VERSIONS, CBN_CLOSEUP);
    EXPECT_EQ(settings::get<int>(keys::MaxStoredVersions, kMe), 5) << "a selected item wins over the text";
}

TEST_F(SettingsBackupAdvancedTest, ClosingHandsTheOverlayBoxToTheApplication) {
    AdvancedProbe& p = open();
    // Without a running program closing changes nothing.
    p.m_Overlays.checked = true;
    p.SendMessage(WM_CLOSE);
    EXPECT_FALSE(settings::get<bool>(keys::UseOverlayIcons, kMe));
    // The app is built with no arguments and lives to the end of this test, and only while it
    // exists does WM_CLOSE store the box.
    application::CBrimvelApp app({});
    p.SendMessage(WM_CLOSE);
    EXPECT_TRUE(settings::get<bool>(keys::UseOverlayIcons, kMe));
    // The box's state is copied on every close, whether it is set or cleared.
    p.m_Overlays.checked = false;
    p.SendMessage(WM_CLOSE);
    EXPECT_FALSE(settings::get<bool>(keys::UseOverlayIcons, kMe));
}

TEST_F(SettingsBackupAdvancedTest, TheVersionTypeIndexFollowsTheModeSupport) {
    const struct {
        int incremental, differential;
        int typeOfIndex0, typeOfIndex1;
        int indexOfIncremental, indexOfDifferential;
    } cases[] = {{1, 1, 0, 1, 0, 1}, {0, 1, 1, 1, -1, 0}, {1, 0, 0, 0, 0, -1}, {0, 0, 1, 0, -1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "I=" << c.incremental << " D=" << c.differential);
        EXPECT_EQ(CSettingsBackupAdvanced::TypeOfIndex(0, c.incremental, c.differential), c.typeOfIndex0);
        EXPECT_EQ(CSettingsBackupAdvanced::TypeOfIndex(1, c.incremental, c.differential), c.typeOfIndex1);
        EXPECT_EQ(CSettingsBackupAdvanced::IndexOfType(0, c.incremental, c.differential), c.indexOfIncremental);
        EXPECT_EQ(CSettingsBackupAdvanced::IndexOfType(1, c.incremental, c.differential), c.indexOfDifferential);
    }
}

TEST_F(SettingsBackupAdvancedTest, TheVersioningControlsByTheModeSupportAndTheChosenType) {
    {
        SCOPED_TRACE("I = 1, D = 0");
        // With one mode only, the type list holds one item and the whole versioning group is
        // hidden.
        setModes(1, 0);
        AdvancedProbe& p = open();
        EXPECT_EQ(p.m_VersionType.GetCount(), 1);
        for (const CWnd* control : std::initializer_list<const CWnd*>{&p.m_VersionsFrame, &p.m_VersionType,
                                                                       &p.m_MaxVersions, &p.m_MaxVersionsLabel})
            EXPECT_FALSE(AdvancedProbe::shown(*control));
    }
    SCOPED_TRACE("I = 1, D = 3");
    // With D set to 3 both types are listed; the stored type is incremental, so the maximum list
    // and its label stay hidden.
    setModes(1, 3);
    settings::set<settings::e_version_control_type>(keys::VersionControlType, settings::VERSION_CONTROL_INCREMENTAL,
                                                    kMe);
    AdvancedProbe& p = open();
    ASSERT_EQ(p.m_VersionType.GetCount(), 2);
    EXPECT_TRUE(AdvancedProbe::shown(p.m_VersionType));
    EXPECT_FALSE(AdvancedProbe::shown(p.m_MaxVersions));
    EXPECT_FALSE(AdvancedProbe::shown(p.m_MaxVersionsLabel));

    // Choosing index 1 and closing the list stores differential and shows the maximum list with
    // stored 3 at item 2.
    p.m_VersionType.SetCurSel(1);
    p.command(CSettingsBackupAdvanced::IDC_VERSION_TYPE, CBN_CLOSEUP);
    EXPECT_EQ(settings::get<settings::e_version_control_type>(keys::VersionControlType, kMe),
              settings::VERSION_CONTROL_DIFFERENTIAL);
    EXPECT_TRUE(AdvancedProbe::shown(p.m_MaxVersions));
    EXPECT_TRUE(AdvancedProbe::shown(p.m_MaxVersionsLabel));
    EXPECT_EQ(p.m_MaxVersions.GetCurSel(), 2);

    p.m_VersionType.SetCurSel(0);
    p.command(CSettingsBackupAdvanced::IDC_VERSION_TYPE, CBN_CLOSEUP);
    EXPECT_EQ(settings::get<settings::e_version_control_type>(keys::VersionControlType, kMe),
              settings::VERSION_CONTROL_INCREMENTAL);
    EXPECT_FALSE(AdvancedProbe::shown(p.m_MaxVersions));
}

TEST_F(SettingsBackupAdvancedTest, EncryptionControlsFollowEncryptionTheTargetKindAndItsPresence) {
    const struct {
        const char* name;
        bool encrypt;
        const char16_t* drive;
        bool present;
        bool cipher, reencrypt;
    } cases[] = {
        {"encryption off", false, u"E", true, false, false},
        {"removable drive present", true, u"E", true, true, true},
        {"target reported absent", true, u"E", false, true, false},
        {"CD/DVD drive", true, u"D", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings::set<bool>(keys::UseEncryption, c.encrypt, kMe);
        settings::set<CString>(keys::DriveName, c.drive, kMe);
        mainWindow.targetPresent = c.present;
        AdvancedProbe& p = open();
        EXPECT_EQ(p.m_Cipher.IsWindowEnabled(), c.cipher);
        EXPECT_EQ(p.m_ChangePassword.IsWindowEnabled(), c.cipher);
        EXPECT_EQ(p.m_Reencrypt.IsWindowEnabled(), c.reencrypt);
    }
    // The main window tells the page when the target comes back.
    settings::set<CString>(keys::DriveName, u"E", kMe);
    mainWindow.targetPresent = false;
    AdvancedProbe& p = open();
    EXPECT_FALSE(p.m_Reencrypt.IsWindowEnabled());
    mainWindow.targetPresent = true;
    // UpdateEncryptionControls asks IsTargetPresent again, so re-encryption becomes enabled
    // without reopening the page.
    p.UpdateEncryptionControls();
    EXPECT_TRUE(p.m_Reencrypt.IsWindowEnabled());
}

TEST_F(SettingsBackupAdvancedTest, ReencryptAsksTheMainWindowWithTheStoredPasswordAfterConfirmation) {
    AdvancedProbe& p = open();
    // One request with an empty old password and confirm set to true is made, followed by exactly
    // one post.
    p.click(CSettingsBackupAdvanced::IDC_REENCRYPT);
    ASSERT_EQ(mainWindow.requests.size(), 1u);
    EXPECT_EQ(mainWindow.requests[0].oldPassword, CString());
    EXPECT_TRUE(mainWindow.requests[0].confirm);
    EXPECT_EQ(mainWindow.reencryptPosts, 1);
}

TEST_F(SettingsBackupAdvancedTest, ACancelledChangeLeavesEverythingAlone) {
    settings::tools::StorePassword(u"Old1", kMe);
    AdvancedProbe& p = open();
    // An empty answer cancels: the dialog was still asked with Old1, but no request, no message
    // box and no new password follow.
    p.changePassword(CString());
    EXPECT_EQ(p.askedWith, u"Old1");
    EXPECT_TRUE(mainWindow.requests.empty());
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(settings::get<CString>(keys::Password, kMe), u"Old1");
}

TEST_F(SettingsBackupAdvancedTest, YesReencryptsThroughTheMainWindowWithTheOldPasswordUnasked) {
    settings::tools::StorePassword(u"Old1", kMe);
    AdvancedProbe& p = open();
    // The first scripted answer is given to the re-encryption question.
    boxes.answer(MSG_RESULT_FIRST);
    p.changePassword(u"New2");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].key, u"MsgReencryptDataPrompt");
    EXPECT_EQ(boxes.shown()[0].style, 0x303u);
    ASSERT_EQ(mainWindow.requests.size(), 1u);
    EXPECT_EQ(mainWindow.requests[0].oldPassword, u"Old1");
    // The old password goes to the main window with confirm false, and one post follows; the
    // profile takes New2, and no queued operation finishes.
    EXPECT_FALSE(mainWindow.requests[0].confirm);
    EXPECT_EQ(mainWindow.reencryptPosts, 1);
    EXPECT_EQ(settings::get<CString>(keys::Password, kMe), u"New2");
    EXPECT_TRUE(settings::tools::ValidPassword());
    EXPECT_TRUE(mainWindow.finishedTypes().empty());
}

TEST_F(SettingsBackupAdvancedTest, NoWritesTheStoragesPasswordRecordAndReturnsOnceTheQueueIsIdle) {
    // The storage is made before the operation thread starts, so its record is written
    // synchronously.
    const std::shared_ptr<Device> storage = storageWithPassword(u"Old1");
    startOperationThread();
    AdvancedProbe& p = open();
    p.device = storage;
    // The second answer sends the change to the storage through a ChangePassword operation on the
    // queue, with no re-encryption post.
    boxes.answer(MSG_RESULT_SECOND);
    p.changePassword(u"New2");
    // When changePassword returns, the queue is already idle, with exactly one ChangePassword
    // operation finished.
    EXPECT_FALSE(isOperationRunning());
    EXPECT_EQ(mainWindow.finishedTypes(), std::vector<int>{OperationChangePassword});
    EXPECT_EQ(mainWindow.reencryptPosts, 0);
    // The thread is stopped before the credential checks, which run synchronously on this thread.
    stopOperationThread();
    EXPECT_EQ(settings::get<CString>(keys::Password, kMe), u"New2");
    EXPECT_TRUE(settings::tools::ValidPassword());
    // The storage accepts New2 and refuses Old1, so its record was rewritten.
    EXPECT_EQ(credentials(storage, u"New2"), kCredentialsAccepted);
    EXPECT_EQ(credentials(storage, u"Old1"), kCredentialsRefused);
}

TEST_F(SettingsBackupAdvancedTest, WithTheTargetAwayOnlyTheProfileTakesTheNewPassword) {
    const std::shared_ptr<Device> storage = storageWithPassword(u"Old1");
    {
        SCOPED_TRACE("reported absent: no question, no operation");
        // With the target reported absent, the page asks nothing and queues nothing; only the
        // profile takes New2, and the storage still accepts Old1.
        mainWindow.targetPresent = false;
        AdvancedProbe& p = open();
        p.changePassword(u"New2");
        EXPECT_TRUE(boxes.shown().empty());
        EXPECT_TRUE(mainWindow.finishedTypes().empty());
        EXPECT_EQ(settings::get<CString>(keys::Password, kMe), u"New2");
        EXPECT_TRUE(settings::tools::ValidPassword());
        EXPECT_EQ(credentials(storage, u"Old1"), kCredentialsAccepted);
    }
    SCOPED_TRACE("gone after the check: the operation finds no medium");
    mainWindow.targetPresent = true;
    // The page sees the target as present, but the wrapped device makes the operation find no
    // medium.
    auto away = std::make_shared<testsupport::FaultInjectingDevice>(storage);
    away->absentOpens = 100;
    startOperationThread();
    AdvancedProbe& p = open();
    p.device = away;
    boxes.answer(MSG_RESULT_SECOND);
    p.changePassword(u"Third3");
    EXPECT_FALSE(isOperationRunning());
    stopOperationThread();
    // The operation still reports that it finished, but passwordChanged stays false, the profile
    // takes Third3, and the storage keeps Old1.
    EXPECT_EQ(mainWindow.finishedTypes(), std::vector<int>{OperationChangePassword});
    EXPECT_FALSE(passwordChanged.load());
    EXPECT_EQ(settings::get<CString>(keys::Password, kMe), u"Third3");
    EXPECT_TRUE(settings::tools::ValidPassword());
    EXPECT_EQ(credentials(storage, u"Old1"), kCredentialsAccepted);
}

}  // namespace
