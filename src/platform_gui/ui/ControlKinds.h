#pragma once
// The native behaviour of the button and static kinds, which DefWindowProc
// runs before the behaviour every window shares. Internal to the windows
// layer.
#include <optional>

#include "WindowObject.h"

namespace platform::gui {

// The result when the kind handles the message itself; none leaves it to the
// shared default.
std::optional<LRESULT> buttonProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam);
std::optional<LRESULT> staticProc(WindowObject& window, UINT message);

}  // namespace platform::gui
