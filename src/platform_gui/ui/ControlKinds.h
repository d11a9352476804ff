#pragma once
// The native behaviour of the button, static, list view, header and tree
// view kinds, which DefWindowProc runs before the behaviour every window
// shares. Internal to the windows layer.
#include <memory>
#include <optional>

#include "WindowObject.h"

namespace platform::gui {

// The result when the kind handles the message itself; none leaves it to the
// shared default.
std::optional<LRESULT> buttonProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam);
std::optional<LRESULT> staticProc(WindowObject& window, UINT message);
std::optional<LRESULT> listViewProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam);
std::optional<LRESULT> headerProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam);
std::optional<LRESULT> treeViewProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam);
// The state and Qt widget of a native-widget kind (null for the others).
std::unique_ptr<NativeControl> nativeControl(WindowObject& window);

}  // namespace platform::gui
