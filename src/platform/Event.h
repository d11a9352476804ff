#pragma once
// Unnamed events: a mutex and a condition variable, auto- or manual-reset.
#include <condition_variable>
#include <mutex>

#include "Handles.h"

namespace platform {

class EventObject : public KernelObject, public WaitableObject {
public:
    EventObject(bool manualReset, bool initialState) : manualReset_(manualReset), signalled_(initialState) {}
    void set();
    void reset();
    DWORD wait(DWORD milliseconds) override;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const bool manualReset_;
    bool signalled_;
};

}  // namespace platform

// Only unnamed events exist at this level: a name fails with
// ERROR_INVALID_NAME.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
