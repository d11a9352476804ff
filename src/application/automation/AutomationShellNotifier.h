#pragma once
// How the program's requests to redraw the emblems reach the file manager:
// each becomes the automation object's signal "ItemStatesChanged", on which
// the extension asks again for the items it shows.
#include "platform/shell/ShellNotifier.h"

namespace application {

class AutomationShellNotifier final : public platform::ShellNotifier {
public:
    // An association change and the image update that follows it on the
    // same thread are one request, so they give one signal.
    void changeNotify(LONG eventId, UINT flags, intptr_t item1, intptr_t item2) override;
};

}  // namespace application
