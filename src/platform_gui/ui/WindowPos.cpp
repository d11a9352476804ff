// Geometry, z-order, visibility, styles and the other properties of windows.
#include <QApplication>
#include <QGuiApplication>
#include <algorithm>

#include "HostWidget.h"
#include "WindowObject.h"
#include "platform/errors/LastError.h"
#include "platform_gui/gdi/Region.h"

namespace platform::gui {
namespace {

// The switch in GetWindowLongPtrW and SetWindowLongPtrW reports this error for an index it does
// not handle.
constexpr DWORD kErrorInvalidIndex = 1413;       // ERROR_INVALID_INDEX
// GetDlgItem reports this error when no direct child has the requested id.
constexpr DWORD kErrorControlIdNotFound = 1421;  // ERROR_CONTROL_ID_NOT_FOUND

// The client area's top-left corner in the parent's client coordinates (in
// screen coordinates for a top-level window).
QPoint clientPosition(const WindowObject& window) {
    return QPoint(window.rect.left + window.client.left, window.rect.top + window.client.top);
}

// Keeps a sibling list ordered front to back and does nothing if window is not in it. HWND_TOP,
// HWND_TOPMOST and HWND_NOTOPMOST put it first and HWND_BOTTOM last. Any other handle places it
// right after that handle, or first if that handle is missing. The erase comes before the search,
// so insertAfter equal to window also lands first. Example: {A,B,C} with C after A erases C to
// {A,B} and inserts after A, giving {A,C,B}.
void moveInList(std::vector<HWND>& list, HWND window, HWND insertAfter) {
    const auto it = std::find(list.begin(), list.end(), window);
    if (it == list.end()) return;
    list.erase(it);
    if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        list.insert(list.begin(), window);
    } else if (insertAfter == HWND_BOTTOM) {
        list.push_back(window);
    } else {
        const auto after = std::find(list.begin(), list.end(), insertAfter);
        list.insert(after == list.end() ? list.begin() : after + 1, window);
    }
}

void setTopmost(WindowObject& window, bool topmost) {
    // Returns early when the bit already matches, so the Qt flag is only touched on a real change.
    if (topmost == ((window.exStyle & WS_EX_TOPMOST) != 0)) return;
    window.exStyle = topmost ? (window.exStyle | WS_EX_TOPMOST) : (window.exStyle & ~WS_EX_TOPMOST);
    if (!window.widget) return;
    // Changing a Qt window flag hides a shown widget, so visibility is read first and the widget
    // is shown again afterwards.
    const bool shown = window.widget->isVisible();
    window.widget->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    if (shown) window.widget->show();
}

void reorder(WindowObject& window, HWND insertAfter) {
    // A child's z-order is its place in the parent's children list, so the list is edited and the
    // sibling widgets are restacked. A child whose parent cannot be found is left alone.
    if (window.isChild()) {
        const auto parent = windowObject(window.parent);
        if (!parent) return;
        moveInList(parent->children, window.handle, insertAfter);
        restackChildren(*parent);
        return;
    }
    // A top-level window has no sibling list: TOPMOST and NOTOPMOST switch the stay-on-top state.
    // Then every value except HWND_BOTTOM, including a specific handle, just raises the widget.
    if (insertAfter == HWND_TOPMOST) setTopmost(window, true);
    if (insertAfter == HWND_NOTOPMOST) setTopmost(window, false);
    if (!window.widget) return;
    if (insertAfter == HWND_BOTTOM) {
        window.widget->lower();
    } else {
        window.widget->raise();
    }
}

// A window that appears (with the children it shows) is painted whole.
void becameVisible(WindowObject& window) {
    // framePending covers the frame as well. The client area is invalidated whole, in client
    // coordinates starting at (0,0).
    window.framePending = true;
    invalidate(window, QRegion(QRect(QPoint(0, 0), window.clientArea().size())), true, false);
    if (window.widget) window.widget->update();
    // Recursion reaches only children with WS_VISIBLE set. A hidden child is painted when it is
    // shown itself.
    for (const HWND handle : window.children) {
        if (const auto child = windowObject(handle); child && (child->style & WS_VISIBLE)) becameVisible(*child);
    }
}

// What a child showed before a move, a size or a hide and no longer covers
// is the parent's (and the siblings' under it) to paint again, as on
// Windows: else the parent's picture keeps the child's last paint there.
void exposeUncovered(const WindowObject& window, const RECT& oldRect, bool wasVisible, UINT flags) {
    // Only a child that was visible can have covered its parent. A top-level window's old area is
    // not this code's to repaint, and SWP_NOREDRAW asks for no painting.
    if (!wasVisible || !window.isChild() || (flags & SWP_NOREDRAW)) return;
    const auto parent = windowObject(window.parent);
    if (!parent) return;
    // oldRect and window.rect are both in the parent's client coordinates, so their difference is
    // the parent region itself. Example: {0,0,100,50} moved to {40,0,140,50} leaves the strip x
    // 0..39, 40x50.
    QRegion uncovered(oldRect.left, oldRect.top, oldRect.right - oldRect.left, oldRect.bottom - oldRect.top);
    // A child now hidden, by itself or through an ancestor, uncovers its whole old rectangle.
    if (isVisible(window)) uncovered -= QRect(window.rect.left, window.rect.top, window.width(), window.height());
    if (uncovered.isEmpty()) return;
    invalidate(*parent, uncovered, true, true);
}

void redrawAfterResize(WindowObject& window, const QRect& oldClient, UINT flags) {
    const QRect client = window.clientArea();
    const QRect whole(QPoint(0, 0), client.size());
    const bool widthChanged = client.width() != oldClient.width();
    const bool heightChanged = client.height() != oldClient.height();
    const UINT classStyle = window.windowClass.style;
    // The whole client area is repainted for SWP_NOCOPYBITS or SWP_FRAMECHANGED, for CS_HREDRAW on
    // a width change, or for CS_VREDRAW on a height change.
    if ((flags & (SWP_NOCOPYBITS | SWP_FRAMECHANGED)) || ((classStyle & CS_HREDRAW) && widthChanged) ||
        ((classStyle & CS_VREDRAW) && heightChanged)) {
        invalidate(window, whole, true, false);
    } else if (widthChanged || heightChanged) {
        // Only what the larger client area adds needs painting.
        invalidate(window, QRegion(whole).subtracted(QRect(QPoint(0, 0), oldClient.size())), true, false);
    }
}

QPoint windowOrigin(const WindowObject& window) {
    // The window's top-left corner in screen coordinates: the client origin minus the client
    // area's offset inside the window. GetWindowRect uses it.
    return clientOrigin(window) - QPoint(window.client.left, window.client.top);
}

}  // namespace

