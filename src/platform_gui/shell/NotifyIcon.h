#pragma once
// The notification area ("tray") as the program was designed on it:
// Shell_NotifyIconW adds, changes and deletes an icon named by its window
// and id. A click on the icon reaches the window as the icon's callback
// message, wParam the id and lParam the mouse message: WM_LBUTTONDBLCLK for
// a double click, WM_RBUTTONDOWN for a request of the context menu. A
// StatusNotifierItem host sends no double click: there a left click reaches
// the window as WM_LBUTTONDBLCLK. Where the desktop has no tray every call
// answers FALSE.
//
// Hosts that show an item's menu themselves (StatusNotifierItem hosts) ask
// for it before any click reaches the program: there the icon gets a menu
// when it is added, and when the host opens it the window is sent the
// context request; the menu the window then tracks is shown by the host
// instead, its commands posted to the window as WM_COMMAND.
#include "platform_gui/ui/Window.h"

inline constexpr DWORD NIM_ADD = 0x0;
inline constexpr DWORD NIM_MODIFY = 0x1;
inline constexpr DWORD NIM_DELETE = 0x2;

inline constexpr UINT NIF_MESSAGE = 0x1;
inline constexpr UINT NIF_ICON = 0x2;
inline constexpr UINT NIF_TIP = 0x4;

// The fields the program fills; szTip is zero-terminated.
struct NOTIFYICONDATAW {
    DWORD cbSize = sizeof(NOTIFYICONDATAW);
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    HICON hIcon = nullptr;
    WCHAR szTip[128] = {};
};

// TRUE when the tray did it: FALSE for an icon added twice, one changed or
// deleted that is not there, a null record, and always without a tray.
BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);

namespace platform::gui {

class NotifyIconService {
public:
    virtual ~NotifyIconService() = default;
    virtual BOOL notify(DWORD message, const NOTIFYICONDATAW& data) = 0;
};

// The service Shell_NotifyIconW uses (tests install a fake); null: the
// desktop's own over QSystemTrayIcon. UI thread only.
void setNotifyIconService(NotifyIconService* service);
NotifyIconService* notifyIconService();

}  // namespace platform::gui
