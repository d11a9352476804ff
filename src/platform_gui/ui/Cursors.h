#pragma once
// Cursors: the system's standard cursors as the desktop's cursor shapes. The
// cursor set is shown over the window the pointer is in (the capturing
// window while there is one); each move asks the window for it with
// WM_SETCURSOR.
#include "Window.h"

inline const LPCWSTR IDC_ARROW = reinterpret_cast<LPCWSTR>(uintptr_t{32512});
inline const LPCWSTR IDC_IBEAM = reinterpret_cast<LPCWSTR>(uintptr_t{32513});
inline const LPCWSTR IDC_WAIT = reinterpret_cast<LPCWSTR>(uintptr_t{32514});
inline const LPCWSTR IDC_CROSS = reinterpret_cast<LPCWSTR>(uintptr_t{32515});
inline const LPCWSTR IDC_HAND = reinterpret_cast<LPCWSTR>(uintptr_t{32649});

// A standard cursor (null instance), or with the program's module a CURSOR
// resource of the program (resources/Resources.h); the same id gives the
// same handle, which is never destroyed. Null with ERROR_INVALID_PARAMETER
// for an unknown standard cursor, ERROR_RESOURCE_NAME_NOT_FOUND for a
// missing resource.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
inline HCURSOR LoadCursor(HINSTANCE instance, LPCWSTR name) {
    return LoadCursorW(instance, name);
}
// The previous cursor.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// The wait cursor over the whole program while the object lives.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

namespace platform::gui {
// The window the pointer is in now, whose widget shows the cursor.
void setPointerWindow(HWND window);
}  // namespace platform::gui
