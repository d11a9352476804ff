// The wizard's options page inside the wizard: the cipher list and the
// record both ways, the password checks at the end, the reminder and
// schedule lists by mode, the file-type button and dialog by filter mode,
// the realtime filter reloads; and one whole wizard run over the three real
// pages that ends in the saved profile.
#include <gtest/gtest.h>

#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "application/BlankWizardPage.h"
#include "application/MailMonitorDoubles.h"
#include "application/ModalRun.h"
#include "application/WizardRun.h"
#include "application/pickers/FileTypesDialog.h"
#include "application/program/RealtimeAppLayer.h"
#include "application/wizard/WizardBase.h"
#include "application/wizard/WizardPageOptions.h"
#include "application/wizard/WizardPageSource.h"
#include "application/wizard/WizardPageTarget.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/shell/IconProvider.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "settings/SettingsFixture.h"
#include "shared/SpecialFolders.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestIconProvider.h"
#include "support/TestMailFolderSource.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using apptest::press;
using Wizard::CWizardBase;
using Wizard::CWizardPageOptions;
using Wizard::WizardData;
namespace keys = settings::keys;

// The probe exposes the page's controls and record. choose sets a list's selection and sends
// CBN_SELENDOK, and click sends BN_CLICKED, so the page's own handlers run as if the user had
// acted.
class OptionsProbe : public CWizardPageOptions {
public:
    using CWizardPageOptions::m_Choice;
    using CWizardPageOptions::m_Cipher;
    using CWizardPageOptions::m_Compress;
    using CWizardPageOptions::m_Confirmation;
    using CWizardPageOptions::m_FileTypes;
    using CWizardPageOptions::m_Filter;
    using CWizardPageOptions::m_Mode;
    using CWizardPageOptions::m_Password;
    using CWizardPageOptions::m_Time;

    WizardData& data() { return *m_Data; }
    // The list's selection ended on item `index`.
    void choose(CComboBox& list, int index) {
        list.SetCurSel(index);
        SendMessage(WM_COMMAND, MAKEWPARAM(list.GetDlgCtrlID(), CBN_SELENDOK), reinterpret_cast<LPARAM>(list.m_hWnd));
    }
    void click(UINT id) { SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED)); }
    static CString textOf(const PrettyUI::CPrettyEdit& edit) {
        CString text;
        edit.m_Edit.GetWindowText(text);
        return text;
    }
    // Reads every entry of a list in display order, for comparing whole lists.
    static std::vector<CString> items(const CComboBox& list) {
        std::vector<CString> texts(static_cast<size_t>(list.GetCount()));
        for (int i = 0; i < list.GetCount(); ++i) list.GetLBText(i, texts[static_cast<size_t>(i)]);
        return texts;
    }
};

// The realtime layer as the page reaches it, counting the filter reloads;
// its Outlook monitor notes its calls in `outlookCalls`, which outlives it.
class RecordingRealtimeLayer final : public application::RealtimeAppLayer {
public:
    // The layer gets empty strings and a test Outlook monitor that records its calls into the
    // caller's vector.
    explicit RecordingRealtimeLayer(std::vector<std::string>& outlookCalls)
        : RealtimeAppLayer(u"", u"", std::make_unique<apptest::TestOutlookItemChangeMonitor>(outlookCalls)) {}
    // Counts the reloads instead of performing them.
    void UpdateBackupFilter() override { ++filterReloads; }

    int filterReloads = 0;

protected:
    HWND mainWindowHandle() const override { return nullptr; }
};

// The prompt a file-type dialog was made with.
struct PromptReader : dialogs::CFileTypesDialog {
    // A member pointer formed through this derived struct reads the protected prompt of any
    // CFileTypesDialog, including one made by the page itself.
    static CString read(const dialogs::CFileTypesDialog& dialog) { return dialog.*(&PromptReader::m_strPrompt); }
};

