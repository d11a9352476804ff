#pragma once
// What code below the UI may ask about a window: whether it exists and which
// thread created it. The UI layer installs the registry that knows; until
// then no window exists.
#include "platform/process/Thread.h"
#include "platform/text/WinTypes.h"

struct HWND__;
using HWND = HWND__*;

namespace platform {

class WindowRegistry {
public:
    virtual ~WindowRegistry() = default;
    // Called from any thread.
    virtual bool isWindow(HWND window) const = 0;
    // The id (GetCurrentThreadId) of the thread that created the window; 0
    // for a window that does not exist.
    virtual DWORD creatorThreadId(HWND window) const = 0;
};

// The registry must outlive its installation; null removes it.
void setWindowRegistry(const WindowRegistry* registry);

}  // namespace platform

BOOL IsWindow(HWND window);
// The creating thread's id; the process id is not kept and `processId`, when
// given, receives this process's.
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);
