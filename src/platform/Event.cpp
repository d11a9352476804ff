/*
 * Unnamed Win32 events built on a mutex and a condition variable: set and reset change the
 * signalled flag under the lock, and wait blocks until the flag is true. The free functions look
 * an EventObject up in the handle table before calling these.
 */
#include "Event.h"

#include <chrono>

#include "LastError.h"

namespace platform {

void EventObject::set() {
    std::lock_guard lock(mutex_);
    signalled_ = true;
    // A manual-reset event stays signalled, so every waiter may pass; an auto-reset one wakes a
    // single waiter.
    if (manualReset_)
        changed_.notify_all();
    else
        changed_.notify_one();
}

void EventObject::reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

DWORD EventObject::wait(DWORD milliseconds) {
    std::unique_lock lock(mutex_);
    const auto isSet = [this] { return signalled_; };
    if (milliseconds == INFINITE)
        changed_.wait(lock, isSet);
    else if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), isSet))
        return WAIT_TIMEOUT;
    // Clearing the flag here, still under the lock, means each set of an auto-reset event releases
    // at most one waiter, even when it was set twice.
    if (!manualReset_) signalled_ = false;
    return WAIT_OBJECT_0;
}

}  // namespace platform

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    if (name && *name) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return platform::registerHandle(std::make_shared<platform::EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
    const auto object = platform::handleObjectAs<platform::EventObject>(event);
    if (!object) return FALSE;
    object->set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    const auto object = platform::handleObjectAs<platform::EventObject>(event);
    if (!object) return FALSE;
    object->reset();
    return TRUE;
}
