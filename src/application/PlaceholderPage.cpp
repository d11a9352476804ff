/*
 * Builds an empty child page from a template id.
 */
#include "PlaceholderPage.h"

#include "platform_gui/ui/DialogTemplate.h"

namespace dialogs {

PlaceholderPage::PlaceholderPage(UINT templateId) : CDialog(templateId) {
    // Registers a template only when none exists for this id, so a real page's template stays in
    // place.
    if (!platform::gui::findDialogTemplate(templateId))
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{templateId, {503, 300}, WS_CHILD, {}});
}

}  // namespace dialogs