CString translated(const char16_t* key) {
    return CLangDictionary::Translate(key);
}

class WizardPageOptionsTest : public SettingsFixture {
protected:
    WizardPageOptionsTest() { platform::gui::installDictionaryFonts(); }

    // Steps 0 and 1 are blank pages, so two Next presses reach the options page with no source or
    // target input. Step 2 builds an OptionsProbe and records it in `page`.
    void SetUp() override {
        SettingsFixture::SetUp();
        addUser(u"anna");
        Wizard::SetPageMaker(0, [] { return std::make_unique<apptest::BlankWizardPage>(); });
        Wizard::SetPageMaker(1, [] { return std::make_unique<apptest::BlankWizardPage>(); });
        Wizard::SetPageMaker(2, [this] {
            auto made = std::make_unique<OptionsProbe>();
            // `page` points into the wizard's own page object and is usable only while that wizard
            // runs.
            page = made.get();
            return made;
        });
        platform::setMessageBoxService(&boxes);
    }
    void TearDown() override {
        platform::setMessageBoxService(nullptr);
        // Every step's maker is cleared, so no maker capturing this fixture outlives it.
        for (int step = 0; step < CWizardBase::kStepCount; ++step) Wizard::SetPageMaker(step, {});
        CLangDictionary::SetFontRealiser(nullptr);
        SettingsFixture::TearDown();
    }

    // Runs the wizard over `data`, goes to the options page and runs
    // `inside` there; then the wizard is cancelled. The record as the page
    // left it.
    WizardData onOptionsPage(const WizardData& data, const std::function<void(OptionsProbe&)>& inside) {
        CWizardBase wizard;
        apptest::runWizard(wizard, data, [&] {
            press(wizard, CWizardBase::IDC_NEXT);
            press(wizard, CWizardBase::IDC_NEXT);
            // Confirms that the two Next presses landed on the options page before `inside`
            // touches it.
            EXPECT_EQ(wizard.GetCurPage(), 2);
            inside(*page);
            wizard.EndDialog(IDCANCEL);
        });
        return wizard.GetData();
    }
    static WizardData defaults() {
        WizardData data;
        data.SetDefaults();
        return data;
    }

    OptionsProbe* page = nullptr;
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScopedEnv script{"BRIMVEL_MSGBOX_SCRIPT", nullptr};
    testsupport::TestToolkitHost host;
    testsupport::ScriptedMessageBoxService boxes;
};

// The list shows none, 3DES, AES256 and FastAES, which map to the names DES, AES and FastAES. When
// the record is unencrypted, loading selects index 0 whatever its name; an unknown name such as
// "Blowfish" or lowercase "aes" selects 3. Choosing 0 turns encryption off but keeps the last
// name, FastAES. The password fields are enabled only while a cipher is chosen.
TEST_F(WizardPageOptionsTest, TheCipherListAndTheRecordMapBothWays) {
    const struct Shown {
        bool encrypted;
        const char16_t* name;
        int index;
    } shown[] = {{false, u"AES", 0},    {true, u"DES", 1},      {true, u"AES", 2},
                 {true, u"FastAES", 3}, {true, u"Blowfish", 3}, {true, u"aes", 3}};
    const struct Chosen {
        int index;
        bool encrypted;
        const char16_t* name;
    } chosen[] = {{1, true, u"DES"}, {2, true, u"AES"}, {3, true, u"FastAES"}, {0, false, u"FastAES"}};
    const WizardData data = onOptionsPage(defaults(), [&](OptionsProbe& p) {
        EXPECT_EQ(OptionsProbe::items(p.m_Cipher),
                  (std::vector<CString>{translated(u"MsgNone"), u"3DES", u"AES256", u"FastAES"}));
        for (const Shown& c : shown) {
            SCOPED_TRACE(CString(c.name).toUtf8() + (c.encrypted ? " on" : " off"));
            p.data().useEncryption = c.encrypted;
            p.data().encryptionType = c.name;
            // LoadData reads the record into the controls again for each row.
            p.LoadData();
            EXPECT_EQ(p.m_Cipher.GetCurSel(), c.index);
        }
        for (const Chosen& c : chosen) {
            SCOPED_TRACE(c.index);
            p.choose(p.m_Cipher, c.index);
            EXPECT_EQ(p.data().useEncryption, c.encrypted);
            EXPECT_EQ(p.data().encryptionType, c.name);
            EXPECT_EQ(p.m_Password.IsWindowEnabled(), c.encrypted);
            EXPECT_EQ(p.m_Confirmation.IsWindowEnabled(), c.encrypted);
        }
    });
    // The last choice was index 0, so the record the cancelled wizard returns is unencrypted.
    EXPECT_FALSE(data.useEncryption);
}

