// The settings dialog's general backup page in a test parent: the backup
// mode with its manual variants, reminder and schedule kinds and time, the
// realtime mode against a disc target, the file-type filter and its dialog,
// the two boxes, and the lists of the old Windows family.
#include <gtest/gtest.h>

#include <memory>

#include "application/SettingsPageHost.h"
#include "application/pickers/FileTypesDialog.h"
#include "application/settings/SettingsBackupGeneral.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/process/OsProfile.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsTools.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using apptest::TestSettingsParent;
using dialogs::CSettingsBackupGeneral;
namespace keys = settings::keys;

// The profile that every store and read in these tests names, so the page and the checks look at
// the same values.
const CString kMe = settings::kCurrentUserProfile;

// The realtime layer and the main window as the page sees them.
class RecordingServices : public dialogs::IGeneralPageServices {
public:
    // Each callback only counts its calls; tests compare a counter before and after one choice,
    // and the RealtimeByTheTarget loop zeroes all three by assigning a default-built object.
    void UpdateRealtimeMonitors() override { ++monitorUpdates; }
    void UpdateBackupFilter() override { ++filterUpdates; }
    void AskBackupAll() override { ++backupAllQuestions; }

    int monitorUpdates = 0;
    int filterUpdates = 0;
    int backupAllQuestions = 0;
};

// Exposes the page's protected controls to the tests and replaces the modal file-type dialog with
// a scripted answer.
class GeneralProbe : public CSettingsBackupGeneral {
public:
    // The services pointer is kept by the page, so the object it points at must outlive the page;
    // the fixture declares `services` before `page` for that reason.
    explicit GeneralProbe(dialogs::IGeneralPageServices* services) : CSettingsBackupGeneral(services) {}
    using CSettingsBackupGeneral::m_FileTypes;
    using CSettingsBackupGeneral::m_Filter;
    using CSettingsBackupGeneral::m_Mode;
    using CSettingsBackupGeneral::m_OnlyNew;
    using CSettingsBackupGeneral::m_Second;
    using CSettingsBackupGeneral::m_Time;
    using CSettingsBackupGeneral::m_Verify;

    // The user picks item `index` of `list` and the list closes.
    void choose(CComboBox& list, int index, WORD code = CBN_CLOSEUP) {
        // Selects the item and then sends the parent the WM_COMMAND a real list would send, with
        // the control ID and notification code packed into wParam. An index of -1 clears the
        // selection, which is how a close-up without a choice is simulated.
        list.SetCurSel(index);
        SendMessage(WM_COMMAND, MAKEWPARAM(list.GetDlgCtrlID(), code));
    }
    // Manual variant `second`, then the mode list's item `mode`.
    void chooseMode(int mode, int second = 0) {
        // The second list is set before the mode is chosen because the mode handler reads the
        // manual variant from it. With second 2 and mode 0, the stored mode becomes
        // BACKUP_ON_SHUTDOWN; setting it afterwards would leave plain manual.
        m_Second.SetCurSel(second);
        choose(m_Mode, mode);
    }
    static void press(PrettyUI::CPrettyCheckBox& box) {
        // A button-down and a button-up at the same client point (4,4) inside the box make one
        // full click; the tests expect one press to flip the stored value.
        box.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        box.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    }
    // Tests the control's own WS_VISIBLE bit instead of IsWindowVisible, which would also require
    // every ancestor to be visible.
    static bool shown(const CWnd& control) { return (control.GetStyle() & WS_VISIBLE) != 0; }
    static CString text(const CComboBox& list, int index) {
        CString result;
        list.GetLBText(index, result);
        return result;
    }

    // The file-type dialog's answer: the types it returns, empty: cancelled.
    CString answerTypes;
    DWORD answerCategories = 0;
    CString askedTypes;
    int runs = 0;

protected:
    // Records the types the page put into the dialog, then answers either IDCANCEL with the dialog
    // untouched, or IDOK with `answerTypes` and `answerCategories` written back for the page to
    // copy.
    INT_PTR RunFileTypesDialog(dialogs::CFileTypesDialog& dialog) override {
        ++runs;
        askedTypes = dialog.m_Types;
        // An empty answer stands for Cancel, so the page must keep its old filter and must not
        // call UpdateBackupFilter.
        if (answerTypes.IsEmpty()) return IDCANCEL;
        dialog.m_Types = answerTypes;
        dialog.m_Categories = answerCategories;
        return IDOK;
    }
};

