#include "MonthCalControl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QStyle>
#include <QTextCharFormat>
#include <QToolButton>
#include <algorithm>
#include <array>

#include "platform_gui/gdi/Bitmaps.h"
#include "platform_gui/gdi/Blits.h"
#include "platform_gui/gdi/DeviceContext.h"
#include "platform_gui/gdi/Fonts.h"

namespace platform::gui {
namespace {

// The months a page shows days of: the one before it, its own, the next.
constexpr int kMonthsShown = 3;

// Drawn at 96 pixels per inch whatever the screen, as the text layer draws.
QImage at96(QImage image) {
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

// The parts of the calendar that take the mouse: the days and the two page
// buttons. The month menu and the year editor would open windows of Qt's own
// outside the layer, so they take none.
bool takesMouse(const QWidget* widget, const QCalendarWidget& calendar) {
    for (const QWidget* w = widget; w && w != &calendar; w = w->parentWidget()) {
        const QString name = w->objectName();
        if (name == u"qt_calendar_calendarview" || name == u"qt_calendar_prevmonth" ||
            name == u"qt_calendar_nextmonth") {
            return true;
        }
    }
    return false;
}

Qt::Key qtKey(UINT vk) {
    switch (vk) {
        case VK_LEFT:
            return Qt::Key_Left;
        case VK_RIGHT:
            return Qt::Key_Right;
        case VK_UP:
            return Qt::Key_Up;
        case VK_DOWN:
            return Qt::Key_Down;
        case VK_PRIOR:
            return Qt::Key_PageUp;
        case VK_NEXT:
            return Qt::Key_PageDown;
        case VK_HOME:
            return Qt::Key_Home;
        case VK_END:
            return Qt::Key_End;
        default:
            return Qt::Key_unknown;
    }
}

// The page buttons' arrows, both drawn alike: the style's own pair come from
// two icons that need not match each other or the bar's colour.
QIcon pageArrow(bool forward) {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const QPolygonF arrow = forward ? QPolygonF{QPointF(5, 3), QPointF(12, 8), QPointF(5, 13)}
                                    : QPolygonF{QPointF(11, 3), QPointF(4, 8), QPointF(11, 13)};
    painter.drawPolygon(arrow);
    return QIcon(picture);
}

// The month button's menu opens no window of the layer (see takesMouse), so
// it shows no menu mark either; the mark sat over the month's last letter.
void plainNavigation(QCalendarWidget& calendar) {
    if (auto* month = calendar.findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton")))
        month->setMenu(nullptr);
    if (auto* back = calendar.findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
        back->setIcon(pageArrow(false));
    if (auto* on = calendar.findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
        on->setIcon(pageArrow(true));
}

}  // namespace

QDate qtDate(const SYSTEMTIME& date) {
    return QDate(date.wYear, date.wMonth, date.wDay);
}

SYSTEMTIME systemDate(const QDate& date) {
    SYSTEMTIME out;
    if (!date.isValid()) return out;
    out.wYear = static_cast<WORD>(date.year());
    out.wMonth = static_cast<WORD>(date.month());
    out.wDay = static_cast<WORD>(date.day());
    out.wDayOfWeek = static_cast<WORD>(date.dayOfWeek() % 7);
    return out;
}

MonthCalControl::MonthCalControl(WindowObject& owner) : window(owner) {
    calendar = new QCalendarWidget;
    calendar->setAttribute(Qt::WA_DontShowOnScreen);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    LOGFONTW description;
    if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof description, &description) == sizeof description) {
        calendar->setFont(qtFont(description));
    }
    plainNavigation(*calendar);
    defaultMinimum_ = calendar->minimumDate();
    defaultMaximum_ = calendar->maximumDate();
    // Shown off screen, so that its layout follows its size.
    calendar->show();
    // Qt's focus stays with the windows of the layer.
    calendar->setFocusPolicy(Qt::NoFocus);
    for (QWidget* child : calendar->findChildren<QWidget*>()) child->setFocusPolicy(Qt::NoFocus);
    QObject::connect(calendar, &QCalendarWidget::currentPageChanged, [this](int, int) { pageChanged(); });
    QObject::connect(calendar, &QCalendarWidget::selectionChanged, [this] { selectionChanged(); });
    pageChanged();
}

MonthCalControl::~MonthCalControl() {
    delete calendar.data();
}

MonthCalControl* monthCalOf(const WindowObject& window) {
    return window.windowClass.kind == WindowKind::MonthCal ? static_cast<MonthCalControl*>(window.native.get())
                                                           : nullptr;
}

void MonthCalControl::place(const QRect& client) {
    if (!calendar) return;
    calendar->resize(client.size());
    InvalidateRect(window.handle, nullptr, FALSE);
}

void MonthCalControl::getMinReqRect(RECT& rect) const {
    const QSize hint = calendar->minimumSizeHint();
    // Qt's hint measures the days in the formats they have when it is first
    // asked: a day that turns bold later (a day with something on it) would
    // be cut to "…". Every column fits a bold two-digit day and the weekday
    // names, with the margins Qt's cells keep.
    QFont bold = calendar->font();
    bold.setBold(true);
    int widest = QFontMetrics(bold).horizontalAdvance(QStringLiteral("33"));
    const QFontMetrics names(calendar->font());
    const QLocale locale = calendar->locale();
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        widest = std::max(widest, names.horizontalAdvance(locale.dayName(day, QLocale::ShortFormat)));
    const int margin = (calendar->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) * 2;
    const int width = std::max(hint.width(), 7 * (widest + margin + 2) + 2);
    rect = RECT{0, 0, width, hint.height()};
}

bool MonthCalControl::setCurSel(const SYSTEMTIME& date) {
    const QDate day = qtDate(date);
    if (!day.isValid() || day < calendar->minimumDate() || day > calendar->maximumDate()) return false;
    quiet_ = true;
    calendar->setSelectedDate(day);
    calendar->setCurrentPage(day.year(), day.month());
    quiet_ = false;
    InvalidateRect(window.handle, nullptr, FALSE);
    return true;
}

void MonthCalControl::getCurSel(SYSTEMTIME& date) const {
    date = systemDate(calendar->selectedDate());
}

bool MonthCalControl::setRange(WPARAM flags, const SYSTEMTIME* range) {
    const QDate minimum = (flags & GDTR_MIN) ? qtDate(range[0]) : defaultMinimum_;
    const QDate maximum = (flags & GDTR_MAX) ? qtDate(range[1]) : defaultMaximum_;
    if (!minimum.isValid() || !maximum.isValid()) return false;
    quiet_ = true;
    calendar->setDateRange(minimum, std::max(minimum, maximum));
    const QDate selected = calendar->selectedDate();
    calendar->setCurrentPage(selected.year(), selected.month());
    quiet_ = false;
    InvalidateRect(window.handle, nullptr, FALSE);
    return true;
}

void MonthCalControl::setLocale(const QLocale& locale) {
    calendar->setLocale(locale);
    InvalidateRect(window.handle, nullptr, FALSE);
}

void MonthCalControl::pageChanged() {
    InvalidateRect(window.handle, nullptr, FALSE);
    if (!(window.style & MCS_DAYSTATE) || dayStatePosted) return;
    dayStatePosted = true;
    PostMessageW(window.handle, kMonthCalDayState, 0, 0);
}

void MonthCalControl::askDayState() {
    dayStatePosted = false;
    const HWND parent = window.isChild() ? window.parent : window.owner;
    const QDate first = QDate(calendar->yearShown(), calendar->monthShown(), 1).addMonths(-1);
    std::array<MONTHDAYSTATE, kMonthsShown> masks{};
    if (parent) {
        NMDAYSTATE request;
        request.nmhdr.hwndFrom = window.handle;
        request.nmhdr.idFrom = window.id;
        request.nmhdr.code = MCN_GETDAYSTATE;
        request.stStart = systemDate(first);
        request.cDayState = kMonthsShown;
        SendMessageW(parent, WM_NOTIFY, window.id, reinterpret_cast<LPARAM>(&request));
        if (request.prgDayState) std::copy_n(request.prgDayState, kMonthsShown, masks.begin());
    }
    // The handler may have ended the window.
    if (window.destroying || !calendar) return;
    calendar->setDateTextFormat(QDate(), QTextCharFormat());
    // Bold alone hardly shows in the small font at a glance: the days also
    // get a light ground of the selection's hue.
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setBackground(QColor(0xD2, 0xE6, 0xF8));
    for (int month = 0; month < kMonthsShown; ++month) {
        const QDate start = first.addMonths(month);
        for (int day = 1; day <= start.daysInMonth(); ++day) {
            if (masks[month] & (1u << (day - 1))) calendar->setDateTextFormat(start.addDays(day - 1), bold);
        }
    }
    InvalidateRect(window.handle, nullptr, FALSE);
}

void MonthCalControl::selectionChanged() {
    InvalidateRect(window.handle, nullptr, FALSE);
    if (!quiet_) notifySelection();
}

void MonthCalControl::notifySelection() {
    const HWND parent = window.isChild() ? window.parent : window.owner;
    if (!parent || beingDestroyed(window)) return;
    NMSELCHANGE change;
    change.nmhdr.hwndFrom = window.handle;
    change.nmhdr.idFrom = window.id;
    change.nmhdr.code = MCN_SELCHANGE;
    change.stSelStart = systemDate(calendar->selectedDate());
    change.stSelEnd = change.stSelStart;
    SendMessageW(parent, WM_NOTIFY, window.id, reinterpret_cast<LPARAM>(&change));
}

void MonthCalControl::press(QPoint client) {
    QWidget* target = calendar->childAt(client);
    if (!target || !takesMouse(target, *calendar)) return;
    pressed_ = target;
    const QPointF local = target->mapFrom(calendar, QPointF(client));
    QMouseEvent event(QEvent::MouseButtonPress, local, target->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

void MonthCalControl::release(QPoint client) {
    QPointer<QWidget> target = pressed_;
    pressed_ = nullptr;
    if (!target) return;
    const QPointF local = target->mapFrom(calendar, QPointF(client));
    QMouseEvent event(QEvent::MouseButtonRelease, local, target->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
    // A page button repeats while held; the release ends that.
    if (auto* button = qobject_cast<QToolButton*>(target.data())) button->setDown(false);
}

bool MonthCalControl::key(UINT vk) {
    const Qt::Key code = qtKey(vk);
    auto* view = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"));
    if (code == Qt::Key_unknown || !view) return false;
    QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
    return true;
}

void MonthCalControl::paint(HDC dc) {
    RECT client;
    GetClientRect(window.handle, &client);
    const QSize size(client.right, client.bottom);
    if (size.isEmpty()) return;
    if (calendar->size() != size) calendar->resize(size);
    if (QLayout* layout = calendar->layout()) layout->activate();
    QImage image = at96(QImage(size, QImage::Format_RGB32));
    image.fill(Qt::white);
    calendar->render(&image);
    // The picture's fourth byte is not alpha.
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) row[x] &= 0x00FFFFFFu;
    }
    const HBITMAP bitmap = createBitmap(size.width(), size.height());
    SetBitmapBits(bitmap, static_cast<DWORD>(image.sizeInBytes()), image.constBits());
    const HDC memory = CreateCompatibleDC(dc);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(dc, 0, 0, size.width(), size.height(), memory, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

}  // namespace platform::gui
