// Month calendars: range, selection and minimum size by message, selection
// changes by the keys notifying the parent (and changes by message not), the
// bold days asked for after the page changed, and the painted month.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QTextCharFormat>
#include <array>

#include "WindowTestSupport.h"
#include "platform_gui/gdi/DeviceContext.h"
#include "platform_gui/ui/CMonthCalCtrl.h"
#include "platform_gui/ui/MonthCalControl.h"

namespace {

using testsupport::RecordingWnd;

SYSTEMTIME date(int year, int month, int day) {
    SYSTEMTIME time;
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    return time;
}

struct Day {
    int year, month, day;
    bool operator==(const Day&) const = default;
};

// This lets gtest print a mismatched Day as year-month-day.
std::ostream& operator<<(std::ostream& out, const Day& d) {
    return out << d.year << '-' << d.month << '-' << d.day;
}

// Only the date is kept; the weekday and time fields are dropped.
Day dayOf(const SYSTEMTIME& time) {
    return Day{time.wYear, time.wMonth, time.wDay};
}

// A calendar whose parent notes the selection changes and answers the
// day-state requests with `masks`.
struct Calendar {
    RecordingWnd parent;
    RecordingWnd window;
    CMonthCalCtrl calendar;
    // The stSelStart of each MCN_SELCHANGE, in order.
    std::vector<Day> selections;
    // The start day and cDayState of each MCN_GETDAYSTATE request.
    std::vector<std::pair<Day, int>> requests;
    // Bit n of a mask marks day n + 1 as bold. The masks are handed out in the order of the months
    // requested.
    std::array<MONTHDAYSTATE, 3> masks{};
    // When false, prgDayState is left as the control sent it.
    bool answer = true;

    // MCS_DAYSTATE is what makes the control send MCN_GETDAYSTATE.
    explicit Calendar(DWORD style = WS_CHILD | WS_VISIBLE | MCS_DAYSTATE) {
        parent.createPopup(CRect(0, 0, 400, 300));
        parent.handlers[WM_NOTIFY] = [this](WPARAM, LPARAM lParam, LRESULT& result) {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->code == MCN_SELCHANGE) {
                selections.push_back(dayOf(reinterpret_cast<NMSELCHANGE*>(lParam)->stSelStart));
            } else if (header->code == MCN_GETDAYSTATE) {
                auto* request = reinterpret_cast<NMDAYSTATE*>(lParam);
                requests.emplace_back(dayOf(request->stStart), request->cDayState);
                if (answer) request->prgDayState = masks.data();
            }
            result = 0;
            return true;
        };
        window.createChild(parent, CRect(10, 10, 260, 210), 4287, style, WC_MONTHCAL);
        calendar.Attach(window);
    }
    // The handle is detached so that the calendar wrapper does not keep it beyond the test.
    ~Calendar() { calendar.Detach(); }

    Day selected() const {
        SYSTEMTIME day;
        calendar.GetCurSel(&day);
        return dayOf(day);
    }
    void key(UINT vk) {
        window.SendMessage(WM_KEYDOWN, vk, 0);
        // Processing events delivers any notifications the key caused before the test checks them.
        QCoreApplication::processEvents();
    }
    QCalendarWidget& qt() { return *platform::gui::monthCalOf(*platform::gui::windowObject(window))->calendar; }
    bool bold(int year, int month, int day) {
        return qt().dateTextFormat(QDate(year, month, day)).fontWeight() == QFont::Bold;
    }
};

TEST(MonthCal, RangeSelectionAndSizeByMessageNotifyNobody) {
    Calendar c;
    const SYSTEMTIME first = date(2026, 3, 3);
    const SYSTEMTIME last = date(2026, 3, 20);
    EXPECT_TRUE(c.calendar.SetRange(&first, &last));
    const SYSTEMTIME outside = date(2026, 3, 25);
    const SYSTEMTIME inside = date(2026, 3, 10);
    const SYSTEMTIME missing = date(2026, 2, 30);
    EXPECT_FALSE(c.calendar.SetCurSel(&outside));
    EXPECT_FALSE(c.calendar.SetCurSel(&missing));
    EXPECT_TRUE(c.calendar.SetCurSel(&inside));
    SYSTEMTIME selected;
    EXPECT_TRUE(c.calendar.GetCurSel(&selected));
    EXPECT_EQ((Day{2026, 3, 10}), dayOf(selected));
    // 10 March 2026 is a Tuesday, and Sunday counts as 0.
    EXPECT_EQ(2, selected.wDayOfWeek);
    // A narrower range moves the selection into it.
    const SYSTEMTIME later = date(2026, 3, 12);
    // The new range starts on the 12th, so the selection on the 10th is moved to the 12th without
    // notifying the parent.
    EXPECT_TRUE(c.calendar.SetRange(&later, &last));
    EXPECT_EQ((Day{2026, 3, 12}), c.selected());
    EXPECT_TRUE(c.selections.empty());
    RECT minimum{};
    EXPECT_TRUE(c.calendar.GetMinReqRect(&minimum));
    EXPECT_GT(minimum.right, 100);
    EXPECT_GT(minimum.bottom, 80);
}

