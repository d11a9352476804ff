#pragma once
// The native behaviour of the button, static, list view, header, tree view,
// list box, combo box, edit and HTML view kinds, which DefWindowProc runs
// before the behaviour every window shares. Internal to the windows layer.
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
std::optional<LRESULT> listBoxProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam);
std::optional<LRESULT> comboBoxProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam);
// The keys of a combo box's edit field that its combo takes (first, for an
// edit that is one); none for other windows and keys.
std::optional<LRESULT> comboEditProc(WindowObject& edit, UINT message, WPARAM wParam);
std::optional<LRESULT> editProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam);
std::optional<LRESULT> htmlViewProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM);
std::optional<LRESULT> monthCalProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam);
// The state and Qt widget of a native-widget kind (null for the others).
std::unique_ptr<NativeControl> nativeControl(WindowObject& window);
// The state of a list box (which has no Qt widget) and of a combo box.
std::unique_ptr<NativeControl> listBoxControl(WindowObject& window);
std::unique_ptr<NativeControl> comboBoxControl(WindowObject& window);

// The height of the font's characters (null: DEFAULT_GUI_FONT).
int fontHeight(HFONT font);
// Makes the list box the drop list of the combo box: it asks the combo for
// drawing and colours, and its mouse input ends the drop-down through
// dropListClosed.
void setDropOwner(HWND list, HWND combo);
// The drop list of `combo` chose an item, or closed without a choice.
void dropListClosed(HWND combo, std::optional<int> choice);

}  // namespace platform::gui
