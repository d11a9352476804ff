// Mouse, focus and capture.
#include <cstdlib>

#include "HostWidget.h"
#include "SystemMetrics.h"
#include "WindowObject.h"
#include "platform/LastError.h"

namespace platform::gui {
namespace {

HWND captureWindow = nullptr;
HWND focusWindow = nullptr;

bool isButtonDown(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

// The second press of a double click: same button, soon enough and close
// enough to the first.
bool secondPress(const ClickRecord& last, UINT message, uint64_t time, QPoint at) {
    return last.downMessage == message && time - last.time <= GetDoubleClickTime() &&
           std::abs(at.x() - last.at.x()) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
           std::abs(at.y() - last.at.y()) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
}

void changeFocus(HWND to) {
    const HWND from = focusWindow;
    if (from == to) return;
    focusWindow = to;
    if (const auto old = windowObject(from)) dispatch(*old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(to), 0);
    if (const auto now = windowObject(to); now && focusWindow == to) {
        dispatch(*now, WM_SETFOCUS, reinterpret_cast<WPARAM>(from), 0);
    }
}

}  // namespace

void deliverMouse(WindowObject& window, UINT message, QPoint windowPoint, WPARAM keys, uint64_t time) {
    const QPoint screen = clientOrigin(window) - QPoint(window.client.left, window.client.top) + windowPoint;
    const bool captured = captureWindow == window.handle;
    const LRESULT hit = captured ? HTCLIENT
                                 : dispatch(window, WM_NCHITTEST, 0,
                                            MAKELPARAM(static_cast<WORD>(screen.x()), static_cast<WORD>(screen.y())));
    if (window.destroying || hit == HTNOWHERE || hit == HTTRANSPARENT || hit == HTERROR) return;
    const bool client = hit == HTCLIENT;
    UINT sent = message;
    if (isButtonDown(message)) {
        if (secondPress(window.lastClick, message, time, windowPoint)) {
            // Without CS_DBLCLKS the second press stays a plain press.
            if (!client || (window.windowClass.style & CS_DBLCLKS)) sent = message + 2;
            window.lastClick = ClickRecord{};
        } else {
            window.lastClick = ClickRecord{message, time, windowPoint};
        }
    }
    if (client) {
        const QPoint at = windowPoint - QPoint(window.client.left, window.client.top);
        dispatch(window, sent, keys, MAKELPARAM(static_cast<WORD>(at.x()), static_cast<WORD>(at.y())));
    } else {
        dispatch(window, sent - WM_MOUSEMOVE + WM_NCMOUSEMOVE, static_cast<WPARAM>(hit),
                 MAKELPARAM(static_cast<WORD>(screen.x()), static_cast<WORD>(screen.y())));
    }
}

void focusFromQt(HWND window, bool gained) {
    if (gained) {
        changeFocus(window);
    } else if (focusWindow == window) {
        changeFocus(nullptr);
    }
}

void captureLost(HWND window) {
    if (captureWindow == window) captureWindow = nullptr;
    if (focusWindow == window) focusWindow = nullptr;
}

}  // namespace platform::gui

using namespace platform::gui;

HWND SetFocus(HWND window) {
    const HWND previous = GetFocus();
    if (window) {
        const auto object = windowObject(window);
        if (!object) return nullptr;
        if (object->widget) object->widget->setFocus(Qt::OtherFocusReason);
    }
    changeFocus(window);
    return previous;
}

HWND GetFocus() {
    return anyWindowObject(focusWindow) ? focusWindow : nullptr;
}

HWND SetCapture(HWND window) {
    const auto object = windowObject(window);
    if (!object) return nullptr;
    const HWND previous = GetCapture();
    if (previous == window) return previous;
    if (const auto old = windowObject(previous); old && old->widget) old->widget->releaseMouse();
    captureWindow = window;
    if (object->widget && object->widget->isVisible()) object->widget->grabMouse();
    if (const auto old = windowObject(previous)) dispatch(*old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    return previous;
}

BOOL ReleaseCapture() {
    const HWND previous = GetCapture();
    captureWindow = nullptr;
    if (const auto old = windowObject(previous)) {
        if (old->widget) old->widget->releaseMouse();
        dispatch(*old, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture() {
    return anyWindowObject(captureWindow) ? captureWindow : nullptr;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto object = windowObject(track->hwndTrack);
    if (!object) return FALSE;
    if (track->dwFlags & TME_LEAVE) object->trackLeave = !(track->dwFlags & TME_CANCEL);
    return TRUE;
}