// What the end of the wizard makes of the two password fields.
TEST_F(WizardPageOptionsTest, ThePasswordIsCheckedWhenTheWizardEnds) {
    const struct Case {
        const char* name;
        bool encrypted;
        const char16_t* password;
        const char16_t* confirmation;
        const char16_t* refusal;
    } cases[] = {
        {"encrypted, both empty", true, u"", u"", u"MsgWizardNoPasswordAlert"},
        {"encrypted, only the confirmation", true, u"", u"secret", u"PasswordInvalidConfirmation"},
        {"encrypted, different", true, u"secret", u"Secret", u"PasswordInvalidConfirmation"},
        {"not encrypted, different", false, u"secret", u"other", u"PasswordInvalidConfirmation"},
        {"not encrypted, equal", false, u"secret", u"secret", nullptr},
        {"not encrypted, both empty", false, u"", u"", nullptr},
        {"encrypted, equal", true, u"s3cret", u"s3cret", nullptr},
    };
    onOptionsPage(defaults(), [&](OptionsProbe& p) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Index 2 is AES and index 0 is no cipher.
            p.choose(p.m_Cipher, c.encrypted ? 2 : 0);
            p.data().password = u"before";
            // Counting the boxes already shown lets the check below see only the box this
            // StoreData raises.
            const size_t shownBefore = boxes.shown().size();
            p.m_Password.m_Edit.SetWindowText(c.password);
            p.m_Confirmation.m_Edit.SetWindowText(c.confirmation);
            // StoreData returns true only when it accepts the fields. A mismatched confirmation is
            // refused even without a cipher, and a cipher with both fields empty is refused too.
            EXPECT_EQ(p.StoreData(), c.refusal == nullptr);
            // Without a cipher, empty fields leave the stored password as it
            // was: it still opens what earlier encrypted runs wrote.
            const bool kept = c.refusal || (!c.encrypted && CString(c.password).IsEmpty());
            EXPECT_EQ(p.data().password, kept ? CString(u"before") : CString(c.password));
            // The typed text stays in the field whether it was refused or accepted.
            EXPECT_EQ(OptionsProbe::textOf(p.m_Password), c.password);
            const std::vector<platform::MessageBoxRequest> shown = boxes.shown();
            ASSERT_EQ(shown.size(), shownBefore + (c.refusal ? 1 : 0));
            if (!c.refusal) continue;
            EXPECT_EQ(shown.back().text, translated(c.refusal));
            EXPECT_EQ(shown.back().style, MSG_BUTTONS_OK | MSG_ICON_ERROR);
        }
    });
}

