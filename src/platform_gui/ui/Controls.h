#pragma once
// Buttons and statics: their styles, notifications and messages.
//
// A push button notifies its parent with WM_COMMAND/BN_CLICKED when the left
// button is released over it after a press on it, or when the space key is
// released after being pressed while it had the focus. An owner-drawn button
// (BS_OWNERDRAW) is drawn by its parent through WM_DRAWITEM (ODT_BUTTON),
// which the parent's CWnd hands back to the button's own CButton::DrawItem.
// A static draws its text aligned by SS_LEFT/SS_CENTER/SS_RIGHT on the brush
// its parent gives for WM_CTLCOLORSTATIC; with SS_NOTIFY a click gives
// STN_CLICKED and a double click STN_DBLCLK.
#include "Window.h"

// Button styles.
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_OWNERDRAW = 0xB;
inline constexpr DWORD BS_TYPEMASK = 0xF;

// Static styles.
inline constexpr DWORD SS_LEFT = 0x0;
inline constexpr DWORD SS_CENTER = 0x1;
inline constexpr DWORD SS_RIGHT = 0x2;
inline constexpr DWORD SS_TYPEMASK = 0x1F;
inline constexpr DWORD SS_NOPREFIX = 0x80;
inline constexpr DWORD SS_NOTIFY = 0x100;

// Notifications (the high word of WM_COMMAND's wParam).
inline constexpr WORD STN_CLICKED = 0;
inline constexpr WORD STN_DBLCLK = 1;
