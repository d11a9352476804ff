#pragma once
// What the skinned report lists do alike with their rows: check states kept
// as the list view's state image, thumb tracking, the click timer's button
// test and placing a bar beside the list.
#include "platform_gui/ui/CListCtrl.h"

namespace PrettyUI::Helpers {

// The pictures of a row's check box (key magenta) and the colours every
// skinned list draws its rows with.
inline constexpr UINT IDB_CHECK_UNCHECKED = 4022;
inline constexpr UINT IDB_CHECK_HOVER = 4023;
inline constexpr UINT IDB_CHECK_MARK = 4024;
inline constexpr COLORREF kCheckKey = 0xFF00FF;
inline constexpr COLORREF kGrid = 0xC0C0C0;
inline constexpr COLORREF kGlowText = 0x0000FF;

// The row's state image: 1 unchecked, 2 checked.
UINT CheckStateImage(const CListCtrl& list, int row);
// Unchecked becomes checked, anything else unchecked.
void ToggleCheckState(CListCtrl& list, int row);
// SB_THUMBTRACK scrolls by the change in rows times the height of row 0
// (vertically) or by the change itself (horizontally: the list's unit there
// is the pixel); any other request is the list view's default.
void ScrollToThumb(CListCtrl& list, UINT message, WPARAM wParam);
// Whether the primary mouse button (the right one when swapped) is down.
bool PrimaryButtonDown();
// How long a click waits before it ticks its row: the desktop's double-click
// interval, so the second click of a double click still cancels it.
UINT ClickWait();
// The window's rectangle in its parent's client coordinates.
CRect RectInParent(const CWnd& window, CWnd& parent);
// Draws a row's column texts in the dictionary's medium font: the first one
// left-aligned from `offset` past the row's left edge (after its box and
// icon) up to the second column, the others centred in their cells; a text
// too wide for its cell keeps its start and ends in an ellipsis.
void DrawRowTexts(CListCtrl& list, int columns, CDC& dc, int row, const CRect& bounds, int offset);

}  // namespace PrettyUI::Helpers
