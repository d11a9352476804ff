// The main window's device messages: flash drives joining the set that names
// them, the automatic backup when the target drive arrives, the target check
// on arrival and removal. Drives come from the fixture table; the backup the
// arrival starts is queued, never run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "application/IdleMainDialogServices.h"
#include "application/MainWindowFixture.h"
#include "application/mainwindow/MainDialog.h"
#include "application/mainwindow/PopupProgress.h"
#include "devices/DeviceServices.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "operations/StorageInfoOperation.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"
#include "platform_gui/ui/Broadcast.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsTools.h"
#include "shared/ItemPath.h"
#include "shared/ProcessFlags.h"
#include "shared/UsbFlashDrives.h"
#include "support/ManualTimerClock.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestSessionEnd.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

namespace fs = std::filesystem;
namespace keys = settings::keys;
using dialogs::CMainDialog;

// Answers the queue's and the target's questions as the test sets them and
// notes what the target check asks of the engine.
class DeviceServices : public apptest::IdleMainDialogServices {
public:
    // The test sets whether a run is pending and which operation type is reported.
    bool nonScanOperationPending() override { return pending; }
    int currentOperationType() override { return operationType; }
    // The target is always present, so the arrival tests turn only on the settings and the
    // message.
    bool isTargetDevicePresent() override { return true; }
    // Both calls are recorded in order; a leading "drop" is how the tests tell that the target
    // check ran.
    void dropCachedStorageInfo() override { calls.push_back("drop"); }
    void refreshStoragePage() override { calls.push_back("reload"); }

    bool pending = false;
    int operationType = OperationNone;
    std::vector<std::string> calls;
};

// The destructor uninstalls the popup only if it is still the installed one, so no pointer to this
// stack object outlives it.
class NotingPopup final : public dialogs::PopupProgress {
public:
    ~NotingPopup() override {
        if (dialogs::installedPopupProgress() == this) dialogs::installPopupProgress(nullptr);
    }
    bool IsShown() const override { return shown; }
    void ShowPopup() override { shown = true; }
    void HidePopup() override { shown = false; }
    void SetProgress(std::uint64_t, std::uint64_t, const CString&) override {}
    bool shown = false;
};

// Sets the unit-mask bit for the letter as letter minus 'A'; for 'E' that is bit 4, 0x10. It
// expects an upper-case letter.
DEV_BROADCAST_VOLUME volume(char16_t letter, WORD flags) {
    DEV_BROADCAST_VOLUME message{};
    message.dbcv_size = sizeof message;
    message.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    message.dbcv_unitmask = 1u << (letter - u'A');
    message.dbcv_flags = flags;
    return message;
}

// The message lives on the stack and the dialog only gets its address for the send.
void send(CMainDialog& dialog, WPARAM type, char16_t letter, WORD flags = 0) {
    const DEV_BROADCAST_VOLUME message = volume(letter, flags);
    dialog.SendMessage(WM_DEVICECHANGE, type, reinterpret_cast<LPARAM>(&message));
}

