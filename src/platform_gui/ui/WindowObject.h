#pragma once
// The object behind a window handle, and what the window calls share.
// Internal to the windows layer; program code uses Window.h and CWnd.h.
#include <QPointer>
#include <QRegion>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Window.h"
#include "platform/process/Handles.h"
#include "platform/text/CString.h"
#include "platform_gui/gdi/GdiObjects.h"

class CWnd;

namespace platform::gui {

class HostWidget;
class WindowObject;

// What the layer does to CWnd objects beyond their public interface.
struct CWndAccess {
    // The object takes over the window's messages.
    static void attach(CWnd& object, WindowObject& window);
    // After WM_NCDESTROY: the object lets go of the window.
    static void ended(CWnd& object);
    // A wrapper for a window without an object.
    static std::unique_ptr<CWnd> wrapper(HWND window);
    // Hands a message about `object`'s window back to it (OnChildNotify), as
    // a parent does for its children; true when it handled it.
    static bool childNotify(CWnd& object, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
};

struct WindowClass {
    CString name;
    UINT style = 0;
    WindowKind kind = WindowKind::Plain;
    // What DefWindowProc erases with; none leaves erasing to the window.
    std::optional<COLORREF> background;
};

// The state and Qt widget of a native-widget kind (list view, header, tree
// view): the hooks through which the layer's shared code reaches it.
class NativeControl {
public:
    virtual ~NativeControl() = default;
    // An object took over the window's messages (its handlers now answer
    // what the control asks its owner).
    virtual void subclassed() {}
    // The window's client area moved or changed size (window coordinates):
    // the Qt widget fills it.
    virtual void place(const QRect& client) = 0;
    // A mouse message (client point in lParam) that the control takes before
    // any handler sees it, as the system's modal loops do; true when taken.
    virtual bool takeMouse(UINT, LPARAM) { return false; }
    // The bar's scroll information as the Qt widget has it; none leaves the
    // window's own.
    virtual std::optional<SCROLLINFO> scrollInfo(int) { return std::nullopt; }
};

struct ClickRecord {
    UINT downMessage = 0;  // WM_xBUTTONDOWN of the last press, 0 after a double click
    uint64_t time = 0;
    QPoint at;
};

class WindowObject : public platform::HandleObject {
public:
    ~WindowObject() override;

    HWND handle = nullptr;
    DWORD threadId = 0;
    WindowClass windowClass;
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT id = 0;
    CString text;
    HWND parent = nullptr;       // WS_CHILD windows
    HWND owner = nullptr;        // other windows
    std::vector<HWND> children;  // topmost first
    std::vector<HWND> owned;     // windows this one owns
    // The window rectangle: in the parent's client coordinates for a child,
    // in screen coordinates otherwise.
    RECT rect;
    // The client rectangle in window coordinates (WM_NCCALCSIZE).
    RECT client;
    HFONT font = nullptr;
    LONG_PTR userData = 0;
    // The C++ object whose WindowProc handles the messages; without one the
    // kind's DefWindowProc does.
    CWnd* object = nullptr;
    // The wrapper CWnd::FromHandle made for a window without an object; it
    // lives as long as the window.
    std::unique_ptr<CWnd> temporary;
    QPointer<HostWidget> widget;
    // The native-widget kinds' state and Qt widget (null for the others).
    std::unique_ptr<NativeControl> native;
    // The window's picture, window-sized, shown by the widget.
    std::shared_ptr<BitmapObject> picture;
    QRegion update;  // client coordinates
    bool erasePending = false;
    bool eraseLeft = false;  // an erase was sent and not done: the paint must erase
    bool framePending = false;
    bool iconic = false;
    // WM_SETICON's icons (not owned): the desktop shows the program's own
    // icon from its desktop entry, the window keeps these for WM_GETICON.
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    std::optional<QRegion> shape;  // window region, window coordinates
    std::map<UINT_PTR, TIMERPROC> timers;
    SCROLLINFO scroll[2] = {};
    bool trackLeave = false;
    UINT buttonState = 0;  // the button kind's pressed and tracking flags
    bool destroying = false;
    ClickRecord lastClick;

