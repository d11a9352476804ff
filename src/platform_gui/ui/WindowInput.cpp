// Mouse, focus and capture.
#include <array>
#include <cstdlib>
#include <optional>

#include "CWnd.h"
#include "Cursors.h"
#include "HostWidget.h"
#include "SystemMetrics.h"
#include "SystemMove.h"
#include "WindowObject.h"
#include "platform/errors/LastError.h"

namespace platform::gui {
namespace {

HWND captureWindow = nullptr;
HWND focusWindow = nullptr;
// A caption or bottom-edge drag the layer carries out itself (no window
// manager to do it).
struct ManualMove {
    HWND window;
    QPoint pointer;  // screen point of the press
    QPoint origin;   // the window's place at the press
    // The window's size at the press when the drag sizes it instead.
    std::optional<QSize> sizing;
};
std::optional<ManualMove> moving;

// The bottom edge follows the pointer; the window may correct the new
// rectangle (WM_SIZING) before it is applied.
void followSizing(WindowObject& window, const ManualMove& drag, QPoint screen) {
    RECT wanted{drag.origin.x(), drag.origin.y(), drag.origin.x() + drag.sizing->width(),
                drag.origin.y() + std::max(0, drag.sizing->height() + screen.y() - drag.pointer.y())};
    dispatch(window, WM_SIZING, WMSZ_BOTTOM, reinterpret_cast<LPARAM>(&wanted));
    if (window.destroying) return;
    SetWindowPos(drag.window, nullptr, wanted.left, wanted.top, wanted.right - wanted.left, wanted.bottom - wanted.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Follows the pointer while a manual move runs; true when it took the message.
bool followMove(UINT message, QPoint screen) {
    if (!moving) return false;
    const auto object = windowObject(moving->window);
    if (!object || object->destroying) {
        moving.reset();
        return false;
    }
    const QPoint to = moving->origin + (screen - moving->pointer);
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONUP) {
        if (moving->sizing)
            followSizing(*object, *moving, screen);
        else
            SetWindowPos(moving->window, nullptr, to.x(), to.y(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (message == WM_LBUTTONUP) {
        if (object->widget && captureWindow != moving->window) object->widget->releaseMouse();
        moving.reset();
    }
    return true;
}

// Where the last mouse message dispatched put the pointer (screen).
QPoint lastPointer;

// The keys and buttons as the messages dispatched so far left them.
std::array<bool, 256> keysDown{};

void noteButton(UINT message) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            keysDown[VK_LBUTTON] = message == WM_LBUTTONDOWN;
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            keysDown[VK_RBUTTON] = message == WM_RBUTTONDOWN;
            break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            keysDown[VK_MBUTTON] = message == WM_MBUTTONDOWN;
            break;
        default:
            break;
    }
}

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

// Offers the message to the target and its ancestors up to the top-level
// window; true when one of them consumed it.
bool preTranslate(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{target, message, wParam, lParam};
    for (HWND window = target; window;) {
        const auto object = windowObject(window);
        if (!object) return false;
        if (CWnd* handler = CWnd::FromHandlePermanent(window); handler && handler->PreTranslateMessage(&msg)) {
            return true;
        }
        if (!object->isChild()) break;
        window = object->parent;
    }
    return false;
}

// A press on a child window tells each ancestor, nearest first, until a
// window marked WS_EX_NOPARENTNOTIFY; the point is in the receiver's client
// coordinates. A double click's second press counts as a press.
void notifyParents(const WindowObject& window, UINT press, QPoint screen) {
    auto child = windowObject(window.handle);
    while (child && child->isChild() && !(child->exStyle & WS_EX_NOPARENTNOTIFY)) {
        const auto parent = windowObject(child->parent);
        if (!parent || parent->destroying) return;
        const QPoint at = screen - clientOrigin(*parent);
        dispatch(*parent, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<WORD>(press), 0),
                 MAKELPARAM(static_cast<WORD>(at.x()), static_cast<WORD>(at.y())));
        child = parent;
    }
}

void sendInput(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
    if (preTranslate(target, message, wParam, lParam)) return;
    if (const auto object = windowObject(target); object && !object->destroying) {
        dispatch(*object, message, wParam, lParam);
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
    if (message == WM_MOUSEMOVE && !captured) {
        dispatch(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window.handle),
                 MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(WM_MOUSEMOVE)));
        if (window.destroying) return;
    }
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
    if (isButtonDown(message)) {
        notifyParents(window, message, screen);
        if (window.destroying) return;
    }
    if (client) {
        const QPoint at = windowPoint - QPoint(window.client.left, window.client.top);
        const LPARAM point = MAKELPARAM(static_cast<WORD>(at.x()), static_cast<WORD>(at.y()));
        if (window.native && window.native->takeMouse(sent, point)) return;
        sendInput(window.handle, sent, keys, point);
    } else {
        sendInput(window.handle, sent - WM_MOUSEMOVE + WM_NCMOUSEMOVE, static_cast<WPARAM>(hit),
                  MAKELPARAM(static_cast<WORD>(screen.x()), static_cast<WORD>(screen.y())));
    }
}

void mouseFromQt(HWND receiver, UINT message, QPoint screen, WPARAM keys, uint64_t time) {
    noteButton(message);
    lastPointer = screen;
    if (isButtonDown(message)) forgetSystemMove();
    if (message == WM_LBUTTONUP) endSystemMoveOnRelease(screen);
    if (followMove(message, screen)) return;
    // While a window holds the capture it gets every mouse message, whichever
    // widget Qt gave it to.
    const HWND target = GetCapture() ? captureWindow : receiver;
    const auto object = windowObject(target);
    if (!object || object->destroying) return;
    setPointerWindow(target);
    const QPoint windowOrigin = clientOrigin(*object) - QPoint(object->client.left, object->client.top);
    deliverMouse(*object, message, screen - windowOrigin, keys, time);
}

void startManualMove(WindowObject& window, QPoint screen) {
    moving = ManualMove{window.handle, screen, QPoint(window.rect.left, window.rect.top), std::nullopt};
    // Moves beyond the window (the pointer outruns it) still belong to the move.
    if (window.widget) window.widget->grabMouse();
}

void startManualBottomSizing(WindowObject& window, QPoint screen) {
    moving = ManualMove{window.handle, screen, QPoint(window.rect.left, window.rect.top),
                        QSize(window.width(), window.height())};
    if (window.widget) window.widget->grabMouse();
}

void wheelFromQt(HWND receiver, WPARAM wParam, LPARAM lParam) {
    // The wheel turns the focus window's content, wherever the pointer is.
    sendInput(GetFocus() ? focusWindow : receiver, WM_MOUSEWHEEL, wParam, lParam);
}

void keyFromQt(HWND receiver, UINT vk, bool down, const QString& text) {
    const LPARAM flags = (down ? 0 : static_cast<LPARAM>(0xC0000000u)) | 1;
    if (vk) {
        keysDown[vk & 0xFF] = down;
        sendInput(GetFocus() ? focusWindow : receiver, down ? WM_KEYDOWN : WM_KEYUP, vk, flags);
    }
    if (!down) return;
    // A handler of the key may have moved the focus: the characters go where it is now.
    for (const QChar c : text) sendInput(GetFocus() ? focusWindow : receiver, WM_CHAR, c.unicode(), flags);
}

void focusFromQt(HWND window, bool gained) {
    if (gained) {
        changeFocus(window);
    } else if (focusWindow == window) {
        changeFocus(nullptr);
    }
}

void pointerFromOutside(QPoint screen) {
    lastPointer = screen;
}

void captureLost(HWND window) {
    if (captureWindow == window) ReleaseCapture();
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
        // The leave held back during the capture, when the pointer is outside
        // now: posted, as the system does, so the window finishes the message
        // that released the capture before it hears of the leave.
        RECT rect;
        if (old->trackLeave && !old->destroying && GetWindowRect(previous, &rect) &&
            !QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top).contains(lastPointer)) {
            old->trackLeave = false;
            PostMessageW(previous, WM_MOUSELEAVE, 0, 0);
        }
    }
    return TRUE;
}

SHORT GetKeyState(int key) {
    return keysDown[static_cast<size_t>(key) & 0xFF] ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetAsyncKeyState(int key) {
    return GetKeyState(key);
}

BOOL GetCursorPos(LPPOINT point) {
    if (!point) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *point = POINT{lastPointer.x(), lastPointer.y()};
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
