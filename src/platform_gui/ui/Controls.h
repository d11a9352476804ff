#pragma once
// Buttons, statics and edits: their styles, notifications and messages.
//
// A push button notifies its parent with WM_COMMAND/BN_CLICKED when the left
// button is released over it after a press on it, or when the space key is
// released after being pressed while it had the focus. An owner-drawn button
// (BS_OWNERDRAW) is drawn by its parent through WM_DRAWITEM (ODT_BUTTON),
// which the parent's CWnd hands back to the button's own CButton::DrawItem.
// A static draws its text aligned by SS_LEFT/SS_CENTER/SS_RIGHT on the brush
// its parent gives for WM_CTLCOLORSTATIC; with SS_NOTIFY a click gives
// STN_CLICKED and a double click STN_DBLCLK.
// A single-line edit (the "Edit" class) tells its parent through WM_COMMAND
// of every change of its text, by the user or by code (EN_CHANGE), and of
// gaining and losing the focus; before it paints it asks its parent for its
// colours with WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC while disabled or
// read-only): the text colour set in the DC is its text's, the brush returned
// fills its field. Typed characters arrive as WM_CHAR, whose default inserts
// them; Ctrl+C, Ctrl+V, Ctrl+X and Ctrl+A come as the characters 3, 22, 24 and
// 1, and a paste inserts without any WM_CHAR of its own.
#include "Window.h"

// Button styles.
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_OWNERDRAW = 0xB;
inline constexpr DWORD BS_TYPEMASK = 0xF;
inline constexpr DWORD BS_ICON = 0x40;
inline constexpr DWORD BS_BITMAP = 0x80;
inline constexpr DWORD BS_LEFT = 0x100;
inline constexpr DWORD BS_RIGHT = 0x200;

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

// Edit styles.
inline constexpr DWORD ES_LEFT = 0x0;
inline constexpr DWORD ES_CENTER = 0x1;
inline constexpr DWORD ES_RIGHT = 0x2;
inline constexpr DWORD ES_PASSWORD = 0x20;
// Without it the text is limited to what fits in the field.
inline constexpr DWORD ES_AUTOHSCROLL = 0x80;
inline constexpr DWORD ES_READONLY = 0x800;

// Edit notifications and messages.
inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;
// wParam the start, lParam the end: (0, -1) selects all, a start of -1 removes
// the selection.
inline constexpr UINT EM_SETSEL = 0x00B1;
// wParam the most characters the user may enter; 0 for no limit.
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
