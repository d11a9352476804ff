// Month calendars: their messages, painting, input and the day-state request.
#include "ControlKinds.h"
#include "MonthCalControl.h"
#include "platform_gui/gdi/Fonts.h"

namespace platform::gui {
namespace {

// A non-null wParam is a DC supplied by the caller, which is drawn into directly. Otherwise
// BeginPaint and EndPaint bracket the drawing and validate the update region.
void paint(MonthCalControl& control, WPARAM wParam) {
    if (const auto given = reinterpret_cast<HDC>(wParam)) {
        control.paint(given);
        return;
    }
    PAINTSTRUCT ps;
    if (!BeginPaint(control.window.handle, &ps)) return;
    control.paint(ps.hdc);
    EndPaint(control.window.handle, &ps);
}

// GET_X_LPARAM sign-extends, so a captured point left of or above the client area comes out
// negative.
QPoint pointOf(LPARAM lParam) {
    return QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

}  // namespace

// Returns nullopt for messages left to default handling, and for windows with no month calendar
// state or whose calendar widget is gone.
std::optional<LRESULT> monthCalProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam) {
    MonthCalControl* control = monthCalOf(window);
    if (!control || !control->calendar) return std::nullopt;
    switch (message) {
        case MCM_GETMINREQRECT:
            // A null lParam gets FALSE before any dereference.
            if (!lParam) return FALSE;
            control->getMinReqRect(*reinterpret_cast<RECT*>(lParam));
            return TRUE;
        case MCM_GETCURSEL:
            if (!lParam) return FALSE;
            control->getCurSel(*reinterpret_cast<SYSTEMTIME*>(lParam));
            return TRUE;
        case MCM_SETCURSEL:
            return lParam && control->setCurSel(*reinterpret_cast<const SYSTEMTIME*>(lParam));
        case MCM_SETRANGE:
            return lParam && control->setRange(wParam, reinterpret_cast<const SYSTEMTIME*>(lParam));
        case MCM_SETLOCALENAME:
            if (!lParam) return FALSE;
            // lParam is read as a null-terminated UTF-16 locale name.
            control->setLocale(QLocale(QString::fromUtf16(reinterpret_cast<const char16_t*>(lParam))));
            return TRUE;
        case kMonthCalDayState:
            control->askDayState();
            return 0;
        case WM_PAINT:
            paint(*control, wParam);
            return 0;
        case WM_ERASEBKGND:
            // The paint covers the whole client area.
            return 1;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // Focus first so keys reach the calendar. Capture keeps the release coming here even
            // outside the window, so it matches the press.
            if (GetFocus() != window.handle) SetFocus(window.handle);
            SetCapture(window.handle);
            control->press(pointOf(lParam));
            return 0;
        case WM_LBUTTONUP:
            if (GetCapture() == window.handle) ReleaseCapture();
            control->release(pointOf(lParam));
            return 0;
        case WM_KEYDOWN:
            control->key(static_cast<UINT>(wParam));
            return 0;
        case WM_SETFONT: {
            LOGFONTW description;
            const auto font = reinterpret_cast<HFONT>(wParam);
            if (font && GetObjectW(font, sizeof description, &description) == sizeof description) {
                control->calendar->setFont(qtFont(description));
            }
            // Returns nullopt even after applying the font, so default handling also sees
            // WM_SETFONT.
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace platform::gui
