#pragma once
// The toolkit's private window messages: what its controls send their
// parents, and what owners send them. The application keeps them apart from
// its own private messages.
#include "platform_gui/ui/Messages.h"

namespace PrettyUI {

// Sent by a transparent static text to its parent when the mouse enters it:
// wParam the control object, lParam the mouse position (x | y << 16).
inline constexpr UINT WM_STATIC_HOVER = WM_USER + 0x10D;
// Sent by a transparent static text to its parent when the mouse left it:
// wParam the control object.
inline constexpr UINT WM_STATIC_LEAVE = WM_USER + 0x10E;

// Sent (never posted) by a transparent control to its parent: lParam points
// to an `IBackground*` the sender set to null, which the receiver fills with
// its own background before returning 0 (Controls::AnswerGetBackground). A
// window that does not handle it leaves the pointer null: no background.
inline constexpr UINT UWM_GET_BACKGROUND = WM_USER + 0x111;
// Sent by the page selector to its parent: wParam the newly chosen entry.
inline constexpr UINT WM_WIZARD_PAGER = WM_USER + 0x112;
// Sent by a check tree to its parent after a click on an item's box: wParam
// the item's check state after the click (0 to 3), lParam the item.
inline constexpr UINT WM_CHECK_TREE_CHANGED = WM_USER + 0x115;
// Sent by a skinned edit box to its parent after every change of its text,
// by typing or by code: wParam the edit box's control id.
inline constexpr UINT WM_EDIT_TEXT_CHANGED = WM_USER + 0x11C;
// Sent by the owner of a pretty tree to the tree after it expanded items, so
// that no standard scroll bar shows beside the bitmap ones.
inline constexpr UINT WM_TREE_EXPANDED = WM_USER + 0x11E;
// Sent by the tab strip to its parent after a click made another tab current
// and the strip was redrawn: wParam the new tab, lParam the one before.
inline constexpr UINT WM_TAB_SELECTED = WM_USER + 0x121;

}  // namespace PrettyUI
