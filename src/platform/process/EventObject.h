#pragma once
// The objects behind event handles (Event.h). Not for program code.
#include <memory>
#include <string_view>

#include "platform/process/Handles.h"

namespace platform::events {

class EventObject : public WaitableObject {
public:
    virtual void set() = 0;
    virtual void reset() = 0;
};

// An event of this process only: a mutex and a condition variable.
std::shared_ptr<EventObject> makeLocalEvent(bool manualReset, bool initialState);

struct SharedEventResult {
    std::shared_ptr<EventObject> object;  // null on failure
    bool existed = false;                 // another handle held it already
    DWORD error = 0;                      // the Win32 error when `object` is null
};

// Creates (when `create`) or opens the named event of Event.h.
SharedEventResult openSharedEvent(std::u16string_view name, bool create, bool manualReset, bool initialState);

}  // namespace platform::events
