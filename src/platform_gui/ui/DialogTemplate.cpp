/*
 * Holds registered dialog templates in one process-wide map keyed by id, behind a mutex that both
 * calls take; registering an id again replaces its template, and lookups return a copy, never a
 * reference into the map.
 */
#include "DialogTemplate.h"

#include <map>
#include <mutex>

namespace platform::gui {
namespace {

std::mutex& templateMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<UINT, DialogTemplate>& templates() {
    static std::map<UINT, DialogTemplate> table;
    return table;
}

}  // namespace

void registerDialogTemplate(DialogTemplate dialog) {
    std::lock_guard lock(templateMutex());
    const UINT id = dialog.id;
    templates().insert_or_assign(id, std::move(dialog));
}

std::optional<DialogTemplate> findDialogTemplate(UINT id) {
    std::lock_guard lock(templateMutex());
    const auto it = templates().find(id);
    if (it == templates().end()) return std::nullopt;
    return it->second;
}

}  // namespace platform::gui