// Without a cipher both password fields and their labels are disabled and
// the fields empty, whatever the record holds, which keeps its password;
// choosing a cipher starts from empty fields. The two fields stand in one
// column.
TEST_F(WizardPageOptionsTest, WithoutACipherThePasswordFieldsAreDisabledAndEmpty) {
    WizardData data = defaults();
    data.useEncryption = false;
    data.password = u"secret";
    const WizardData stored = onOptionsPage(data, [&](OptionsProbe& p) {
        const auto expectFields = [&](bool enabled, const CString& text) {
            const std::pair<UINT, PrettyUI::CPrettyEdit*> fields[] = {
                {CWizardPageOptions::IDC_PASSWORD_LABEL, &p.m_Password},
                {CWizardPageOptions::IDC_CONFIRMATION_LABEL, &p.m_Confirmation}};
            for (const auto& [label, field] : fields) {
                EXPECT_EQ(field->IsWindowEnabled() != FALSE, enabled) << label;
                EXPECT_EQ(p.GetDlgItem(label)->IsWindowEnabled() != FALSE, enabled) << label;
                EXPECT_EQ(OptionsProbe::textOf(*field), text) << label;
            }
        };
        expectFields(false, u"");
        // Going from no cipher to a cipher shows empty fields, not the stored password.
        p.choose(p.m_Cipher, 2);
        expectFields(true, u"");
        p.m_Password.m_Edit.SetWindowText(u"typed");
        p.m_Confirmation.m_Edit.SetWindowText(u"typed");
        // Switching from one cipher to another keeps what was typed.
        p.choose(p.m_Cipher, 1);
        expectFields(true, u"typed");
        p.choose(p.m_Cipher, 0);
        expectFields(false, u"");
        p.choose(p.m_Cipher, 3);
        expectFields(true, u"");
        p.choose(p.m_Cipher, 0);
        // With no cipher and empty fields, storing succeeds and the record keeps "secret".
        EXPECT_TRUE(p.StoreData());
        EXPECT_EQ(p.data().password, u"secret");

        // Loading the record with encryption on fills both fields with its stored password.
        p.data().useEncryption = true;
        p.LoadData();
        expectFields(true, u"secret");

        CRect password, confirmation;
        p.m_Password.GetWindowRect(&password);
        p.m_Confirmation.GetWindowRect(&confirmation);
        EXPECT_EQ(password.left, confirmation.left);
        EXPECT_EQ(password.right, confirmation.right);
    });
    EXPECT_EQ(stored.password, u"secret");
}

