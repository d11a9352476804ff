#pragma once
// Dialog templates as tables: what a dialog is made of, registered by id.
// The subsystems register their dialogs' templates at start-up; CDialog
// makes the window and its items from them. Rectangles are in pixels, in the
// dialog's client coordinates; geometry that the design does not give is
// chosen to fit the longest text of every language.
#include <optional>
#include <vector>

#include "Window.h"
#include "platform/text/CString.h"

namespace platform::gui {

struct DialogItem {
    UINT id = 0;
    // The item's kind: a window class (WC_BUTTON, WC_STATIC, AFX_WND_CLASS
    // for a plain window, or a registered one).
    CString className;
    RECT rect;
    DWORD style = 0;  // WS_CHILD is implied
    DWORD exStyle = 0;
    CString text;
};

struct DialogTemplate {
    UINT id = 0;
    SIZE size{};
    // WS_CHILD makes a dialog inside its parent (a page); otherwise it is a
    // top-level window owned by its parent's top-level window. WS_VISIBLE
    // shows a modeless dialog once it is initialised.
    DWORD style = WS_POPUP;
    std::vector<DialogItem> items;  // in creation and tab order
};

// Adds the template under its id, replacing one registered before.
void registerDialogTemplate(DialogTemplate dialog);
// A copy of the template; none for an unknown id.
std::optional<DialogTemplate> findDialogTemplate(UINT id);

}  // namespace platform::gui