TEST(MonthCal, KeysMoveTheSelectionWithinTheRangeAndTellTheParent) {
    Calendar c;
    const SYSTEMTIME first = date(2026, 3, 9);
    const SYSTEMTIME last = date(2026, 4, 30);
    c.calendar.SetRange(&first, &last);
    const SYSTEMTIME start = date(2026, 3, 10);
    c.calendar.SetCurSel(&start);
    c.key(VK_RIGHT);
    c.key(VK_LEFT);
    c.key(VK_LEFT);
    c.key(VK_LEFT);  // before the range: no change
    c.key(VK_NEXT);
    // Right goes to the 11th, then Left twice goes back to the 9th. The third Left would reach the
    // 8th, outside the range, so nothing happens. VK_NEXT moves a month ahead to 9 April.
    EXPECT_EQ((std::vector<Day>{{2026, 3, 11}, {2026, 3, 10}, {2026, 3, 9}, {2026, 4, 9}}), c.selections);
    EXPECT_EQ((Day{2026, 4, 9}), c.selected());
}

TEST(MonthCal, TheBoldDaysAreAskedForAfterThePageChanged) {
    Calendar c;
    // Masks for February, March and April in that order: February's 31st, which does not exist,
    // and March 1st and 15th.
    c.masks = {1u << 30, 1u << 0 | 1u << 14, 0};
    const SYSTEMTIME march = date(2026, 3, 10);
    c.calendar.SetCurSel(&march);
    // Asked once for the page the control opened with and once for March,
    // both after the messages returned.
    const size_t before = c.requests.size();
    QCoreApplication::processEvents();
    ASSERT_GT(c.requests.size(), before);
    // The request starts at 1 February and covers three months: the month before the shown March
    // through the month after.
    EXPECT_EQ((std::pair<Day, int>{{2026, 2, 1}, 3}), c.requests.back());
    EXPECT_TRUE(c.bold(2026, 3, 1));
    EXPECT_TRUE(c.bold(2026, 3, 15));
    EXPECT_FALSE(c.bold(2026, 3, 2));
    EXPECT_FALSE(c.bold(2026, 2, 28));  // February has no 31st
    // With no answer, the June page, requested from 1 May, has no bold days, and the bold days set
    // for March are cleared.
    c.answer = false;
    const SYSTEMTIME june = date(2026, 6, 1);
    c.calendar.SetCurSel(&june);
    QCoreApplication::processEvents();
    EXPECT_EQ((std::pair<Day, int>{{2026, 5, 1}, 3}), c.requests.back());
    EXPECT_FALSE(c.bold(2026, 3, 1));
    EXPECT_FALSE(c.bold(2026, 6, 1));
}

TEST(MonthCal, WithoutDayStateNothingIsAskedAndTheMonthIsPainted) {
    Calendar c(WS_CHILD | WS_VISIBLE);
    QCoreApplication::processEvents();
    // Without MCS_DAYSTATE, no request reaches the parent.
    EXPECT_TRUE(c.requests.empty());
    c.window.UpdateWindow();
    const HDC dc = GetWindowDC(c.window);
    int dark = 0;
    // Every second pixel of a 250 by 200 area is sampled, 12,500 in all, and a red value below 128
    // counts as dark.
    for (int y = 0; y < 200; y += 2)
        for (int x = 0; x < 250; x += 2)
            if (GetRValue(GetPixel(dc, x, y)) < 128) ++dark;
    ReleaseDC(c.window, dc);
    EXPECT_GT(dark, 50);
}

}  // namespace