// Settings over the fixture drive table (E a stick, G a network volume, H an
// unlabeled stick), the user "tester" with drive E as the target and a
// checked folder in the backup list.
class MainDialogDevices : public SettingsFixture {
protected:
    void setUpEnvironment() override {
        env.push_back(std::make_unique<testsupport::ScopedEnv>("XDG_STATE_HOME", (tree / "state").string()));
        env.push_back(std::make_unique<testsupport::ScopedEnv>("BRIMVEL_NONINTERACTIVE", nullptr));
    }
    // The drive table has E as a stick labelled STICK, G as a network volume and H as an
    // unlabelled stick. F is not in it.
    void SetUp() override {
        SettingsFixture::SetUp();
        fs::create_directories(tree / "mnt/usb");
        fs::create_directories(tree / "mnt/nas");
        fs::create_directories(tree / "mnt/h");
        tree.write("drives", "E\t" + (tree / "mnt/usb").string() + "\tremovable\tSTICK\t1234-ABCD\t100\t50\n" + "G\t" +
                                 (tree / "mnt/nas").string() + "\tnetwork\t\t\t0\t0\n" + "H\t" +
                                 (tree / "mnt/h").string() + "\tremovable\t\t\t0\t0\n");
        platform::setUiDispatcher(&dispatcher);
        platform::setMessageBoxService(&boxes);
        installDeviceServices();
        addUser(u"tester");
        // Every test starts as if the window had never run its first target check.
        CMainDialog::ForgetFirstTargetCheckForNextRun();
        settings::set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_DRIVE,
                                                    settings::kCurrentUserProfile);
        settings::set<CString>(keys::DriveName, u"E", settings::kCurrentUserProfile);
        fs::create_directories(tree / "home/photos");
        photos = CString::fromUtf8((tree / "home/photos").string());
        settings::tools::SaveBackupList({{photos, true, 0}});
        // The flash-drive set is emptied here and again in TearDown, so no test inherits letters
        // from another.
        dialogs::SetUSBFlashDriveLetters(0);
    }
    void TearDown() override {
        dialogs::SetUSBFlashDriveLetters(0);
        ::clearOperationQueue(true);
        StorageInfoOperation::DropCached();
        setInvisibleMode(false);
        dialogs::g_appClosing.clearForNextRun();
        platform::setMessageBoxService(nullptr);
        platform::setUiDispatcher(nullptr);
        SettingsFixture::TearDown();
    }

    static void armed(bool autoBackup, settings::backupmode mode) {
        settings::set<bool>(keys::AutoBackup, autoBackup, settings::kCurrentUserProfile);
        settings::set<settings::backupmode>(keys::BackupMode, mode, settings::kCurrentUserProfile);
    }

    // Runs the window with `script` once it is up, then ends it; a window
    // still running 20 s later ends with -2. The run `script` may have
    // queued is dropped before the window ends.
    static void run(CMainDialog& dialog, const std::function<void()>& script) {
        // Pending events are processed first, so start-up work is done before the script runs.
        apptest::runMainWindow(dialog, [&script] {
            QCoreApplication::processEvents();
            script();
            ::clearOperationQueue(true);
        });
    }

    platform::gui::QtUiDispatcher dispatcher;
    testsupport::ScriptedMessageBoxService boxes;
    testsupport::TestToolkitHost host;
    testsupport::ManualTimerClock clock;
    testsupport::TestSessionEndSource sessionEnd;
    CString photos;
};

// An arrival with no flags adds the letter to the flash-drive set. An unlabelled volume is then
// named with the translated "FlashDisk", while E keeps its label.
TEST_F(MainDialogDevices, AVolumeWithoutFlagsJoinsTheFlashDrivesAndNamesAnUnlabeledOne) {
    armed(false, settings::BACKUP_MANUAL);
    const CString flashDisk = CLangDictionary::Translate(u"FlashDisk");
    DeviceServices services;
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        EXPECT_NE(flashDisk, getDriveDisplayName(u"H:"));
        send(dialog, DBT_DEVICEARRIVAL, u'H');
        EXPECT_TRUE(dialogs::IsUSBFlashDrive(u'H'));
        EXPECT_EQ(flashDisk, getDriveDisplayName(u"H:"));
        // A labeled one keeps its label.
        send(dialog, DBT_DEVICEARRIVAL, u'E');
        EXPECT_TRUE(dialogs::IsUSBFlashDrive(u'E'));
        EXPECT_EQ(u"STICK", getDriveDisplayName(u"E:"));
        // A disc and a network volume do not join.
        send(dialog, DBT_DEVICEARRIVAL, u'F', DBTF_MEDIA);
        send(dialog, DBT_DEVICEARRIVAL, u'G', DBTF_NET);
        EXPECT_FALSE(dialogs::IsUSBFlashDrive(u'F'));
        EXPECT_FALSE(dialogs::IsUSBFlashDrive(u'G'));
        EXPECT_TRUE(dialogs::IsUSBFlashDrive(u'H'));
    });
}

// With m_initialized false, arrival and removal of the target do nothing: no flash drive, no
// popup, no run, no engine call.
TEST_F(MainDialogDevices, NothingHappensBeforeTheWindowIsInitialised) {
    armed(true, settings::BACKUP_REALTIME);
    // The storage folder exists, so an initialised window would back up on this arrival.
    fs::create_directories(tree / "mnt/usb/Brimvel.Storage");
    DeviceServices services;
    NotingPopup popup;
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        dialogs::installPopupProgress(&popup);
        services.calls.clear();
        dialog.m_initialized = false;
        send(dialog, DBT_DEVICEARRIVAL, u'E');
        send(dialog, DBT_DEVICEREMOVECOMPLETE, u'E');
        // Set back before the run ends, so the window closes as an initialised one.
        dialog.m_initialized = true;
        EXPECT_FALSE(dialogs::IsUSBFlashDrive(u'E'));
        EXPECT_FALSE(popup.shown);
        EXPECT_FALSE(::nonScanOperationPending());
        EXPECT_TRUE(services.calls.empty());
    });
}

