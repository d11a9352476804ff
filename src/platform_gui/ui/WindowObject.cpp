/*
 * Maps window handles to WindowObject instances through the process handle table, keeps a
 * case-insensitive table of window classes seeded with the built-in control classes, and routes
 * each message to the window's CWnd or to its kind's default procedure. Handle lookups come in two
 * strengths: anyWindowObject works from any thread and leaves the last error untouched, while
 * windowObject also demands the UI thread and sets the error on failure. dispatch records the
 * message as the thread's current one for GetCurrentMessage and detaches the CWnd once
 * WM_NCDESTROY has run. SendMessageW called off the UI thread is forwarded through the UI
 * dispatcher's blocking send, and guarded stops exceptions before they reach Qt.
 */
#include "WindowObject.h"

#include <QCoreApplication>
#include <QThread>
#include <map>
#include <mutex>
#include <set>

#include "CWnd.h"
#include "HostWidget.h"
#include "SystemMetrics.h"
#include "platform/errors/LastError.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"

namespace platform::gui {
namespace {

// Answers the platform layer's window questions from the handle table; registerWindow installs a
// single static instance of it.
class Registry final : public platform::WindowRegistry {
public:
    bool isWindow(HWND window) const override { return anyWindowObject(window) != nullptr; }
    DWORD creatorThreadId(HWND window) const override {
        const auto object = anyWindowObject(window);
        return object ? object->threadId : 0;
    }
};

// Class names compare without regard to case: "MyClass" and "MYCLASS" both become the key
// "myclass".
CString classKey(const CString& name) {
    CString key = name;
    key.MakeLower();
    return key;
}

// Guards the class table for findClass and RegisterClassW; AfxRegisterWndClass takes its own mutex
// first and then this one through RegisterClassW.
std::mutex& classMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<CString, WindowClass>& classes() {
    // Filled once, on first use, by the immediately invoked lambda; the dialog class erases with
    // the button-face system colour and every other built-in class with white.
    static std::map<CString, WindowClass> table = [] {
        std::map<CString, WindowClass> builtIn;
        const auto add = [&](const char16_t* name, UINT style, WindowKind kind, std::optional<COLORREF> background) {
            builtIn[classKey(name)] = WindowClass{name, style, kind, background};
        };
        const COLORREF white = RGB(255, 255, 255);
        add(AFX_WND_CLASS, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, WindowKind::Plain, white);
        add(WC_BUTTON, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, WindowKind::Button, white);
        add(WC_STATIC, CS_DBLCLKS | CS_PARENTDC, WindowKind::Static, white);
        add(WC_EDIT, CS_DBLCLKS | CS_PARENTDC, WindowKind::Edit, white);
        add(WC_LISTVIEW, CS_DBLCLKS | CS_GLOBALCLASS, WindowKind::ListView, white);
        add(WC_HEADER, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS, WindowKind::Header, white);
        add(WC_TREEVIEW, CS_DBLCLKS | CS_GLOBALCLASS, WindowKind::TreeView, white);
        add(WC_LISTBOX, CS_DBLCLKS | CS_PARENTDC, WindowKind::ListBox, white);
        add(WC_COMBOBOX, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, WindowKind::ComboBox, white);
        add(WC_HTMLVIEW, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, WindowKind::HtmlView, white);
        add(WC_MONTHCAL, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS, WindowKind::MonthCal, white);
        add(WC_DIALOG, CS_DBLCLKS | CS_SAVEBITS, WindowKind::Plain, GetSysColor(COLOR_BTNFACE));
        return builtIn;
    }();
    return table;
}

// Only a solid brush whose description can be read yields a colour; a null, unreadable or
// patterned brush gives none, which leaves erasing to the window.
std::optional<COLORREF> brushColor(HBRUSH brush) {
    if (!brush) return std::nullopt;
    LOGBRUSH description;
    if (GetObjectW(brush, sizeof description, &description) != sizeof description || description.lbStyle != BS_SOLID) {
        return std::nullopt;
    }
    return description.lbColor;
}

// Per thread, so that a nested dispatch on one thread can put the outer message back when it
// returns.
thread_local const MSG* currentMessage = nullptr;

}  // namespace

WindowObject::~WindowObject() = default;

bool onUiThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

std::shared_ptr<WindowObject> anyWindowObject(HWND window) {
    if (!window) return nullptr;
    // The last error is saved and put back so that merely probing a handle never changes what the
    // caller reads afterwards.
    const DWORD error = GetLastError();
    auto object = platform::handleObjectAs<WindowObject>(reinterpret_cast<HANDLE>(window));
    SetLastError(error);
    return object;
}

std::shared_ptr<WindowObject> windowObject(HWND window) {
    auto object = anyWindowObject(window);
    if (!object) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Existence is checked first, so an unknown handle reports ERROR_INVALID_WINDOW_HANDLE even
    // off the UI thread.
    if (!onUiThread()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return nullptr;
    }
    return object;
}

HWND registerWindow(std::shared_ptr<WindowObject> window) {
    static const Registry registry;
    platform::setWindowRegistry(&registry);
    WindowObject& object = *window;
    // The reference is taken before the shared pointer is moved into the handle table, so the new
    // handle can still be written into the object.
    object.handle = reinterpret_cast<HWND>(platform::registerHandle(std::move(window)));
    return object.handle;
}

void unregisterWindow(HWND window) {
    platform::unregisterHandle<WindowObject>(reinterpret_cast<HANDLE>(window));
}

// The returned pointer points into the map; std::map keeps element addresses stable across later
// insertions.
const WindowClass* findClass(const CString& name) {
    std::lock_guard lock(classMutex());
    const auto it = classes().find(classKey(name));
    return it == classes().end() ? nullptr : &it->second;
}

// An unknown handle, or a call off the UI thread, yields Plain.
WindowKind windowKind(HWND window) {
    const auto object = windowObject(window);
    return object ? object->windowClass.kind : WindowKind::Plain;
}

QWidget* windowWidget(HWND window) {
    const auto object = windowObject(window);
    return object ? object->widget.data() : nullptr;
}

BOOL setToolTip(HWND window, const char16_t* text) {
    QWidget* widget = windowWidget(window);
    if (!widget) return FALSE;
    widget->setToolTip(text ? QString::fromUtf16(text) : QString());
    return TRUE;
}

LRESULT dispatch(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam) {
    const MSG msg{window.handle, message, wParam, lParam};
    struct Restore {
        const MSG* previous;
        ~Restore() { currentMessage = previous; }
    } restore{std::exchange(currentMessage, &msg)};
    CWnd* object = window.object;
    const LRESULT result =
        object ? object->WindowProc(message, wParam, lParam) : defaultProc(window, message, wParam, lParam);
    // Reads window.object again rather than the local copy, so the CWnd attached once the handler
    // has finished is the one told the window ended.
    if (message == WM_NCDESTROY && window.object) {
        CWnd* ended = std::exchange(window.object, nullptr);
        CWndAccess::ended(*ended);
    }
    return result;
}

// Any exception from body ends in a message box; should showing the box throw as well, that
// exception is swallowed too.
void guarded(void (*body)(void*), void* context) {
    try {
        body(context);
    } catch (...) {
        // No exception may unwind through Qt: the user is told, and the
        // program goes on with the next event.
        try {
            platform::MessageBoxRequest box;
            box.text = u"An unknown error occured";
            box.type = MB_OK | MB_ICONHAND;
            platform::showMessageBox(box);
        } catch (...) {
        }
    }
}

namespace {

// SendMessage from a thread other than the UI thread goes through the
// installed dispatcher's blocking send.
LRESULT sendFromOtherThread(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    platform::UiDispatcher* dispatcher = platform::uiDispatcher();
    // With no dispatcher installed, or when the dispatcher reports the calling thread as the UI
    // thread, the send is refused with 0.
    if (!dispatcher || dispatcher->isUiThread()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    // The window may be gone by the time the UI thread runs this; then, as
    // when the UI loop has ended, the answer is 0.
    LRESULT result = 0;
    // On the UI thread the inner SendMessageW takes the direct path; result is captured by
    // reference and read only after the blocking send returns.
    dispatcher->sendSync([&] { result = SendMessageW(window, message, wParam, lParam); });
    return result;
}

}  // namespace

}  // namespace platform::gui

using namespace platform::gui;

WORD RegisterClassW(const WNDCLASSW* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !*windowClass->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(classMutex());
    const CString name(windowClass->lpszClassName);
    // Keyed by the lowercase name, so a name differing only in case from a built-in or earlier
    // class fails with ERROR_CLASS_ALREADY_EXISTS.
    auto [it, added] = classes().try_emplace(classKey(name));
    if (!added) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // Every registered class is Plain; its erase colour comes from a solid background brush, if
    // there is one.
    it->second = WindowClass{name, windowClass->style, WindowKind::Plain, brushColor(windowClass->hbrBackground)};
    // The atom is derived from the table size: with the 12 built-ins, the first registration makes
    // the size 13 and returns 0xC00D.
    return static_cast<WORD>(0xC000 + classes().size());
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR className, WNDCLASSW* windowClass) {
    const WindowClass* found = className ? findClass(className) : nullptr;
    if (!found || !windowClass) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    *windowClass = WNDCLASSW{};
    windowClass->style = found->style;
    windowClass->lpszClassName = className;
    return TRUE;
}

LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR, HBRUSH background, HICON) {
    static std::mutex mutex;
    static std::set<std::u16string> names;
    const std::optional<COLORREF> colour = brushColor(background);
    // The name encodes the style and the brush colour: style 0x3 with white gives "Afx:3:ffffff",
    // and without a solid colour just "Afx:3"; the cursor and the icon do not affect it.
    const CString name = colour ? FormatString(u"Afx:%x:%x", classStyle, *colour) : FormatString(u"Afx:%x", classStyle);
    std::lock_guard lock(mutex);
    const auto [it, added] = names.insert(name.str());
    if (added) {
        WNDCLASSW windowClass;
        windowClass.style = classStyle;
        windowClass.hbrBackground = background;
        windowClass.lpszClassName = it->c_str();
        RegisterClassW(&windowClass);
    }
    // The string lives in the static set, whose elements never move, so the pointer stays valid
    // for later CreateWindow calls.
    return it->c_str();
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Off the UI thread, only a broadcast or a known handle is forwarded; an unknown handle falls
    // through to windowObject, which sets ERROR_INVALID_WINDOW_HANDLE and yields 0.
    if (!onUiThread() && (window == HWND_BROADCAST || anyWindowObject(window))) {
        return sendFromOtherThread(window, message, wParam, lParam);
    }
    if (window == HWND_BROADCAST) {
        broadcastToTopLevel(message, wParam, lParam);
        return 0;
    }
    const auto object = windowObject(window);
    if (!object) return 0;
    return dispatch(*object, message, wParam, lParam);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto object = windowObject(window);
    if (!object) return 0;
    return defaultProc(*object, message, wParam, lParam);
}

// Null outside any dispatch on the calling thread.
const MSG* GetCurrentMessage() {
    return currentMessage;
}
