#pragma once
// The object behind a menu handle. Internal to the windows layer.
#include <functional>
#include <vector>

#include "CMenu.h"
#include "platform/process/Handles.h"

namespace platform::gui {

struct MenuItem {
    UINT flags = 0;
    UINT_PTR id = 0;
    CString text;
    uintptr_t data = 0;
};

class MenuObject final : public platform::HandleObject {
public:
    std::vector<MenuItem> items;
    CMenu* object = nullptr;
};

std::shared_ptr<MenuObject> menuObject(HMENU menu);
// The menu TrackPopupMenu is showing (null when none).
HMENU trackedMenu();

// While set, TrackPopupMenu shows nothing and answers 0: the menu is handed
// to this instead (a tray host that shows the menu itself).
using MenuTrackRedirect = std::function<void(HMENU menu)>;
void setMenuTrackRedirect(MenuTrackRedirect redirect);

}  // namespace platform::gui