// Removing a drive other than the target changes nothing. Removing the target drops the cached
// storage info once, without a reload, and marks the storage as changed.
TEST_F(MainDialogDevices, TheRemovalOfTheTargetDriveDropsWhatIsKnownOfTheStorage) {
    DeviceServices services;
    CMainDialog dialog(nullptr, &services);
    run(dialog, [&] {
        services.calls.clear();
        dialog.m_storageChanged = false;
        send(dialog, DBT_DEVICEREMOVECOMPLETE, u'H');
        EXPECT_TRUE(services.calls.empty());
        EXPECT_FALSE(dialog.m_storageChanged);
        send(dialog, DBT_DEVICEREMOVECOMPLETE, u'E');
        EXPECT_EQ((std::vector<std::string>{"drop"}), services.calls);
        EXPECT_TRUE(dialog.m_storageChanged);
        EXPECT_FALSE(dialogs::IsUSBFlashDrive(u'E'));
    });
}

// A backup starts in realtime mode or with automatic backup, only for the target's letter and
// never for a network volume. It also needs a storage folder on the drive and a checked item. A
// pending run blocks the backup but not the target check, and a lower-case drive name or another
// letter skips both.
TEST_F(MainDialogDevices, TheTargetDriveArrivingStartsTheAutomaticBackupOnlyWhenAllHolds) {
    const struct Case {
        const char* name;
        bool autoBackup;
        settings::backupmode mode;
        const char16_t* driveName;
        char16_t letter;
        WORD flags;
        bool pending;
        bool storage;
        bool checked;
        bool backup;
        bool targetChecked;
    } cases[] = {
        {"realtime mode", false, settings::BACKUP_REALTIME, u"E", u'E', 0, false, true, true, true, true},
        {"automatic backup", true, settings::BACKUP_MANUAL, u"E", u'E', 0, false, true, true, true, true},
        {"a disc in the target drive", true, settings::BACKUP_MANUAL, u"E", u'E', DBTF_MEDIA, false, true, true, true,
         true},
        {"another mode", false, settings::BACKUP_SCHEDULED, u"E", u'E', 0, false, true, true, false, true},
        {"a network volume", true, settings::BACKUP_REALTIME, u"E", u'E', DBTF_NET, false, true, true, false, true},
        {"a lower-case drive name", true, settings::BACKUP_REALTIME, u"e", u'E', 0, false, true, true, false, false},
        {"another drive", true, settings::BACKUP_REALTIME, u"E", u'H', 0, false, true, true, false, false},
        // A user list runs: the run waits, the check does not.
        {"a run queued", true, settings::BACKUP_REALTIME, u"E", u'E', 0, true, true, true, false, true},
        {"no storage on the drive", true, settings::BACKUP_REALTIME, u"E", u'E', 0, false, false, true, false, true},
        {"nothing checked", true, settings::BACKUP_REALTIME, u"E", u'E', 0, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        armed(c.autoBackup, c.mode);
        settings::set<CString>(keys::DriveName, c.driveName, settings::kCurrentUserProfile);
        // The storage folder is removed and remade for each case, so only its own `storage` flag
        // counts.
        fs::remove_all(tree / "mnt/usb/Brimvel.Storage");
        if (c.storage) fs::create_directories(tree / "mnt/usb/Brimvel.Storage");
        settings::tools::SaveBackupList({{photos, c.checked, 0}});
        DeviceServices services;
        services.pending = c.pending;
        // The pending case also reports a user-list run as current.
        services.operationType = c.pending ? OperationUserList : OperationNone;
        NotingPopup popup;
        // The fixture's box list grows across cases, so each case compares against its own count.
        const size_t boxesBefore = boxes.shown().size();
        CMainDialog dialog(nullptr, &services);
        run(dialog, [&] {
            dialogs::installPopupProgress(&popup);
            dialog.m_tabs.SelectTab(3);
            services.calls.clear();
            send(dialog, DBT_DEVICEARRIVAL, c.letter, c.flags);
            EXPECT_EQ(c.backup, ::nonScanOperationPending());
            EXPECT_EQ(c.backup, popup.shown);
            EXPECT_EQ(c.backup ? 0 : 3, dialog.m_currentPage);
            if (c.backup) {
                const PrettyUI::CBackupItemsList& list = dialog.m_tabs.m_BackupTab.m_BackupList;
                // A started backup maps the photos folder to its row in the backup list and sets
                // m_runTrigger to 0.
                ASSERT_EQ(1u, dialog.m_itemRows.count(photos));
                EXPECT_EQ(list.FindItem(photos, true), dialog.m_itemRows.at(photos));
                EXPECT_EQ(0, dialog.m_runTrigger);
            }
            // The target check is recognised by "drop" being the first engine call after the
            // arrival.
            const bool checkedTarget = !services.calls.empty() && services.calls.front() == "drop";
            EXPECT_EQ(c.targetChecked, checkedTarget);
        });
        // No case shows any box.
        EXPECT_EQ(boxesBefore, boxes.shown().size());
    }
}

}  // namespace
