#pragma once
// The month calendar kind's state over its QCalendarWidget. Qt keeps the
// page, the selection, the range and the bold days (date text formats); the
// kind adds the Win32 messages and notifications, the input and the painting
// into the window's picture. Internal to the windows layer.
#include <QCalendarWidget>
#include <QLocale>
#include <QPointer>

#include "CMonthCalCtrl.h"
#include "WindowObject.h"

namespace platform::gui {

// Posted to the calendar when the months shown changed; its default asks
// the parent for the bold days.
inline constexpr UINT kMonthCalDayState = WM_USER + 0x701;

class MonthCalControl final : public NativeControl {
public:
    explicit MonthCalControl(WindowObject& window);
    ~MonthCalControl() override;

    void place(const QRect& client) override;

    WindowObject& window;
    // Never on screen: it is drawn into the picture by `paint`.
    QPointer<QCalendarWidget> calendar;
    // A request for the bold days is posted and not yet delivered.
    bool dayStatePosted = false;

    // Messages.
    void getMinReqRect(RECT& rect) const;
    bool setCurSel(const SYSTEMTIME& date);
    void getCurSel(SYSTEMTIME& date) const;
    bool setRange(WPARAM flags, const SYSTEMTIME* range);
    void setLocale(const QLocale& locale);
    // Asks the parent for the bold days of the months shown and applies them.
    void askDayState();

    // Input: a press and a release of the left button, a key.
    void press(QPoint client);
    void release(QPoint client);
    bool key(UINT vk);
    void paint(HDC dc);

private:
    void pageChanged();
    // The user changed the selection.
    void selectionChanged();
    void notifySelection();

    QDate defaultMinimum_;
    QDate defaultMaximum_;
    // Set while a message changes the calendar: Qt's signals then notify
    // nobody.
    bool quiet_ = false;
    // The widget a press went to; its release goes there too.
    QPointer<QWidget> pressed_;
};

// The month calendar state of a window of that kind (null for other windows).
MonthCalControl* monthCalOf(const WindowObject& window);

// Local calendar dates and SYSTEMTIME (invalid for a date that does not exist).
QDate qtDate(const SYSTEMTIME& date);
SYSTEMTIME systemDate(const QDate& date);

}  // namespace platform::gui
