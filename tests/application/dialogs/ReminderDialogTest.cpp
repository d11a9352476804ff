// The reminder: the answer each way of closing it gives, the postponement
// chosen with the radio buttons, and the days since the last backup that its
// text shows, read on an injected clock.
#include <gtest/gtest.h>

#include "application/ModalRun.h"
#include "application/dialogs/ReminderDialog.h"
#include "platform/time/CTime.h"
#include "platform/time/FileTime.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using apptest::press;
using apptest::runModal;
using dialogs::CReminderDialog;

// Opens the dialog's formatted page text, so the test can compare it whole.
class ReminderProbe : public CReminderDialog {
public:
    using CReminderDialog::m_strPage;
};

class ReminderDialog : public ::testing::Test {
protected:
    ReminderDialog() { platform::gui::installDictionaryFonts(); }
    void SetUp() override {
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        ASSERT_TRUE(settings::loadUserProfile(u"reminded", true));
        // Every test starts with a last backup 36 hours before the manual clock's now.
        lastBackupHoursAgo(36);
    }
    void TearDown() override { settings::shutdown(); }

    // The hours are turned into seconds before now: 36 hours stores now - 129600.
    void lastBackupHoursAgo(int hours) {
        const time_t now = platform::timeTFromFileTime(clock_.now());
        settings::set<CTime>(settings::keys::LastBackupTime, CTime(now - hours * 3600), settings::kCurrentUserProfile);
    }

    testsupport::TempTree home_;
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").string()};
    testsupport::ManualClock clock_;
};

// The postponements read here are 1 with the radios untouched or back on half an hour, 2 for an
// hour and 3 for a day. Every button, Escape included, closes with IDOK; only the answer differs.
// Cancel keeps the chosen radio (3), while Escape keeps the default (1).
TEST_F(ReminderDialog, EachButtonGivesItsAnswerWithThePostponementChosen) {
    struct Case {
        const char* name;
        std::vector<UINT> clicks;
        int answer;
        int postpone;
    } cases[] = {
        {"later, radios untouched", {CReminderDialog::IDC_LATER}, CReminderDialog::kLater, 1},
        {"an hour, then later", {CReminderDialog::IDC_HOUR, CReminderDialog::IDC_LATER}, CReminderDialog::kLater, 2},
        {"a day twice, then later",
         {CReminderDialog::IDC_DAY, CReminderDialog::IDC_DAY, CReminderDialog::IDC_LATER},
         CReminderDialog::kLater,
         3},
        {"a day, then back to half an hour",
         {CReminderDialog::IDC_DAY, CReminderDialog::IDC_HALF_HOUR, CReminderDialog::IDC_LATER},
         CReminderDialog::kLater,
         1},
        {"start", {CReminderDialog::IDC_START}, CReminderDialog::kStart, 1},
        {"cancel", {CReminderDialog::IDC_DAY, CReminderDialog::IDC_CANCEL}, CReminderDialog::kCancel, 3},
        {"Escape", {IDCANCEL}, CReminderDialog::kCancel, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReminderProbe dialog;
        EXPECT_EQ(runModal(dialog,
                           [&] {
                               for (UINT id : c.clicks) press(dialog, static_cast<int>(id));
                           }),
                  IDOK);
        EXPECT_EQ(dialog.GetAnswer(), c.answer);
        EXPECT_EQ(dialog.GetPostponeChoice(), c.postpone);
    }
}

// Ended by the exit poll, the dialog returns IDCANCEL and kCancel, even after an hour was picked.
TEST_F(ReminderDialog, TheProgramsExitLeavesTheCancelAnswer) {
    testsupport::TestToolkitHost host;
    ReminderProbe dialog;
    EXPECT_EQ(runModal(dialog,
                       [&] {
                           press(dialog, CReminderDialog::IDC_HOUR);
                           host.exitSignalled = true;
                           dialog.SendMessage(WM_TIMER, CReminderDialog::TIMER_EXIT_POLL);
                       }),
              IDCANCEL);
    EXPECT_EQ(dialog.GetAnswer(), CReminderDialog::kCancel);
}

TEST_F(ReminderDialog, TheTextCountsWholeDaysSinceTheLastBackup) {
    struct Case {
        int hoursAgo;
        int days;
    } cases[] = {{36, 1}, {23, 0}, {48, 2}, {24 * 400, 400}, {-5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hoursAgo);
        lastBackupHoursAgo(c.hoursAgo);
        ReminderProbe dialog;
        runModal(dialog, [&] { press(dialog, CReminderDialog::IDC_CANCEL); });
        // The translated text, formatted with the day count, sits inside fixed font markup.
        EXPECT_EQ(dialog.m_strPage, u"<font style='FONT-SIZE: 8pt; FONT-FAMILY: Tahoma; COLOR:#000000;'>" +
                                        FormatString(CLangDictionary::Instance().GetText(u"ReminderText"), c.days) +
                                        u"</font>");
    }
}

}  // namespace
