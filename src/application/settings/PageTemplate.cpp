/*
 * Builds page labels offset to line up with entries, and registers each page's dialog template
 * once per id under a lock.
 */
#include "application/settings/PageTemplate.h"

#include <mutex>
#include <set>

namespace dialogs {

platform::gui::DialogItem PageLabel(UINT id, int left, int top, int right, const char16_t* text) {
    // A label at top 30 spans 33 to 50, level with an entry's text.
    return platform::gui::DialogItem{id, WC_STATIC, {left, top + 3, right, top + 20}, kPageStatic, 0, text};
}

void RegisterPageTemplate(UINT id, SIZE size, std::initializer_list<platform::gui::DialogItem> items) {
    static std::mutex lock;
    static std::set<UINT> registered;
    std::lock_guard guard(lock);
    if (!registered.insert(id).second) return;
    platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{id, size, WS_CHILD, items});
}

}  // namespace dialogs
