#pragma once
// The toolkit's private window messages: what its controls send their
// parents, and what owners send them. The application keeps them apart from
// its own private messages.
#include "platform_gui/ui/Messages.h"

namespace PrettyUI {

// Sent (never posted) by a transparent control to its parent: lParam points
// to an `IBackground*` the sender set to null, which the receiver fills with
// its own background before returning 0.
inline constexpr UINT UWM_GET_BACKGROUND = WM_USER + 0x111;
// Sent by the page selector to its parent: wParam the newly chosen entry.
inline constexpr UINT WM_WIZARD_PAGER = WM_USER + 0x112;

}  // namespace PrettyUI
