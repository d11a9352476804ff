#pragma once
// The message basics every layer shares: the parameter types, MSG, the
// message-only parent and the numbers the worker loops need. The Qt window
// layer (platform_gui/ui/Messages.h) builds on these; worker threads use them
// without Qt (ThreadMessages.h, MessageWindow.h).
#include "platform/messages/WindowHook.h"
#include "platform/text/WinTypes.h"

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_USER = 0x0400;

// The parent of a window that is never shown and only receives messages.
inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(-3);

// A queued or current message.
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