class SettingsBackupGeneralTest : public SettingsFixture {
protected:
    // The dictionary fonts are installed in the constructor, before SetUp, and TearDown removes
    // the font realiser again.
    SettingsBackupGeneralTest() { platform::gui::installDictionaryFonts(); }

    void SetUp() override {
        SettingsFixture::SetUp();
        addUser(u"anna");
        // Every message box goes to the scripted service, which records it instead of blocking the
        // test.
        platform::setMessageBoxService(&boxes);
        settings::set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_DRIVE, kMe);
        settings::set<CString>(keys::DriveName, u"E", kMe);
        settings::set<settings::backupmode>(keys::BackupMode, settings::BACKUP_MANUAL, kMe);
        // The drive table has two entries: E, removable, which is the target used by default, and
        // D, a cdrom that the realtime tests switch to as a disc target.
        tree.write("drives", driveLine("E", "mnt/usb", "removable") + driveLine("D", "mnt/dvd", "cdrom"));
    }
    void TearDown() override {
        // The page is destroyed before its parent window, and only then are the process-wide hooks
        // undone, so no page can still reach them.
        page.reset();
        parent.reset();
        // Undoes the setOsProfile call made by the old Windows family test, so later tests see the
        // normal profile.
        platform::resetOsProfile();
        platform::setMessageBoxService(nullptr);
        CLangDictionary::SetFontRealiser(nullptr);
        SettingsFixture::TearDown();
    }

    std::string driveLine(const char* letter, const char* folder, const char* kind) {
        // Creates the mount folder with a file in it so that the folder exists on disk. The
        // returned line is tab-separated, for example
        // "E\t<tree>/mnt/usb\tremovable\t\t\t100\t50\n".
        tree.write(std::string(folder) + "/.keep");
        return std::string(letter) + "\t" + (tree / folder).string() + "\t" + kind + "\t\t\t100\t50\n";
    }
    static void store(const char16_t* key, int value) { settings::set<int>(key, value, kMe); }
    static int stored(const char16_t* key) { return settings::get<int>(key, kMe); }
    static void storeMode(settings::backupmode mode) { settings::set<settings::backupmode>(keys::BackupMode, mode, kMe); }
    static int mode() { return settings::get<settings::backupmode>(keys::BackupMode, kMe); }
    static int filterMode() { return settings::get<settings::filter_mode>(keys::BackupFilterMode, kMe); }

    // Each call first drops any earlier page, so loops can reopen one that loads the settings as
    // they are stored at that moment. EXPECT_TRUE is used here because ASSERT_* cannot be used in
    // a function that returns a reference.
    GeneralProbe& open() {
        page.reset();
        // The parent is replaced only after the old page is gone, so a page is never left with a
        // destroyed parent.
        parent = std::make_unique<TestSettingsParent>(CSize(540, 300));
        page = std::make_unique<GeneralProbe>(&services);
        EXPECT_TRUE(page->Create(CSettingsBackupGeneral::IDD, parent.get()));
        parent->Hold(*page);
        page->ShowWindow(SW_SHOW);
        return *page;
    }

    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::TestToolkitHost host;
    testsupport::ScriptedMessageBoxService boxes;
    // The page holds a pointer to this member, so it is reset in place and never replaced by a new
    // object.
    RecordingServices services;
    std::unique_ptr<TestSettingsParent> parent;
    std::unique_ptr<GeneralProbe> page;
};

TEST_F(SettingsBackupGeneralTest, TheManualVariantComesFromTheSecondList) {
    GeneralProbe& p = open();
    // These are ASSERTs so that the index reads below never run against lists of the wrong length.
    ASSERT_EQ(p.m_Mode.GetCount(), 4);
    ASSERT_EQ(p.m_Second.GetCount(), 3);
    EXPECT_EQ(GeneralProbe::text(p.m_Second, 2), CLangDictionary::Translate(u"LabelManualBeforeShutdown"));
    p.chooseMode(0, 2);
    EXPECT_EQ(mode(), settings::BACKUP_ON_SHUTDOWN);
    EXPECT_EQ(p.m_Mode.GetCurSel(), 0);
    EXPECT_EQ(p.m_Second.GetCurSel(), 2);
    // Picking in the second list alone changes the stored variant, with no new choice in the mode
    // list.
    p.choose(p.m_Second, 1);
    EXPECT_EQ(mode(), settings::BACKUP_AFTER_START);
    EXPECT_EQ(services.backupAllQuestions, 0);
}