// The mode list's indexes match the backupmode values, so choose can pass a mode as the index. In
// scheduled mode the choice list has 10 entries (7 selected from scheduleType) and the time list
// has 48 half-hour slots, where index 47 is 23:30. In reminder mode the choice list has five
// entries and selects reminderType 3. Choosing an entry changes only reminderType, so scheduleType
// stays 7.
TEST_F(WizardPageOptionsTest, TheModeDecidesWhichListsShowAndWhatTheyHold) {
    WizardData data = defaults();
    data.backupMode = settings::BACKUP_SCHEDULED;
    data.reminderType = 3;
    data.scheduleType = 7;
    data.scheduleTime = 47;
    const WizardData stored = onOptionsPage(data, [&](OptionsProbe& p) {
        EXPECT_EQ(OptionsProbe::items(p.m_Mode),
                  (std::vector<CString>{translated(u"LabelManual"), translated(u"LabelReminder"),
                                        translated(u"LabelScheduled"), translated(u"LabelRealtime")}));
        EXPECT_EQ(p.m_Mode.GetCurSel(), 2);
        EXPECT_EQ(p.m_Choice.GetCount(), 10);
        EXPECT_EQ(p.m_Choice.GetCurSel(), 7);
        ASSERT_EQ(p.m_Time.GetCount(), 48);
        EXPECT_EQ(OptionsProbe::items(p.m_Time)[0], u"00:00");
        EXPECT_EQ(OptionsProbe::items(p.m_Time)[47], u"23:30");
        EXPECT_EQ(p.m_Time.GetCurSel(), 47);

        p.choose(p.m_Mode, settings::BACKUP_REMINDER);
        EXPECT_EQ(OptionsProbe::items(p.m_Choice),
                  (std::vector<CString>{translated(u"ReminderTypeA"), translated(u"ReminderTypeB"),
                                        translated(u"ReminderTypeC"), translated(u"ReminderTypeD"),
                                        translated(u"ReminderTypeE")}));
        EXPECT_EQ(p.m_Choice.GetCurSel(), 3);
        EXPECT_EQ(p.data().scheduleType, 7);
        p.choose(p.m_Choice, 1);
        EXPECT_EQ(p.data().reminderType, 1);
        EXPECT_EQ(p.data().scheduleType, 7);

        // Only reminder mode shows the choice list, and only scheduled mode shows both lists. Each
        // list is enabled exactly when it is visible.
        const struct {
            settings::backupmode mode;
            bool choice, time;
        } shown[] = {{settings::BACKUP_MANUAL, false, false},
                     {settings::BACKUP_REMINDER, true, false},
                     {settings::BACKUP_SCHEDULED, true, true},
                     {settings::BACKUP_REALTIME, false, false}};
        for (const auto& s : shown) {
            SCOPED_TRACE(static_cast<int>(s.mode));
            p.choose(p.m_Mode, s.mode);
            EXPECT_EQ(p.data().backupMode, s.mode);
            EXPECT_EQ(p.m_Choice.IsWindowVisible(), s.choice);
            EXPECT_EQ(p.m_Choice.IsWindowEnabled(), s.choice);
            EXPECT_EQ(p.m_Time.IsWindowVisible(), s.time);
            EXPECT_EQ(p.m_Time.IsWindowEnabled(), s.time);
        }
        // Going back to scheduled reselects scheduleType 7, so the reminder choice made above does
        // not carry over.
        p.choose(p.m_Mode, settings::BACKUP_SCHEDULED);
        EXPECT_EQ(p.m_Choice.GetCurSel(), 7);
        p.choose(p.m_Choice, 9);
        p.choose(p.m_Time, 0);
    });
    // The cancelled wizard still returns the record as the page left it: scheduled mode, reminder
    // 1, schedule 9 and time slot 0.
    EXPECT_EQ(stored.backupMode, settings::BACKUP_SCHEDULED);
    EXPECT_EQ(stored.reminderType, 1);
    EXPECT_EQ(stored.scheduleType, 9);
    EXPECT_EQ(stored.scheduleTime, 0);
}

// A disc cannot take each change as it comes: realtime to a CD/DVD drive is
// refused with the message where it is chosen, and at the wizard's end when
// the mode came with the record; a stick takes it.
TEST_F(WizardPageOptionsTest, RealtimeToADiscIsRefusedWhereItIsChosenAndAtTheEnd) {
    // The test writes a drive table in which E is a removable drive and F a CD-ROM drive, each
    // over its own folder, and BRIMVEL_DRIVES points at it. Each case uses one of the two drives
    // as the record's target.
    for (const char* folder : {"usb", "dvd"}) tree.write(std::string(folder) + "/.keep");
    tree.write("drives", "E\t" + (tree / "usb").string() + "\tremovable\tSTICK\t1\t100\t50\n" + "F\t" +
                             (tree / "dvd").string() + "\tcdrom\tDISC\t2\t100\t50\n");
    const testsupport::ScopedEnv drives("BRIMVEL_DRIVES", (tree / "drives").string());
    const struct {
        const char16_t* drive;
        bool refused;
    } cases[] = {{u"E", false}, {u"F", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.drive).toUtf8());
        WizardData data = defaults();
        data.driveName = c.drive;
        onOptionsPage(data, [&](OptionsProbe& p) {
            const auto expectRefusal = [&](size_t shownBefore) {
                const std::vector<platform::MessageBoxRequest> shown = boxes.shown();
                ASSERT_EQ(shown.size(), shownBefore + (c.refused ? 1 : 0));
                if (!c.refused) return;
                EXPECT_EQ(shown.back().text, translated(u"MsgNotSupportRealtimeByCurrentDrive"));
                EXPECT_EQ(shown.back().style, MSG_BUTTONS_OK | MSG_ICON_ERROR);
            };
            // Starting from scheduled gives a refused realtime choice a mode to stay at, for both
            // the record and the list selection.
            p.choose(p.m_Mode, settings::BACKUP_SCHEDULED);
            size_t shownBefore = boxes.shown().size();
            p.choose(p.m_Mode, settings::BACKUP_REALTIME);
            const settings::backupmode kept = c.refused ? settings::BACKUP_SCHEDULED : settings::BACKUP_REALTIME;
            EXPECT_EQ(p.data().backupMode, kept);
            EXPECT_EQ(p.m_Mode.GetCurSel(), kept);
            expectRefusal(shownBefore);

            // Setting realtime directly in the record stands for a mode that came with the record,
            // bypassing the list's check. Matching passwords are typed so that only the drive
            // decides what StoreData returns.
            p.data().backupMode = settings::BACKUP_REALTIME;
            p.m_Password.m_Edit.SetWindowText(u"s3cret");
            p.m_Confirmation.m_Edit.SetWindowText(u"s3cret");
            shownBefore = boxes.shown().size();
            EXPECT_EQ(p.StoreData(), !c.refused);
            expectRefusal(shownBefore);
        });
    }
}

