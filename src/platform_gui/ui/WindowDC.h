#pragma once
// Window DCs for the drawing layer's GetDC and ReleaseDC.
#include "platform/messages/WindowHook.h"
#include "platform_gui/gdi/GdiTypes.h"

namespace platform::gui {
// GetDC of a window: its client area.
HDC clientDC(HWND window);
// Ends a DC of GetDC, GetWindowDC or BeginPaint and lets the window show what
// was drawn; 1 when it was such a DC (of `window`, when one is given).
int releaseWindowDC(HWND window, HDC dc);
}  // namespace platform::gui