    int width() const { return rect.right - rect.left; }
    int height() const { return rect.bottom - rect.top; }
    QRect clientArea() const {
        return QRect(client.left, client.top, client.right - client.left, client.bottom - client.top);
    }
    bool isChild() const { return (style & WS_CHILD) != 0; }
};

bool onUiThread();
// The window on the UI thread; null with ERROR_INVALID_WINDOW_HANDLE for an
// unknown handle, ERROR_WINDOW_OF_OTHER_THREAD off the UI thread.
std::shared_ptr<WindowObject> windowObject(HWND window);
// The window from any thread (only its handle and creator may be read).
std::shared_ptr<WindowObject> anyWindowObject(HWND window);
HWND registerWindow(std::shared_ptr<WindowObject> window);
void unregisterWindow(HWND window);
const WindowClass* findClass(const CString& name);

// Runs the window's handlers for the message (its object's WindowProc, else
// DefWindowProc), with the message as the thread's current one.
LRESULT dispatch(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam);
// The native behaviour of the window's kind.
LRESULT defaultProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam);

// Creates a window whose messages `object` handles from the first one on.
HWND createWindow(const CREATESTRUCTW& create, CWnd* object);
HWND createWindow(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void* param, CWnd* object);

// Geometry.
QRect widgetGeometry(const WindowObject& window);
QPoint clientOrigin(const WindowObject& window);  // screen coordinates
void updateWidget(WindowObject& window);          // geometry, visibility, enabled state, stacking
void restackChildren(WindowObject& parent);
bool isVisible(const WindowObject& window);
// The window that the user works in instead of `window` while `window` is
// disabled by it: the last made of the shown windows it owns that take
// activation, followed down through the windows that one owns; `window`
// itself when it owns none.
HWND lastActivePopup(HWND window);
// A top-level window disabled by a window it owns (a modal dialog's owner)
// hands the user on to that window, raised and activated, as a desktop's
// own dialogs take the click on the window they block.
void activateBlockingPopup(HWND window);
// Whether the window or one of its ancestors is being destroyed: it must
// then notify no one.
bool beingDestroyed(const WindowObject& window);
// Sends WM_NCCALCSIZE and takes the client rectangle it gives.
void recalcClient(WindowObject& window, BOOL calcValidRects);

// Painting.
void resizePicture(WindowObject& window);
// Adds to the update region (client coordinates); with `children`, also
// invalidates the children under it.
void invalidate(WindowObject& window, const QRegion& area, bool erase, bool children);
void validate(WindowObject& window, const QRegion& area);
// WM_NCPAINT, WM_ERASEBKGND and WM_PAINT as due.
void paintNow(WindowObject& window);
// A DC on the window's picture: the whole window or its client area,
// limited to `visible` (client coordinates) when given.
HDC makeWindowDC(WindowObject& window, bool clientArea, const std::optional<QRegion>& visible);
// Whether the DC is a window DC (of any window).
bool isWindowDC(HDC dc);

// Timers and mouse.
void stopTimers(WindowObject& window);
void captureLost(HWND window);
// Qt moved the keyboard focus to or away from the window.
void focusFromQt(HWND window, bool gained);
// A mouse message (WM_MOUSEMOVE, WM_xBUTTONDOWN/UP) at a point in window
// coordinates: hit-tested, turned into its non-client form outside the
// client area, a press into a double click when it is one.
void deliverMouse(WindowObject& window, UINT message, QPoint windowPoint, WPARAM keys, uint64_t time);
// Input as Qt delivers it to the widget of `receiver`: a mouse message at a
// screen point (to the capturing window when there is one), a wheel message
// (to the focus window when there is one). Every input message is first
// offered to PreTranslateMessage of the target and its ancestors.
void mouseFromQt(HWND receiver, UINT message, QPoint screen, WPARAM keys, uint64_t time);
void wheelFromQt(HWND receiver, WPARAM wParam, LPARAM lParam);
// A click outside the program's windows (on its tray icon) at a screen
// point: the layer saw no mouse message for it, yet GetCursorPos must answer
// where it was, as it does after a click on a window.
void pointerFromOutside(QPoint screen);
// A key (VK_*, 0 for none) and the characters it typed, to the focus window
// when there is one.
void keyFromQt(HWND receiver, UINT vk, bool down, const QString& text);
// Moves the top-level window with the pointer until the left button goes up,
// where no window manager moves it.
void startManualMove(WindowObject& window, QPoint screen);
// Sizes the top-level window by its bottom edge with the pointer until the
// left button goes up, where no window manager sizes it.
void startManualBottomSizing(WindowObject& window, QPoint screen);

}  // namespace platform::gui