// Adds the client origins of the ancestors recursively, since a child's rect is relative to its
// parent's client area. A top-level rect is already in screen coordinates. Example: a top-level
// window at left 100 with client left 5 gives 105; its child at left 10 with client left 2 gives
// 105+12=117. A child whose parent is not found keeps its parent-relative position.
QPoint clientOrigin(const WindowObject& window) {
    const QPoint position = clientPosition(window);
    if (!window.isChild()) return position;
    const auto parent = anyWindowObject(window.parent);
    return parent ? clientOrigin(*parent) + position : position;
}

// A child's rect is relative to the parent's client area, but its widget is placed relative to the
// parent window's corner, so the parent's client offset is added. Example: parent client left 3
// and child left 10 give widget x 13. A top-level rect is used as it stands.
QRect widgetGeometry(const WindowObject& window) {
    QPoint at(window.rect.left, window.rect.top);
    if (window.isChild()) {
        if (const auto parent = anyWindowObject(window.parent)) at += QPoint(parent->client.left, parent->client.top);
    }
    return QRect(at, QSize(window.width(), window.height()));
}

// True only when WS_VISIBLE is set on the window and on each ancestor up the child chain. A child
// whose parent is not found counts as hidden. Owners are not consulted.
bool isVisible(const WindowObject& window) {
    if (!(window.style & WS_VISIBLE)) return false;
    if (!window.isChild()) return true;
    const auto parent = anyWindowObject(window.parent);
    return parent && isVisible(*parent);
}

// True when the window or any ancestor reached through child links is being destroyed. The walk
// stops at a top-level window or at a parent that is not found.
bool beingDestroyed(const WindowObject& window) {
    if (window.destroying) return true;
    for (auto parent = window.isChild() ? anyWindowObject(window.parent) : nullptr; parent;
         parent = parent->isChild() ? anyWindowObject(parent->parent) : nullptr) {
        if (parent->destroying) return true;
    }
    return false;
}

