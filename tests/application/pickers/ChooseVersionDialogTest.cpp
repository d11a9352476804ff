// The version chooser: the calendar's range and selection from the versions,
// the day choice selecting that day's newest version, the bold days asked for
// by the months shown (across a year's end and a daylight-saving change),
// the chosen time following the selected row, and the refusal of an empty
// set. Days are those of Europe/Berlin.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QTableView>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "application/ModalRun.h"
#include "application/pickers/ChooseVersionDialog.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/time/CTime.h"
#include "platform/time/FileTime.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/ui/MonthCalControl.h"
#include "platform_gui/ui/Window.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "support/ScopedLanguage.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"

namespace {

using apptest::press;
using dialogs::ChooseVersionDialog;

// Using-declarations lift the calendar, the version list and the row times out of the dialog's
// protected part. The helpers below read the selection and drive the calendar with keys, as a user
// would.
class ChooserProbe : public ChooseVersionDialog {
public:
    using ChooseVersionDialog::m_calendar;
    using ChooseVersionDialog::m_rowTimes;
    using ChooseVersionDialog::m_versionList;

    // Delivers what the controls posted.
    static void settle() {
        // Posted events go first, then whatever they queue in turn. A check read before this could
        // still see the old selection.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Searching from -1 gives the first selected row, or -1 when none is selected.
    int selectedRow() const { return m_versionList.GetNextItem(-1, LVNI_SELECTED); }
    SYSTEMTIME calendarDay() const {
        SYSTEMTIME day;
        m_calendar.GetCurSel(&day);
        return day;
    }
    void key(UINT vk) {
        // The key goes to the calendar itself, so its own handling moves the day and posts the
        // change. settle() then lets the dialog pick the change up before the test reads the row.
        m_calendar.SendMessage(WM_KEYDOWN, vk, 0);
        settle();
    }
    // This is not followed by settle(): the tests read m_chosenTime right after it and expect it
    // already updated.
    void selectRow(int row) { m_versionList.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED); }
    QCalendarWidget& qtCalendar() {
        // Goes from the calendar's window handle to its Qt object. Bold days and shown names can
        // only be read there.
        auto window = platform::gui::windowObject(m_calendar.GetSafeHwnd());
        return *platform::gui::monthCalOf(*window)->calendar;
    }
    // The month's name in the title and the weekdays' over the days, as
    // the calendar shows them.
    QString monthShown() { return qtCalendar().findChild<QToolButton*>("qt_calendar_monthbutton")->text(); }
    QStringList weekdaysShown() {
        // Relies on the internal object name Qt gives the calendar's day table. Row 0 of its model
        // holds the weekday headers, read left to right.
        const QAbstractItemModel* days = qtCalendar().findChild<QTableView*>("qt_calendar_calendarview")->model();
        QStringList names;
        for (int column = 0; column < days->columnCount(); ++column)
            names << days->data(days->index(0, column)).toString();
        return names;
    }
};

// A local wall-clock time in the test's zone.
FILETIME local(int year, int month, int day, int hour, int minute = 0) {
    // CTime reads the wall-clock time in the process's zone, which the fixture sets to
    // Europe/Berlin. The FILETIME is therefore the instant of that local time.
    return platform::fileTimeFromTimeT(CTime(year, month, day, hour, minute, 0).GetTime());
}

// Fields go straight into SystemTimeToFileTime with no zone conversion, for versions given as UTC
// instants.
FILETIME utc(int year, int month, int day, int hour, int minute = 0) {
    SYSTEMTIME time;
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    FILETIME result{};
    SystemTimeToFileTime(&time, &result);
    return result;
}

ULONGLONG ticks(const FILETIME& time) {
    // Uses the same tick count the dialog stores in m_chosenTime, so the two compare as plain
    // numbers.
    return backup::FileTimeLess::toTicks(time);
}

// Keeps only the date, so calendar checks ignore the time of day. operator<< lets gtest print a
// failing day as year-month-day.
struct Day {
    int year, month, day;
    bool operator==(const Day&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Day& d) {
    return out << d.year << '-' << d.month << '-' << d.day;
}

Day dayOf(const SYSTEMTIME& time) {
    return Day{time.wYear, time.wMonth, time.wDay};
}

SYSTEMTIME date(int year, int month, int day) {
    SYSTEMTIME time;
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    return time;
}

class ChooseVersionDialogTest : public ::testing::Test {
protected:
    // Fonts come first, then the box service, then settings and the user profile. An ASSERT
    // failure here ends the test before any dialog is built.
    void SetUp() override {
        platform::gui::installDictionaryFonts();
        platform::setMessageBoxService(&boxes);
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        ASSERT_TRUE(settings::loadUserProfile(u"tester", true));
    }
    void TearDown() override {
        // Undoes SetUp so the settings and the service do not outlive this test.
        settings::shutdown();
        platform::setMessageBoxService(nullptr);
    }