// In the manual mode both lists read "Manual": the second has a label of
// its own just above it.
TEST_F(SettingsBackupGeneralTest, TheSecondListHasALabelAboveIt) {
    GeneralProbe& p = open();
    CRect second;
    p.m_Second.GetWindowRect(&second);
    CString label;
    // Walks all child windows and keeps the last visible one that ends at most 10 pixels above the
    // second list and overlaps it horizontally. For example, with the list's top at 120, a static
    // ending at 114 qualifies (gap 6) but one ending at 105 does not (gap 15).
    for (CWnd* child = p.GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        CRect place;
        child->GetWindowRect(&place);
        CString text;
        child->GetWindowText(text);
        if (child->IsWindowVisible() && place.bottom <= second.top && second.top - place.bottom < 10 &&
            place.left < second.right && second.left < place.right)
            label = text;
    }
    EXPECT_EQ(label, CLangDictionary::Translate(u"LabelBackupWhen"));
}

// On the removable drive E, realtime is accepted and one backup-all question is asked. On the
// cdrom D it is refused with a message, and the mode falls back to the manual variant selected in
// the second list: 0 gives MANUAL, 2 gives ON_SHUTDOWN.
TEST_F(SettingsBackupGeneralTest, RealtimeByTheTarget) {
    const struct {
        const char16_t* drive;
        int second;  // the manual variant shown when realtime is chosen
        int mode;
        size_t messages;
        int questions;
        bool secondShown;
    } cases[] = {{u"E", 0, settings::BACKUP_REALTIME, 0, 1, false},
                 {u"D", 0, settings::BACKUP_MANUAL, 1, 0, true},
                 {u"D", 2, settings::BACKUP_ON_SHUTDOWN, 1, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.drive).toUtf8() + " " + std::to_string(c.second));
        settings::set<CString>(keys::DriveName, c.drive, kMe);
        storeMode(settings::BACKUP_MANUAL);
        // Assigning in place keeps the pointer the next page receives valid while zeroing the
        // counters.
        services = {};
        // The scripted service keeps boxes from earlier cases, so only the growth during this case
        // is counted.
        const size_t before = boxes.shown().size();
        GeneralProbe& p = open();
        // Item 3 of the mode list is realtime; on refusal the selection returns to item 0.
        p.chooseMode(3, c.second);
        EXPECT_EQ(mode(), c.mode);
        ASSERT_EQ(boxes.shown().size() - before, c.messages);
        if (c.messages) {
            EXPECT_EQ(boxes.shown().back().key, u"MsgNotSupportRealtimeByCurrentDrive");
            EXPECT_EQ(boxes.shown().back().style, 0x101u);
        }
        EXPECT_EQ(services.backupAllQuestions, c.questions);
        // The monitors are updated once whether realtime was accepted or refused.
        EXPECT_EQ(services.monitorUpdates, 1) << "the realtime monitors follow every change of mode";
        EXPECT_EQ(GeneralProbe::shown(p.m_Second), c.secondShown);
        EXPECT_FALSE(GeneralProbe::shown(p.m_Time));
        EXPECT_EQ(p.m_Mode.GetCurSel(), c.mode == settings::BACKUP_REALTIME ? 3 : 0);
    }
}

