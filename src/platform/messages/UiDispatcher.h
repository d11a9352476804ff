#pragma once
// How other threads get work done on the UI thread (the Windows SendMessage
// and PostMessage to a window of that thread). The UI installs its
// dispatcher; without one there is no UI thread to reach.
#include <functional>

#include "platform/text/WinTypes.h"

namespace platform {

class UiDispatcher {
public:
    virtual ~UiDispatcher() = default;

    // Runs fn on the UI thread and returns true once it has run; an exception
    // thrown by fn is rethrown here. Called on the UI thread, fn runs inline.
    // Returns false at once, fn not run, when the dispatcher is closed or its
    // loop has ended, also while the call is waiting.
    virtual bool sendSync(const std::function<void()>& fn) = 0;
    // Queues fn for the UI thread; false when the dispatcher is closed.
    virtual bool post(std::function<void()> fn) = 0;
    // On the UI thread: runs work that is waiting or arrives within ms, and
    // returns once some work has run or the time is up. On any other thread
    // it only waits.
    virtual void pumpFor(DWORD ms) = 0;
    virtual bool isUiThread() const = 0;
    // Ends the dispatcher for good: waiting and later sends return false,
    // posts are dropped. Work already running on the UI thread finishes.
    virtual void close() = 0;
};

// The dispatcher must outlive its installation; null removes it.
void setUiDispatcher(UiDispatcher* dispatcher);
// Null while no UI is installed.
UiDispatcher* uiDispatcher();

}  // namespace platform
