#include "application/automation/AutomationShellNotifier.h"

#include "application/automation/AutomationServer.h"

namespace application {

namespace {

// An association change sent on this thread whose image update has not come
// yet.
thread_local bool associationSignalled = false;

}  // namespace

void AutomationShellNotifier::changeNotify(LONG eventId, UINT, intptr_t, intptr_t) {
    if (eventId == SHCNE_ASSOCCHANGED) {
        associationSignalled = true;
        SignalItemStatesChanged();
    } else if (eventId == SHCNE_UPDATEIMAGE) {
        if (!associationSignalled) SignalItemStatesChanged();
        associationSignalled = false;
    }
}

}  // namespace application