// Reminder and schedule each keep their own kind: the second list has 5 reminder items and 10
// schedule items, and switching modes reselects the stored index of the new mode without touching
// the other mode's index.
TEST_F(SettingsBackupGeneralTest, EachModeRestoresItsOwnKindInTheSecondList) {
    storeMode(settings::BACKUP_REMINDER);
    store(keys::ReminderType, 3);
    store(keys::ScheduleType, 6);
    GeneralProbe& p = open();
    EXPECT_EQ(p.m_Second.GetCount(), 5);
    EXPECT_EQ(p.m_Second.GetCurSel(), 3);
    // chooseMode sets the second list to 0 first, yet selection 6 appears, so the mode switch
    // refills the list from the stored ScheduleType.
    p.chooseMode(2);
    EXPECT_EQ(p.m_Second.GetCount(), 10);
    EXPECT_EQ(p.m_Second.GetCurSel(), 6);
    EXPECT_TRUE(GeneralProbe::shown(p.m_Time));
    p.choose(p.m_Second, 8);
    EXPECT_EQ(stored(keys::ScheduleType), 8);
    p.chooseMode(1);
    EXPECT_EQ(p.m_Second.GetCurSel(), 3);
    EXPECT_EQ(stored(keys::ReminderType), 3);
    EXPECT_FALSE(GeneralProbe::shown(p.m_Time));
    p.choose(p.m_Second, 4);
    EXPECT_EQ(stored(keys::ReminderType), 4);
    EXPECT_EQ(stored(keys::ScheduleType), 8);
}

// The page opens in reminder mode with index 2 selected in the second list; choosing mode 0
// directly must not take that index as the manual variant.
TEST_F(SettingsBackupGeneralTest, ManualChosenFromAReminderIsPlainManual) {
    // The reminder kind at index 2 is no manual variant: it does not make
    // the mode "before shut-down".
    storeMode(settings::BACKUP_REMINDER);
    store(keys::ReminderType, 2);
    GeneralProbe& p = open();
    p.choose(p.m_Mode, 0);
    EXPECT_EQ(mode(), settings::BACKUP_MANUAL);
    EXPECT_EQ(p.m_Second.GetCurSel(), 0);
    EXPECT_EQ(stored(keys::ReminderType), 2);
}

// Item i of the time list is i × 30 minutes after midnight: 0 is 00:00, 1 is 00:30, 47 is 23:30,
// and the 19 chosen at the end is 09:30.
TEST_F(SettingsBackupGeneralTest, TheScheduleTimeIsTheIndexOfItsHalfHour) {
    const struct {
        int stored;
        const char16_t* shown;
    } cases[] = {{0, u"00:00"}, {1, u"00:30"}, {47, u"23:30"}};
    storeMode(settings::BACKUP_SCHEDULED);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        store(keys::ScheduleTime, c.stored);
        GeneralProbe& p = open();
        ASSERT_EQ(p.m_Time.GetCount(), 48);
        EXPECT_EQ(GeneralProbe::text(p.m_Time, p.m_Time.GetCurSel()), c.shown);
    }
    // After the loop, `page` still holds the last opened page.
    page->choose(page->m_Time, 19);
    EXPECT_EQ(stored(keys::ScheduleTime), 19);
}