// Every filter selection stores its mode and reloads the realtime filter once, even when the same
// mode is chosen again. The file-types button is enabled only for modes 1 and 2.
TEST_F(WizardPageOptionsTest, FilterModeAndCompressBoxStoreAtOnceOnlyTheFilterReloadsTheRealtimeFilter) {
    apptest::TestOEChangeMonitor mailStore;
    std::vector<std::string> outlookCalls;
    RecordingRealtimeLayer layer(outlookCalls);
    const WizardData stored = onOptionsPage(defaults(), [&](OptionsProbe& p) {
        EXPECT_FALSE(p.m_FileTypes.IsWindowEnabled());
        const struct {
            int mode;
            bool enabled;
        } cases[] = {{1, true}, {2, true}, {0, false}, {2, true}};
        int reloads = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.mode);
            p.choose(p.m_Filter, c.mode);
            EXPECT_EQ(p.data().filterMode, c.mode);
            EXPECT_EQ(p.m_FileTypes.IsWindowEnabled(), c.enabled);
            EXPECT_EQ(layer.filterReloads, ++reloads);
        }
        // The compress box stores at once and leaves the filter alone.
        ASSERT_TRUE(p.m_Compress.checked);
        // A press and release inside the box, as the user would click it.
        p.m_Compress.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        p.m_Compress.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
        EXPECT_FALSE(p.data().useCompression);
        EXPECT_EQ(layer.filterReloads, reloads);
    });
    // The last case chose mode 2, which the cancelled wizard returns as FILTER_ALL_BUT_LISTED.
    EXPECT_EQ(stored.filterMode, settings::FILTER_ALL_BUT_LISTED);
    EXPECT_FALSE(stored.useCompression);
}