// Copies the object's state onto its Qt widget: geometry, native placement, enabled state, mask
// and visibility. Child widgets are then re-placed because widgetGeometry adds this window's
// client offset to their positions, and that offset may have changed.
void updateWidget(WindowObject& window) {
    HostWidget* widget = window.widget;
    if (!widget) return;
    widget->placeAt(widgetGeometry(window));
    if (window.native) window.native->place(window.clientArea());
    // Qt disables a widget's child windows with it, but a window owned by a
    // disabled window (a modal dialog's owner) must still take input: a
    // disabled top-level window refuses input itself (HostWidget).
    if (window.isChild()) widget->setEnabled(!(window.style & WS_DISABLED));
    // Without a shape, any mask set by an earlier SetWindowRgn is removed.
    if (window.shape) {
        widget->setMask(*window.shape);
    } else {
        widget->clearMask();
    }
    const bool shown = (window.style & WS_VISIBLE) != 0;
    // An iconic shown top-level window is shown minimized. One no longer iconic but still
    // minimized in Qt goes through showNormal, since setVisible alone would not restore it. All
    // other cases follow WS_VISIBLE.
    if (!window.isChild() && shown && window.iconic) {
        widget->showMinimized();
    } else if (!window.isChild() && shown && widget->isMinimized()) {
        widget->showNormal();
    } else {
        widget->setVisible(shown);
    }
    for (const HWND handle : window.children) {
        if (const auto child = windowObject(handle); child && child->widget) {
            child->widget->placeAt(widgetGeometry(*child));
        }
    }
}

void restackChildren(WindowObject& parent) {
    // children runs front to back, so raising from the last one to the first leaves the first on
    // top. Children without a widget are skipped.
    for (auto it = parent.children.rbegin(); it != parent.children.rend(); ++it) {
        if (const auto child = windowObject(*it); child && child->widget) child->widget->raise();
    }
}

void recalcClient(WindowObject& window, BOOL calcValidRects) {
    // The window procedure answers WM_NCCALCSIZE. All three rectangles start as the window rect in
    // parent coordinates, and rgrc[0] comes back as the client area.
    NCCALCSIZE_PARAMS params;
    params.rgrc[0] = params.rgrc[1] = params.rgrc[2] = window.rect;
    dispatch(window, WM_NCCALCSIZE, static_cast<WPARAM>(calcValidRects), reinterpret_cast<LPARAM>(&params));
    const RECT& r = params.rgrc[0];
    // The answer is stored relative to the window's corner and clamped inside the window, with
    // right not below left and bottom not below top. Example: rect {10,10,110,60} and answer
    // {12,30,108,58} give client {2,20,98,48}.
    const int left = std::clamp<int>(r.left - window.rect.left, 0, window.width());
    const int top = std::clamp<int>(r.top - window.rect.top, 0, window.height());
    window.client = RECT{left, top, std::clamp<int>(r.right - window.rect.left, left, window.width()),
                         std::clamp<int>(r.bottom - window.rect.top, top, window.height())};
}

}  // namespace platform::gui