// Scheduled at 05:30, another mode, then scheduled again: the time comes
// back with the mode, also when the page was filled for the other mode in
// between (as at a start or after the wizard), and stays stored.
TEST_F(SettingsBackupGeneralTest, TheScheduleComesBackWithItsTime) {
    const struct {
        const char* name;
        bool filledAgain;
    } cases[] = {{"in one go", false}, {"filled again in between", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeMode(settings::BACKUP_MANUAL);
        store(keys::ScheduleTime, 0);
        GeneralProbe& p = open();
        p.chooseMode(2);
        // Index 11 is 11 × 30 = 330 minutes, which shows as 05:30.
        p.choose(p.m_Time, 11);
        p.chooseMode(1);
        // LoadSettings refills the page while it is in reminder mode, as a fresh start would.
        if (c.filledAgain) p.LoadSettings();
        p.chooseMode(2);
        EXPECT_EQ(GeneralProbe::text(p.m_Time, p.m_Time.GetCurSel()), u"05:30");
        EXPECT_EQ(stored(keys::ScheduleTime), 11);
    }
}

TEST_F(SettingsBackupGeneralTest, TheFilterModeEnablesTheFileTypesButton) {
    GeneralProbe& p = open();
    // The order 1, 0, 2 drives the button from enabled to disabled and back, so both directions
    // are checked. Each pick uses CBN_SELENDOK and must trigger exactly one filter update.
    for (const int mode : {1, 0, 2}) {
        SCOPED_TRACE(mode);
        const int updates = services.filterUpdates;
        p.choose(p.m_Filter, mode, CBN_SELENDOK);
        EXPECT_EQ(filterMode(), mode);
        EXPECT_EQ(services.filterUpdates, updates + 1);
        EXPECT_EQ(p.m_FileTypes.IsWindowEnabled() != FALSE, mode != 0);
    }
}

TEST_F(SettingsBackupGeneralTest, OnlyAnAcceptedFileTypeDialogChangesTheFilter) {
    settings::set<settings::filter_mode>(keys::BackupFilterMode, settings::FILTER_ONLY_LISTED, kMe);
    settings::tools::SetFileFilter({u"doc;txt", 3}, kMe);
    GeneralProbe& p = open();
    // The first click gets the scripted Cancel: the dialog must have been given the stored
    // "doc;txt", and nothing is stored or updated.
    p.SendMessage(WM_COMMAND, MAKEWPARAM(CSettingsBackupGeneral::IDC_FILE_TYPES, BN_CLICKED));
    EXPECT_EQ(p.askedTypes, u"doc;txt");
    EXPECT_EQ(settings::tools::GetFileFilter(kMe).types, u"doc;txt");
    EXPECT_EQ(services.filterUpdates, 0);

    // The second click accepts "pdf" with categories 4; both are stored and one filter update
    // follows.
    p.answerTypes = u"pdf";
    p.answerCategories = 4;
    p.SendMessage(WM_COMMAND, MAKEWPARAM(CSettingsBackupGeneral::IDC_FILE_TYPES, BN_CLICKED));
    const settings::tools::FileFilter filter = settings::tools::GetFileFilter(kMe);
    EXPECT_EQ(filter.types, u"pdf");
    EXPECT_EQ(filter.categories, 4u);
    EXPECT_EQ(services.filterUpdates, 1);
    EXPECT_EQ(p.runs, 2);
}

// The stored values are false and true; one press on each box flips its stored value at once, with
// no OK step.
TEST_F(SettingsBackupGeneralTest, TheBoxesStoreAtOnce) {
    settings::set<bool>(keys::ProcessOnlyNewFiles, false, kMe);
    settings::set<bool>(keys::VerifyAlways, true, kMe);
    GeneralProbe& p = open();
    EXPECT_FALSE(p.m_OnlyNew.checked);
    EXPECT_TRUE(p.m_Verify.checked);
    GeneralProbe::press(p.m_OnlyNew);
    GeneralProbe::press(p.m_Verify);
    EXPECT_TRUE(settings::get<bool>(keys::ProcessOnlyNewFiles, kMe));
    EXPECT_FALSE(settings::get<bool>(keys::VerifyAlways, kMe));
}

// A realtime mode stored with the cdrom D as target loads as manual, writes manual back, and shows
// no message box. The second list then has the 3 manual variants.
TEST_F(SettingsBackupGeneralTest, AStoredRealtimeModeWithADiscTargetLoadsAsManual) {
    settings::set<CString>(keys::DriveName, u"D", kMe);
    storeMode(settings::BACKUP_REALTIME);
    GeneralProbe& p = open();
    EXPECT_EQ(mode(), settings::BACKUP_MANUAL);
    EXPECT_EQ(p.m_Mode.GetCurSel(), 0);
    EXPECT_EQ(p.m_Second.GetCount(), 3);
    EXPECT_TRUE(boxes.shown().empty());
}

// Version 4.10 outside the NT family gives a mode list of 3 items with no realtime item, so a
// stored realtime mode has no item to select and the selection reads CB_ERR.
TEST_F(SettingsBackupGeneralTest, TheOldWindowsFamilyOffersNoRealtime) {
    platform::OsProfile old;
    old.major = 4;
    old.minor = 10;
    old.ntFamily = false;
    platform::setOsProfile(old);
    storeMode(settings::BACKUP_REALTIME);
    GeneralProbe& p = open();
    EXPECT_EQ(p.m_Mode.GetCount(), 3);
    EXPECT_EQ(p.m_Mode.GetCurSel(), CB_ERR);
    // Closed without a choice, the list keeps the stored mode.
    p.choose(p.m_Mode, -1);
    EXPECT_EQ(mode(), settings::BACKUP_REALTIME);
    EXPECT_EQ(services.monitorUpdates, 0);
}

}  // namespace