// The dialog edits the pair of the record's mode, prompting for that mode;
// OK stores it back and reloads the realtime filter, Cancel changes nothing.
TEST_F(WizardPageOptionsTest, TheFileTypeDialogEditsThePairOfTheRecordsMode) {
    using Dialog = dialogs::CFileTypesDialog;
    apptest::TestOEChangeMonitor mailStore;
    std::vector<std::string> outlookCalls;
    RecordingRealtimeLayer layer(outlookCalls);
    const struct Case {
        const char* name;
        settings::filter_mode mode;
        int button;
        const char16_t* prompt;
    } cases[] = {
        {"only listed, OK", settings::FILTER_ONLY_LISTED, IDOK, u"PromptEnterExtensions"},
        {"all but listed, OK", settings::FILTER_ALL_BUT_LISTED, IDOK, u"PromptEnterExtensionsExclude"},
        {"only listed, Cancel", settings::FILTER_ONLY_LISTED, IDCANCEL, u"PromptEnterExtensions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WizardData data = defaults();
        data.filterMode = c.mode;
        // Both pairs are filled, with leading commas, to check that the dialog opens with the
        // mode's own pair exactly as stored.
        data.fileTypes = u",iso";
        data.fileCategories = 0x10;
        data.deniedFileTypes = u",tmp";
        data.disabledFileCategories = 0;
        const WizardData before = data;
        const int reloadsBefore = layer.filterReloads;
        CString typesShown, promptShown;
        const WizardData stored = onOptionsPage(data, [&](OptionsProbe& p) {
            // Clicking the button blocks inside the file-type dialog's modal loop, so a 10 ms
            // timer polls for that dialog. On the first hit it stops and deletes itself, reads the
            // shown text and prompt, types new extensions and ends the dialog with the case's
            // button.
            auto* timer = new QTimer;
            QObject::connect(timer, &QTimer::timeout, [&, timer] {
                const HWND dialog = apptest::shownDialogWith(Dialog::IDC_EXTENSIONS);
                if (!dialog) return;
                timer->stop();
                timer->deleteLater();
                auto* edit = dynamic_cast<PrettyUI::CPrettyEdit*>(
                    CWnd::FromHandlePermanent(::GetDlgItem(dialog, Dialog::IDC_EXTENSIONS)));
                typesShown = OptionsProbe::textOf(*edit);
                promptShown = PromptReader::read(*dynamic_cast<Dialog*>(CWnd::FromHandlePermanent(dialog)));
                edit->m_Edit.SetWindowText(u"*.iso, .img");
                ::SendMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(c.button), 0);
            });
            timer->start(10);
            p.click(CWizardPageOptions::IDC_FILE_TYPES);
        });
        EXPECT_EQ(typesShown, before.GetFileFilter().types);
        EXPECT_NE(promptShown.Find(translated(c.prompt)), -1) << promptShown.toUtf8();
        WizardData expected = before;
        // On OK the typed "*.iso, .img" must be stored as "iso,img" in the mode's pair, with its
        // categories unchanged. On Cancel the record stays as it was.
        if (c.button == IDOK) expected.SetFileFilter({u"iso,img", before.GetFileFilter().categories});
        EXPECT_EQ(stored.fileTypes, expected.fileTypes);
        EXPECT_EQ(stored.fileCategories, expected.fileCategories);
        EXPECT_EQ(stored.deniedFileTypes, expected.deniedFileTypes);
        EXPECT_EQ(stored.disabledFileCategories, expected.disabledFileCategories);
        EXPECT_EQ(stored, expected);
        // Only OK reloads the realtime filter, and only once.
        EXPECT_EQ(layer.filterReloads, reloadsBefore + (c.button == IDOK ? 1 : 0));
    }
}