using namespace platform::gui;

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    const auto object = windowObject(window);
    if (!object) return FALSE;
    WindowObject& w = *object;
    WINDOWPOS pos{window, insertAfter, x, y, cx, cy, flags};
    // SWP_NOMOVE and SWP_NOSIZE fill pos with the current values, so WM_WINDOWPOSCHANGING sees the
    // real target.
    if (flags & SWP_NOMOVE) {
        pos.x = w.rect.left;
        pos.y = w.rect.top;
    }
    if (flags & SWP_NOSIZE) {
        pos.cx = w.width();
        pos.cy = w.height();
    }
    if (!(flags & SWP_NOSENDCHANGING)) dispatch(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    // While the window is being destroyed, only a hide is still carried out; any other change
    // returns FALSE.
    if (w.destroying && !(pos.flags & SWP_HIDEWINDOW)) return FALSE;
    // The WM_WINDOWPOSCHANGING handler may have rewritten pos, and its flags and values are what
    // gets applied from here on.
    flags = pos.flags;
    // These snapshots are taken before anything changes. They decide the SWP_NOCLIENT* flags,
    // which repaint is done and what exposeUncovered gives back to the parent.
    const QRect oldClient = w.clientArea();
    const QPoint oldClientPosition = QPoint(w.rect.left + w.client.left, w.rect.top + w.client.top);
    const bool wasVisible = isVisible(w);
    const RECT oldRect = w.rect;
    // A move keeps the current size. A resize then anchors at the possibly new left and top, and
    // negative sizes become 0.
    if (!(flags & SWP_NOMOVE)) w.rect = RECT{pos.x, pos.y, pos.x + (w.rect.right - w.rect.left), pos.y + w.height()};
    if (!(flags & SWP_NOSIZE))
        w.rect = RECT{w.rect.left, w.rect.top, w.rect.left + std::max(0, pos.cx), w.rect.top + std::max(0, pos.cy)};
    // Only a real size change calls resizePicture. A real size change or SWP_FRAMECHANGED
    // recomputes the client area.
    const bool resized = (oldRect.right - oldRect.left) != w.width() || (oldRect.bottom - oldRect.top) != w.height();
    if (resized || (flags & SWP_FRAMECHANGED)) recalcClient(w, TRUE);
    if (resized) resizePicture(w);
    if (!(flags & SWP_NOZORDER)) reorder(w, pos.hwndInsertAfter);
    // If both SWP_SHOWWINDOW and SWP_HIDEWINDOW are given, hide wins because it is applied last.
    if (flags & SWP_SHOWWINDOW) w.style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) w.style &= ~WS_VISIBLE;
    // The attribute is set on every call, so a later show without SWP_NOACTIVATE activates again.
    if (!w.isChild() && w.widget) w.widget->setAttribute(Qt::WA_ShowWithoutActivating, (flags & SWP_NOACTIVATE) != 0);
    // Must follow the style changes so the widget's visibility matches WS_VISIBLE.
    updateWidget(w);
    const bool visible = isVisible(w);
    // A window that has just appeared is painted whole and, if it is top-level and allowed to
    // activate, raised and activated. A window that was already visible gets only the repaint the
    // resize calls for, unless SWP_NOREDRAW is given.
    if (visible && !wasVisible) {
        becameVisible(w);
        if (!w.isChild() && !(flags & SWP_NOACTIVATE) && w.widget) {
            w.widget->raise();
            w.widget->activateWindow();
        }
    } else if (visible && !(flags & SWP_NOREDRAW)) {
        redrawAfterResize(w, oldClient, flags);
        if (resized || (flags & SWP_FRAMECHANGED)) {
            w.framePending = true;
            if (w.widget) w.widget->update();
        }
    }
    // A hidden window drops its pending update region and erase; becameVisible invalidates
    // everything when it is shown again.
    if (!visible) {
        w.update = QRegion();
        w.erasePending = false;
    }
    exposeUncovered(w, oldRect, wasVisible, flags);
    const QPoint clientPosition(w.rect.left + w.client.left, w.rect.top + w.client.top);
    // The flags and rectangle are refilled from the result. Example: a 10-pixel move at the same
    // size adds SWP_NOCLIENTSIZE but not SWP_NOCLIENTMOVE, so WM_WINDOWPOSCHANGED reports what
    // happened rather than what was asked.
    if (w.clientArea().size() == oldClient.size()) flags |= SWP_NOCLIENTSIZE;
    if (clientPosition == oldClientPosition) flags |= SWP_NOCLIENTMOVE;
    pos.flags = flags;
    pos.x = w.rect.left;
    pos.y = w.rect.top;
    pos.cx = w.width();
    pos.cy = w.height();
    dispatch(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    // Leaves z-order and activation alone; repaint FALSE becomes SWP_NOREDRAW.
    return SetWindowPos(window, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

namespace {
// The window last asked to come to the front; the window system may not
// have answered yet, or (Wayland) not at all.
HWND activationRequest = nullptr;
}  // namespace

BOOL SetForegroundWindow(HWND window) {
    const auto object = windowObject(window);
    // Only a top-level window with a widget can be brought forward. Its handle is remembered so
    // GetActiveWindow can report it before, or without, an answer from the window system.
    if (!object || object->isChild() || !object->widget) return FALSE;
    object->widget->raise();
    object->widget->activateWindow();
    activationRequest = window;
    // Wayland lets no program activate its own windows: the request is
    // ignored there, so it is not reported as done.
    return QGuiApplication::platformName().startsWith(u"wayland") ? FALSE : TRUE;
}

HWND GetActiveWindow() {
    // Nothing is active when called off the UI thread.
    if (!onUiThread()) return nullptr;
    // Qt's active window wins when it is a HostWidget whose handle is still a window. Otherwise
    // the last request is returned while it still exists.
    if (const auto* host = dynamic_cast<HostWidget*>(QApplication::activeWindow())) {
        if (IsWindow(host->window())) return host->window();
    }
    return IsWindow(activationRequest) ? activationRequest : nullptr;
}

namespace {
// Whether the user can work in the top-level window: it is shown and takes
// activation, unlike a drop list or a tooltip.
bool takesActivation(const WindowObject& window) {
    // Hidden and WS_EX_NOACTIVATE windows are excluded, and so is a popup that is also a tool
    // window.
    if (!isVisible(window) || (window.exStyle & WS_EX_NOACTIVATE)) return false;
    return !((window.style & WS_POPUP) && (window.exStyle & WS_EX_TOOLWINDOW));
}
}  // namespace

// Walks down ownership: at each level it takes the last window in owned order that takes
// activation and continues from it. It returns the first window that owns no such window, which is
// window itself when nothing qualifies, and null only for an unknown handle. Example: A owns B
// (shown) then C (hidden): C is skipped, B is chosen and returned.
HWND platform::gui::lastActivePopup(HWND window) {
    auto object = windowObject(window);
    while (object) {
        std::shared_ptr<WindowObject> popup;
        for (auto owned = object->owned.rbegin(); owned != object->owned.rend() && !popup; ++owned) {
            const auto candidate = windowObject(*owned);
            if (candidate && takesActivation(*candidate)) popup = candidate;
        }
        if (!popup) return object->handle;
        object = popup;
    }
    return nullptr;
}

void platform::gui::activateBlockingPopup(HWND window) {
    const auto object = windowObject(window);
    // Acts only on a disabled top-level window, as a modal dialog's owner is.
    if (!object || object->isChild() || !(object->style & WS_DISABLED)) return;
    const HWND popup = lastActivePopup(window);
    // The blocking popup is brought forward only when it is a different window and enabled.
    if (popup != window && IsWindowEnabled(popup)) SetForegroundWindow(popup);
}

BOOL ShowWindow(HWND window, int command) {
    const auto object = windowObject(window);
    if (!object) return FALSE;
    WindowObject& w = *object;
    // The return value is the old WS_VISIBLE bit alone, not visibility through ancestors.
    const bool wasVisible = (w.style & WS_VISIBLE) != 0;
    const bool show = command != SW_HIDE;
    const bool wasIconic = w.iconic;
    // Minimize commands set iconic and restore, normal and maximize commands clear it; other
    // commands leave it as it is.
    if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE) w.iconic = true;
    if (command == SW_RESTORE || command == SW_SHOWNORMAL || command == SW_SHOWMAXIMIZED) w.iconic = false;
    // WM_SHOWWINDOW is sent only when the visible bit will change, and before the change. Its
    // handler may destroy the window, which the IsWindow check then stops at.
    if (show != wasVisible) dispatch(w, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!IsWindow(window)) return wasVisible ? TRUE : FALSE;
    UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    // SW_HIDE and the no-activate show and minimize commands add SWP_NOACTIVATE; position, size
    // and z-order are left untouched.
    if (command == SW_HIDE || command == SW_SHOWNA || command == SW_SHOWNOACTIVATE || command == SW_SHOWMINNOACTIVE ||
        command == SW_MINIMIZE) {
        flags |= SWP_NOACTIVATE;
    }
    SetWindowPos(window, nullptr, 0, 0, 0, 0, flags);
    // A change of iconic state is reported as WM_SIZE: SIZE_MINIMIZED with 0, or SIZE_RESTORED
    // with the client width in the low word and the height in the high word.
    if (w.iconic != wasIconic && IsWindow(window)) {
        const QRect client = w.clientArea();
        dispatch(w, WM_SIZE, w.iconic ? SIZE_MINIMIZED : SIZE_RESTORED,
                 w.iconic ? 0 : MAKELPARAM(static_cast<WORD>(client.width()), static_cast<WORD>(client.height())));
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
    const auto object = windowObject(window);
    return object && isVisible(*object) ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
    const auto object = windowObject(window);
    return object && object->iconic ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    const auto object = windowObject(window);
    if (!object) return FALSE;
    const bool wasDisabled = (object->style & WS_DISABLED) != 0;
    // Returns whether the window was disabled before. A request for the current state changes
    // nothing and sends no WM_ENABLE.
    if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
    object->style = enable ? (object->style & ~WS_DISABLED) : (object->style | WS_DISABLED);
    updateWidget(*object);
    // WM_ENABLE goes out after the style and the widget have already changed.
    dispatch(*object, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
    const auto object = windowObject(window);
    return object && !(object->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    const auto object = windowObject(window);
    if (!object || !rect) return FALSE;
    // Screen coordinates, for children too.
    const QPoint at = windowOrigin(*object);
    *rect = RECT{at.x(), at.y(), at.x() + object->width(), at.y() + object->height()};
    return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
    const auto object = windowObject(window);
    if (!object || !rect) return FALSE;
    const QRect client = object->clientArea();
    *rect = RECT{0, 0, client.width(), client.height()};
    return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
    const auto object = windowObject(window);
    if (!object || !point) return FALSE;
    const QPoint origin = clientOrigin(*object);
    *point = POINT{point->x + origin.x(), point->y + origin.y()};
    return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
    const auto object = windowObject(window);
    if (!object || !point) return FALSE;
    const QPoint origin = clientOrigin(*object);
    *point = POINT{point->x - origin.x(), point->y - origin.y()};
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    QPoint shift;
    // A null from or to stands for the screen and adds nothing; an unknown handle returns 0 before
    // any point is touched. shift is from's client origin minus to's. Example: origins (100,50)
    // and (30,20) give shift (70,30).
    for (const auto& [window, sign] : {std::pair{from, 1}, std::pair{to, -1}}) {
        if (!window) continue;
        const auto object = windowObject(window);
        if (!object) return 0;
        shift += sign * clientOrigin(*object);
    }
    for (UINT i = 0; points && i < count; ++i) points[i] = POINT{points[i].x + shift.x(), points[i].y + shift.y()};
    // Cleared so that a zero shift, which returns 0, can be told apart from failure.
    SetLastError(ERROR_SUCCESS);
    return MAKELONG(static_cast<WORD>(shift.x()), static_cast<WORD>(shift.y()));
}

int SetWindowRgn(HWND window, HRGN region, BOOL redraw) {
    const auto object = windowObject(window);
    if (!object) return 0;
    // The caller's handle is deleted here and must not be used again. A null region clears the
    // shape.
    if (region) {
        object->shape = regionOf(region);
        // The window owns the region from now on.
        DeleteObject(region);
    } else {
        object->shape.reset();
    }
    updateWidget(*object);
    // redraw repaints the whole window, and only when it is visible.
    if (redraw && isVisible(*object)) becameVisible(*object);
    return 1;
}

int GetWindowRgn(HWND window, HRGN region) {
    const auto object = windowObject(window);
    // ERROR when the window has no shape or region is not a region object. Otherwise the shape is
    // copied into the caller's region under the GDI mutex, and its kind is returned.
    if (!object || !object->shape) return ERROR;
    const auto target = gdiObject<RegionObject>(region);
    if (!target) return ERROR;
    std::lock_guard lock(gdiMutex());
    target->region = *object->shape;
    return regionKind(target->region);
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    const auto object = windowObject(window);
    if (!object) return 0;
    switch (index) {
        case GWL_STYLE:
            return static_cast<LONG>(object->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(object->exStyle);
        case GWL_ID:
            // A top-level window reports id 0 even if it has one stored.
            return object->isChild() ? static_cast<LONG_PTR>(object->id) : 0;
        case GWL_USERDATA:
            return object->userData;
        case GWL_HWNDPARENT:
            // Gives a child's parent and a top-level window's owner.
            return reinterpret_cast<LONG_PTR>(object->isChild() ? object->parent : object->owner);
        case GWL_WNDPROC:
        // These two give 0 without setting an error; any other unlisted index sets
        // kErrorInvalidIndex.
        case GWL_HINSTANCE:
            return 0;
        default:
            SetLastError(kErrorInvalidIndex);
            return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    const auto object = windowObject(window);
    if (!object) return 0;
    WindowObject& w = *object;
    switch (index) {
        case GWL_STYLE:
        case GWL_EXSTYLE: {
            DWORD& word = index == GWL_STYLE ? w.style : w.exStyle;
            STYLESTRUCT change{word, static_cast<DWORD>(value)};
            // The WM_STYLECHANGING handler may rewrite styleNew, and its version is what gets
            // applied.
            dispatch(w, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
            const DWORD old = word;
            const bool wasVisible = isVisible(w);
            // Whether a window is a child is fixed when it is made.
            DWORD next = change.styleNew;
            // WS_CHILD is kept at its old value whatever was asked.
            if (index == GWL_STYLE) next = (next & ~WS_CHILD) | (old & WS_CHILD);
            if (index == GWL_EXSTYLE) {
                // setTopmost compares with the still unchanged exStyle, so the Qt flag changes
                // only when WS_EX_TOPMOST really flips.
                setTopmost(w, (next & WS_EX_TOPMOST) != 0);
            }
            word = next;
            change.styleNew = next;
            updateWidget(w);
            // A window that became visible through the new style is painted whole, as in
            // SetWindowPos.
            if (!wasVisible && isVisible(w)) becameVisible(w);
            dispatch(w, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
            // Returns the old word; WM_STYLECHANGED carries the style actually applied.
            return static_cast<LONG>(old);
        }
        case GWL_ID: {
            const UINT old = w.id;
            w.id = static_cast<UINT>(value);
            return static_cast<LONG_PTR>(old);
        }
        case GWL_USERDATA:
            return std::exchange(w.userData, value);
        default:
            // GWL_WNDPROC, GWL_HINSTANCE and GWL_HWNDPARENT cannot be set here and fall through to
            // this error.
            SetLastError(kErrorInvalidIndex);
            return 0;
    }
}

LONG GetWindowLongW(HWND window, int index) {
    // Truncates the pointer-sized value to LONG.
    return static_cast<LONG>(GetWindowLongPtrW(window, index));
}
LONG SetWindowLongW(HWND window, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}

HWND GetParent(HWND window) {
    const auto object = windowObject(window);
    if (!object) return nullptr;
    if (object->isChild()) return object->parent;
    // A top-level window reports its owner only with WS_POPUP, and null otherwise.
    return (object->style & WS_POPUP) ? object->owner : nullptr;
}

HWND GetWindow(HWND window, UINT relation) {
    const auto object = windowObject(window);
    if (!object) return nullptr;
    // GW_CHILD gives the first child, the top of the z-order.
    if (relation == GW_CHILD) return object->children.empty() ? nullptr : object->children.front();
    if (relation == GW_OWNER) return object->owner;
    const auto parent = object->isChild() ? windowObject(object->parent) : nullptr;
    // Sibling relations need a parent, so a top-level window gets null for them.
    if (!parent) return nullptr;
    const std::vector<HWND>& siblings = parent->children;
    const auto it = std::find(siblings.begin(), siblings.end(), window);
    switch (relation) {
        case GW_HWNDFIRST:
            return siblings.front();
        case GW_HWNDLAST:
            return siblings.back();
        case GW_HWNDNEXT:
            // children runs front to back, so GW_HWNDNEXT is the next window lower in z-order.
            return it + 1 < siblings.end() ? *(it + 1) : nullptr;
        case GW_HWNDPREV:
            return it != siblings.begin() ? *(it - 1) : nullptr;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

HWND GetDlgItem(HWND dialog, int id) {
    const auto object = windowObject(dialog);
    if (!object) return nullptr;
    // Searches direct children only and returns the first match in z-order. The id is compared as
    // UINT, so a negative id matches its unsigned value.
    for (const HWND child : object->children) {
        if (const auto c = windowObject(child); c && c->id == static_cast<UINT>(id)) return child;
    }
    SetLastError(kErrorControlIdNotFound);
    return nullptr;
}

int GetDlgCtrlID(HWND window) {
    const auto object = windowObject(window);
    return object && object->isChild() ? static_cast<int>(object->id) : 0;
}

BOOL IsChild(HWND parent, HWND window) {
    auto object = windowObject(window);
    // Follows child links only, so an owned window never counts as a descendant and a window is
    // not its own child.
    while (object && object->isChild()) {
        if (object->parent == parent) return TRUE;
        object = windowObject(object->parent);
    }
    return FALSE;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    const auto object = windowObject(window);
    if (!object) return FALSE;
    // A null text is sent as an empty string. The result is the window procedure's answer to
    // WM_SETTEXT.
    return dispatch(*object, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int count) {
    const auto object = windowObject(window);
    // count is the buffer size in characters and goes out as WPARAM; the result is WM_GETTEXT's
    // answer.
    if (!object || !buffer || count <= 0) return 0;
    return static_cast<int>(
        dispatch(*object, WM_GETTEXT, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND window) {
    const auto object = windowObject(window);
    // The length comes from the window procedure's WM_GETTEXTLENGTH answer.
    return object ? static_cast<int>(dispatch(*object, WM_GETTEXTLENGTH, 0, 0)) : 0;
}
