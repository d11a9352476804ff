#pragma once
// An owned unnamed event.
#include "platform/process/Event.h"

class EventHandle {
public:
    EventHandle(bool manualReset, bool initialState);
    ~EventHandle();
    EventHandle(const EventHandle&) = delete;
    EventHandle& operator=(const EventHandle&) = delete;

    bool Set();
    // True when the event was set within `milliseconds`.
    bool Wait(DWORD milliseconds);
    HANDLE get() const { return event_; }

private:
    HANDLE event_;
};