// From Run to Save over the three real pages: My Documents ticked, a share
// as the target, a cipher with its password and a weekly schedule.
TEST_F(WizardPageOptionsTest, AWholeWizardRunSavesTheJobIntoTheProfile) {
    tree.write("home/Docs/letter.txt");
    testsupport::TestIconProvider icons;
    platform::setIconProvider(&icons);
    testsupport::TestMailFolderSource mail;
    PrettyUI::Controls::setMailFolderSource(&mail);
    Wizard::RegisterSourcePage();
    Wizard::RegisterTargetPage();
    Wizard::RegisterOptionsPage();
    CWizardBase wizard;
    // Finds the page window that holds a given control. On a miss it records a failure and returns
    // the wizard itself, so the caller gets a window instead of a null reference.
    const auto pageWith = [&](UINT id) -> CWnd& {
        for (HWND child = ::GetWindow(wizard.GetSafeHwnd(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            if (::GetDlgItem(child, id)) return *CWnd::FromHandlePermanent(child);
        ADD_FAILURE() << "no page with control " << id;
        return wizard;
    };
    const auto itemOf = [](CWnd& onPage, UINT id) { return CWnd::FromHandlePermanent(::GetDlgItem(onPage, id)); };
    const auto clickBox = [](CWnd* box) {
        box->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        box->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    };
    const auto choose = [&](CWnd& onPage, UINT id, int index) {
        auto* list = dynamic_cast<CComboBox*>(itemOf(onPage, id));
        list->SetCurSel(index);
        onPage.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(list->m_hWnd));
    };
    const auto type = [&](CWnd& onPage, UINT id, const char16_t* text) {
        dynamic_cast<PrettyUI::CPrettyEdit*>(itemOf(onPage, id))->m_Edit.SetWindowText(text);
    };
    // The script ticks My Documents, picks a share with its path, chooses 3DES with a weekly
    // schedule at slot 45 and a matching password, then presses Next on the last page to finish. A
    // finished run returns 1.
    const int result = apptest::runWizard(wizard, defaults(), [&] {
        clickBox(
            itemOf(pageWith(Wizard::CWizardPageSource::IDC_MY_DOCUMENTS), Wizard::CWizardPageSource::IDC_MY_DOCUMENTS));
        press(wizard, CWizardBase::IDC_NEXT);
        using Target = Wizard::CWizardPageTarget;
        CWnd& target = pageWith(Target::IDC_TO_SHARE);
        target.SendMessage(WM_COMMAND, MAKEWPARAM(Target::IDC_TO_SHARE, BN_CLICKED));
        type(target, Target::IDC_SHARE_PATH, u"\\\\nas\\Share");
        // Sent as if focus left the path field, the way the page receives a typed share path.
        target.SendMessage(WM_COMMAND, MAKEWPARAM(Target::IDC_SHARE_PATH, EN_KILLFOCUS));
        press(wizard, CWizardBase::IDC_NEXT);
        using Options = Wizard::CWizardPageOptions;
        CWnd& options = pageWith(Options::IDC_CIPHER);
        choose(options, Options::IDC_CIPHER, 1);
        choose(options, Options::IDC_MODE, settings::BACKUP_SCHEDULED);
        choose(options, Options::IDC_CHOICE, 4);
        choose(options, Options::IDC_TIME, 45);
        type(options, Options::IDC_PASSWORD, u"s3cret");
        type(options, Options::IDC_CONFIRMATION, u"s3cret");
        press(wizard, CWizardBase::IDC_NEXT);
    });
    // The icon provider and mail folder source are unhooked before any ASSERT, so a failure cannot
    // leave them installed for later tests.
    PrettyUI::Controls::setMailFolderSource(nullptr);
    platform::setIconProvider(nullptr);
    ASSERT_EQ(result, 1);
    const WizardData job = wizard.GetData();
    EXPECT_EQ(job.paths, std::vector<CString>{getMyDocumentsPath()});
    // Save writes into the current user's profile. Share is stored as target type 1, the 3DES
    // entry as the name DES, and compression keeps the new job's default of on.
    job.Save();

    const CString& me = settings::kCurrentUserProfile;
    EXPECT_EQ(settings::get<settings::backup_target_type>(keys::BackupTargetType, me), 1);
    EXPECT_EQ(settings::get<CString>(keys::UncBackupPath, me), u"\\\\nas\\Share");
    EXPECT_TRUE(settings::get<bool>(keys::UseEncryption, me));
    EXPECT_EQ(settings::get<CString>(keys::DefaultEncryptionType, me), u"DES");
    EXPECT_EQ(settings::get<CString>(keys::Password, me), u"s3cret");
    EXPECT_EQ(settings::get<settings::backupmode>(keys::BackupMode, me), settings::BACKUP_SCHEDULED);
    EXPECT_EQ(settings::get<int>(keys::ScheduleType, me), 4);
    EXPECT_EQ(settings::get<int>(keys::ScheduleTime, me), 45);
    EXPECT_TRUE(settings::get<bool>(keys::UseCompression, me));
}

}  // namespace
