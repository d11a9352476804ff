#pragma once
// A page of the main window's tab container whose own dialog has not been
// built yet: an empty child dialog of the page's template id, so that the
// container keeps its four pages in their places.
#include "platform_gui/ui/CDialog.h"

namespace dialogs {

class PlaceholderPage : public CDialog {
public:
    explicit PlaceholderPage(UINT templateId);
};

}  // namespace dialogs
