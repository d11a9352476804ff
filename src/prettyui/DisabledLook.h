#pragma once
// How a control that cannot be used now shows it, alike on every page: its
// text in one light grey whatever colour its live text has, and a coloured
// picture in it washed towards grey, so that a label, a check box and a
// drive list read as unavailable together with the fields beside them.
#include "platform_gui/gdi/CDC.h"
#include "platform_gui/ui/CWnd.h"

namespace PrettyUI {

inline constexpr COLORREF kDisabledTextColour = RGB(160, 160, 160);

// The text colour of a control: `live` while it is enabled.
inline COLORREF TextColourFor(bool enabled, COLORREF live) {
    return enabled ? live : kDisabledTextColour;
}

// A label takes the state of the control it names, so that the two grey
// together; call it after every change of the control's state.
void MatchLabel(CWnd& label, const CWnd& control);

// Turns each pixel of `area` into a light grey of its own brightness.
void GreyOut(CDC& dc, const CRect& area);

}  // namespace PrettyUI
