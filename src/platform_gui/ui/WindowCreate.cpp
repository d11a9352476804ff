// Making and destroying windows.
#include <QPointer>
#include <algorithm>

#include "CWnd.h"
#include "ControlKinds.h"
#include "HostWidget.h"
#include "WindowObject.h"
#include "platform/errors/LastError.h"

namespace platform::gui {
namespace {

// Set when WS_CHILD is asked for with no parent handle at all.
constexpr DWORD kErrorChildWithoutParent = 1406;  // ERROR_TLW_WITH_WSCHILD

// Follows parent links while the window is a child. When a parent handle no longer resolves, it
// stops at the last window that did; it gives null only for an unknown starting handle.
HWND topLevelOf(HWND window) {
    auto object = windowObject(window);
    while (object && object->isChild()) {
        auto parent = windowObject(object->parent);
        if (!parent) break;
        object = parent;
    }
    return object ? object->handle : nullptr;
}

// Every top-level window is frameless. For example, WS_POPUP with WS_EX_TOOLWINDOW gives
// FramelessWindowHint, ToolTip and WindowDoesNotAcceptFocus, while WS_EX_TOOLWINDOW without
// WS_POPUP gives Qt::Tool.
Qt::WindowFlags topLevelFlags(DWORD style, DWORD exStyle, bool owned) {
    Qt::WindowFlags flags = Qt::FramelessWindowHint;
    // A tool popup (the toolkit's tooltip window) and a WS_EX_NOACTIVATE
    // window (a combo box's drop list) never take activation or focus,
    // whatever the window manager would do with a tool window.
    if (((style & WS_POPUP) && (exStyle & WS_EX_TOOLWINDOW)) || (exStyle & WS_EX_NOACTIVATE)) {
        flags |= Qt::ToolTip | Qt::WindowDoesNotAcceptFocus;
    } else if (exStyle & WS_EX_TOOLWINDOW) {
        flags |= Qt::Tool;
    } else {
        // Qt tells the window manager that a window is transient for its
        // owner (WM_TRANSIENT_FOR on X11) only for dialogs and tools: only
        // then does the owner, clicked or raised, stay below it.
        flags |= owned ? Qt::Dialog : Qt::Window;
    }
    if (exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

// A busy HostWidget anywhere in the tree, the widget itself included, means an event of that tree
// is still being handled.
bool busyTree(QWidget* widget) {
    const auto* host = dynamic_cast<HostWidget*>(widget);
    if (host && host->busy()) return true;
    // HostWidget has no meta-object of its own, so Qt's findChildren cannot
    // tell it from the native-widget kinds' Qt widgets.
    const auto children = widget->findChildren<QWidget*>();
    return std::any_of(children.begin(), children.end(), [](QWidget* child) {
        const auto* h = dynamic_cast<const HostWidget*>(child);
        return h && h->busy();
    });
}

// The QPointer turns a widget Qt has already deleted into a no-op. A busy widget is detached from
// its Qt parent so that the parent's deletion cannot take it along before deleteLater runs.
void dropWidget(QPointer<HostWidget> widget) {
    if (!widget) return;
    widget->hide();
    if (busyTree(widget)) {
        // Deleted once the event it is handling has returned.
        widget->setParent(nullptr);
        widget->deleteLater();
    } else {
        delete widget.data();
    }
}

// Erases every copy of the handle; an absent handle leaves the list unchanged.
void forget(std::vector<HWND>& list, HWND window) {
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
}

// Marking destroying first makes nested DestroyWindow calls from handlers, and the child loop
// below, skip this window. Only the top of the tree is hidden explicitly.
void destroyTree(WindowObject& window, bool top) {
    window.destroying = true;
    const HWND handle = window.handle;
    if (top && (window.style & WS_VISIBLE)) {
        SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Loops over a copy because each owned window's destruction removes itself from window.owned,
    // at the forget calls below.
    for (const HWND owned : std::vector<HWND>(window.owned)) DestroyWindow(owned);
    stopTimers(window);
    captureLost(handle);
    dispatch(window, WM_DESTROY, 0, 0);
    // A copy again, since each child's teardown erases it from window.children.
    for (const HWND child : std::vector<HWND>(window.children)) {
        if (const auto object = windowObject(child); object && !object->destroying) destroyTree(*object, false);
    }
    dispatch(window, WM_NCDESTROY, 0, 0);
    // Detaches the temporary CWnd wrapper so it keeps no dead handle.
    if (window.temporary) window.temporary->m_hWnd = nullptr;
    if (const auto parent = windowObject(window.parent)) forget(parent->children, handle);
    if (const auto owner = windowObject(window.owner)) forget(owner->owned, handle);
    // From here the handle resolves to nothing; the widget goes last.
    unregisterWindow(handle);
    dropWidget(window.widget);
}

}  // namespace

// Must run on the UI thread.
HWND createWindow(const CREATESTRUCTW& create, CWnd* object) {
    if (!onUiThread()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return nullptr;
    }
    // A null class name falls back to AFX_WND_CLASS.
    const WindowClass* windowClass = findClass(create.lpszClass ? create.lpszClass : AFX_WND_CLASS);
    if (!windowClass) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    const DWORD style = static_cast<DWORD>(create.style);
    std::shared_ptr<WindowObject> parent;
    // An unknown parent handle fails here without setting an error.
    if (create.hwndParent && !(parent = windowObject(create.hwndParent))) return nullptr;
    if ((style & WS_CHILD) && !parent) {
        SetLastError(kErrorChildWithoutParent);
        return nullptr;
    }

    auto window = std::make_shared<WindowObject>();
    WindowObject& w = *window;
    w.threadId = GetCurrentThreadId();
    w.windowClass = *windowClass;
    // WS_VISIBLE is held back so the window stays hidden through the creation messages; ShowWindow
    // applies it at the end.
    w.style = style & ~WS_VISIBLE;
    w.exStyle = create.dwExStyle;
    w.text = create.lpszName ? CString(create.lpszName) : CString();
    // Negative sizes clamp to zero: x=10, cx=-5 gives left 10, right 10. The client area starts as
    // the whole window until recalcClient.
    w.rect = RECT{create.x, create.y, create.x + std::max(0, create.cx), create.y + std::max(0, create.cy)};
    w.client = RECT{0, 0, w.width(), w.height()};
    for (SCROLLINFO& bar : w.scroll) bar.cbSize = sizeof(SCROLLINFO);
    // Registered before any message, so handlers get a live handle. From here, failure must go
    // through DestroyWindow.
    const HWND handle = registerWindow(window);

    QWidget* qtParent = nullptr;
    Qt::WindowFlags flags = Qt::Widget;
    if (w.isChild()) {
        w.parent = parent->handle;
        // For a child, the menu argument carries the control id.
        w.id = static_cast<UINT>(reinterpret_cast<uintptr_t>(create.hMenu));
        parent->children.push_back(handle);
        qtParent = parent->widget;
    } else {
        if (parent) {
            // Owners are top-level windows; an owned window stays above its owner.
            w.owner = topLevelOf(parent->handle);
            if (const auto owner = windowObject(w.owner)) {
                owner->owned.push_back(handle);
                qtParent = owner->widget;
            }
        }
        flags = topLevelFlags(w.style, w.exStyle, qtParent != nullptr);
    }
    w.widget = new HostWidget(handle, qtParent, flags);
    w.native = nativeControl(w);
    resizePicture(w);
    // Attached before WM_NCCREATE, so the object's handlers see every creation message.
    if (object) CWndAccess::attach(*object, w);

    CREATESTRUCTW params = create;
    params.lpszClass = w.windowClass.name.GetString();
    // WM_NCCREATE aborts on 0, whereas WM_CREATE aborts only on -1.
    if (!dispatch(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&params))) {
        DestroyWindow(handle);
        return nullptr;
    }
    // A handler may have destroyed the window itself, so each dispatch is followed by an IsWindow
    // check.
    if (!IsWindow(handle)) return nullptr;
    recalcClient(w, FALSE);
    if (dispatch(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&params)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (!IsWindow(handle)) return nullptr;
    updateWidget(w);
    const QRect client = w.clientArea();
    dispatch(w, WM_SIZE, SIZE_RESTORED,
             MAKELPARAM(static_cast<WORD>(client.width()), static_cast<WORD>(client.height())));
    // A child reports its client origin in the parent's coordinates: window left 5 plus client x 2
    // gives 7. A top-level window reports screen coordinates.
    const QPoint origin = w.isChild() ? QPoint(w.rect.left + client.x(), w.rect.top + client.y()) : clientOrigin(w);
    dispatch(w, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(origin.x()), static_cast<WORD>(origin.y())));
    if ((style & WS_VISIBLE) && IsWindow(handle)) ShowWindow(handle, SW_SHOW);
    // Null when a WM_SIZE, WM_MOVE or show handler destroyed the window.
    return IsWindow(handle) ? handle : nullptr;
}

HWND createWindow(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void* param, CWnd* object) {
    CREATESTRUCTW create;
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.cx = width;
    create.cy = height;
    create.x = x;
    create.y = y;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    return createWindow(create, object);
}

}  // namespace platform::gui

using namespace platform::gui;

// No CWnd is attached, so messages go to DefWindowProc of the class's kind.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    return createWindow(exStyle, className, windowName, style, x, y, width, height, parent, menu, instance, param,
                        nullptr);
}

// A call made while the window is already being destroyed returns TRUE without starting the
// teardown again.
BOOL DestroyWindow(HWND window) {
    const auto object = windowObject(window);
    if (!object) return FALSE;
    if (!object->destroying) destroyTree(*object, true);
    return TRUE;
}