    // Runs the chooser on the versions and `inside` once it is up; after
    // 20 s it ends with -2.
    INT_PTR run(const backup::VersionTimes& versions, std::function<void()> inside) {
        return run(dialog, versions, std::move(inside));
    }
    // The guard and the first call both live inside the modal loop that RunModal starts. The
    // result is what ends that loop: the button pressed, or -2 from the guard.
    static INT_PTR run(ChooserProbe& chooser, const backup::VersionTimes& versions, std::function<void()> inside) {
        QTimer guard;
        guard.setSingleShot(true);
        // Without this guard, a test that never presses a button would block forever.
        QObject::connect(&guard, &QTimer::timeout, [&chooser] { chooser.EndDialog(-2); });
        guard.start(20000);
        // A timer, not a posted call: the calendar's own posted request is
        // delivered first.
        QTimer::singleShot(0, QCoreApplication::instance(), [inside = std::move(inside)] {
            ChooserProbe::settle();
            inside();
        });
        // Blocks until the dialog ends; both timers fire inside its loop.
        return chooser.RunModal(versions);
    }

    testsupport::TempTree tree;
    // Members are built in the order declared. tree exists before config_ points XDG_CONFIG_HOME
    // into it, and the time zone is set before the dialog is built.
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (tree / "config").string()};
    testsupport::ScopedTimeZone berlin{"Europe/Berlin"};
    testsupport::ScriptedMessageBoxService boxes;
    // Declared last, so it is destroyed before the environment and the time zone are restored.
    ChooserProbe dialog;
};

TEST_F(ChooseVersionDialogTest, OneVersionIsADayRangeSelectedAndChosenAtOnce) {
    const FILETIME only = local(2026, 5, 14, 9, 30);
    const INT_PTR result = run({only}, [this, only] {
        EXPECT_EQ((Day{2026, 5, 14}), dayOf(dialog.calendarDay()));
        const SYSTEMTIME before = date(2026, 5, 13);
        const SYSTEMTIME after = date(2026, 5, 15);
        // With one version the range is that day alone, so SetCurSel refuses the days on either
        // side.
        EXPECT_FALSE(dialog.m_calendar.SetCurSel(&before));
        EXPECT_FALSE(dialog.m_calendar.SetCurSel(&after));
        EXPECT_EQ(1, dialog.m_versionList.GetItemCount());
        // Rows are shown as month/day/two-digit year and the 24-hour time.
        EXPECT_EQ(u"05/14/26 09:30:00", dialog.m_versionList.GetItemText(0, 0));
        EXPECT_EQ(0, dialog.selectedRow());
        EXPECT_EQ(ticks(only), dialog.m_chosenTime);
        press(dialog, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(ticks(only), dialog.m_chosenTime);
}

TEST_F(ChooseVersionDialogTest, ChoosingADaySelectsItsNewestVersionAndAnotherRowCanStillBePicked) {
    // The times are given out of order. The checks below show the list sorted oldest first: rows 0
    // to 2 are the 10th at 08, 12 and 18, and row 3 is the 12th.
    const backup::VersionTimes versions{local(2026, 3, 10, 8), local(2026, 3, 10, 18), local(2026, 3, 10, 12),
                                        local(2026, 3, 12, 9)};
    const INT_PTR result = run(versions, [this] {
        EXPECT_EQ(3, dialog.selectedRow());
        EXPECT_EQ(ticks(local(2026, 3, 12, 9)), dialog.m_chosenTime);
        // A day without versions shows the next one there is.
        dialog.key(VK_LEFT);
        EXPECT_EQ((Day{2026, 3, 11}), dayOf(dialog.calendarDay()));
        EXPECT_EQ(3, dialog.selectedRow());
        dialog.key(VK_LEFT);
        EXPECT_EQ((Day{2026, 3, 10}), dayOf(dialog.calendarDay()));
        // Row 2 is 18:00, the newest of the 10th's three versions.
        EXPECT_EQ(2, dialog.selectedRow());
        EXPECT_EQ(ticks(local(2026, 3, 10, 18)), dialog.m_chosenTime);
        dialog.selectRow(0);
        EXPECT_EQ(ticks(local(2026, 3, 10, 8)), dialog.m_chosenTime);
        press(dialog, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(ticks(local(2026, 3, 10, 8)), dialog.m_chosenTime);
}

TEST_F(ChooseVersionDialogTest, AMonthPageFromNovemberToJanuaryMarksTheNextYearsJanuaryDaysBold) {
    const backup::VersionTimes versions{local(2025, 12, 10, 10), local(2026, 1, 5, 10), local(2026, 1, 20, 10)};
    const INT_PTR result = run(versions, [this] {
        // The page of the newest version's month shows December to February.
        EXPECT_EQ((Day{2025, 12, 1}), dayOf(dialog.m_dayStateStart));
        // Page Up moves a month back, from 20 January to 20 December. The months asked for then
        // start one month earlier.
        dialog.key(VK_PRIOR);
        EXPECT_EQ((Day{2025, 12, 20}), dayOf(dialog.calendarDay()));
        EXPECT_EQ((Day{2025, 11, 1}), dayOf(dialog.m_dayStateStart));
        // Bit d-1 marks day d. November has nothing. December's 10th gives 1<<9. January's 5th and
        // 20th give 1<<4 | 1<<19.
        EXPECT_EQ((std::vector<MONTHDAYSTATE>{0, 1u << 9, 1u << 4 | 1u << 19}), dialog.m_dayStates);
        QCalendarWidget& calendar = dialog.qtCalendar();
        EXPECT_EQ(QFont::Bold, calendar.dateTextFormat(QDate(2026, 1, 5)).fontWeight());
        EXPECT_EQ(QFont::Bold, calendar.dateTextFormat(QDate(2025, 12, 10)).fontWeight());
        EXPECT_NE(QFont::Bold, calendar.dateTextFormat(QDate(2026, 1, 6)).fontWeight());
        // The first version from the chosen day on.
        EXPECT_EQ(1, dialog.selectedRow());
        dialog.UpdateWindow();
        // A screenshot is taken only when the variable is set; otherwise this branch is skipped.
        if (const char* folder = std::getenv("BRIMVEL_SCREENSHOT_DIR")) {
            QWidget* widget = platform::gui::windowWidget(dialog.GetSafeHwnd());
            std::filesystem::create_directories(folder);
            EXPECT_TRUE(widget->grab().toImage().save(QString::fromUtf8(folder) + "/version-chooser.png"));
        }
        press(dialog, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, result);
}

// The names come from the program's language, not from the system's locale
// (the test's is C).
TEST_F(ChooseVersionDialogTest, MonthAndWeekdayNamesAreThoseOfTheProgramsLanguage) {
    const struct {
        const char16_t* language;
        std::string month;
        std::string monday;
    } cases[] = {{u"Deutsch", "Dezember", "Mo."}, {u"日本語", "12月", "月"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.language).toUtf8());
        testsupport::ScopedLanguage language(c.language);
        // A new chooser for each language, so its calendar is built while that language is in
        // force.
        ChooserProbe chooser;
        run(chooser, {local(2025, 12, 10, 10)}, [&] {
            EXPECT_EQ(chooser.monthShown().toStdString(), c.month);
            const QStringList weekdays = chooser.weekdaysShown();
            EXPECT_TRUE(weekdays.contains(QString::fromStdString(c.monday))) << weekdays.join(' ').toStdString();
            press(chooser, IDCANCEL);
        });
    }
}

// Berlin leaves summer time at 03:00 on 25 October 2026: 22:30 UTC is
// 00:30 local on the 25th before the change and 23:30 local after it.
TEST_F(ChooseVersionDialogTest, VersionsAroundADaylightSavingChangeLandOnTheirLocalDays) {
    // The first instant is 00:30 on the 25th (UTC+2). The second is 23:30 on the 25th (UTC+1). The
    // third is 00:30 on the 26th, where the calendar starts.
    const backup::VersionTimes versions{utc(2026, 10, 24, 22, 30), utc(2026, 10, 25, 22, 30),
                                        utc(2026, 10, 25, 23, 30)};
    const INT_PTR result = run(versions, [this] {
        EXPECT_EQ((Day{2026, 10, 26}), dayOf(dialog.calendarDay()));
        EXPECT_EQ(2, dialog.selectedRow());
        ASSERT_EQ(3u, dialog.m_dayStates.size());
        EXPECT_EQ((Day{2026, 9, 1}), dayOf(dialog.m_dayStateStart));
        // October is the middle state; bits 24 and 25 are the 25th and the 26th.
        EXPECT_EQ(1u << 24 | 1u << 25, dialog.m_dayStates[1]);
        EXPECT_EQ(u"10/25/26 00:30:00", dialog.m_versionList.GetItemText(0, 0));
        EXPECT_EQ(u"10/25/26 23:30:00", dialog.m_versionList.GetItemText(1, 0));
        dialog.key(VK_LEFT);
        EXPECT_EQ((Day{2026, 10, 25}), dayOf(dialog.calendarDay()));
        // Row 1 is the 25th's newer version, 23:30 local.
        EXPECT_EQ(1, dialog.selectedRow());
        // The range ends at the oldest version's day.
        dialog.key(VK_LEFT);
        EXPECT_EQ((Day{2026, 10, 25}), dayOf(dialog.calendarDay()));
        press(dialog, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    // OK returns row 1, which is 22:30 UTC on the 25th.
    EXPECT_EQ(ticks(utc(2026, 10, 25, 22, 30)), dialog.m_chosenTime);
}

TEST_F(ChooseVersionDialogTest, SelectingARowChangesTheChoiceButOnlyOkReturnsIt) {
    const backup::VersionTimes versions{local(2026, 2, 1, 8), local(2026, 2, 2, 8)};
    const INT_PTR result = run(versions, [this] {
        dialog.selectRow(0);
        // The choice follows the row before OK. The result below is still Cancel.
        EXPECT_EQ(ticks(local(2026, 2, 1, 8)), dialog.m_chosenTime);
        press(dialog, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, result);
}

TEST_F(ChooseVersionDialogTest, AnEmptySetShowsNothingAndCancels) {
    // With no versions, RunModal returns Cancel without creating a window, and m_chosenTime keeps
    // its zero.
    EXPECT_EQ(IDCANCEL, dialog.RunModal({}));
    EXPECT_EQ(nullptr, dialog.GetSafeHwnd());
    EXPECT_EQ(0u, dialog.m_chosenTime);
}

}  // namespace
