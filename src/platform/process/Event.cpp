/*
 * Implements the Win32 event calls on top of the handle table. Unnamed events are made in this
 * process, named ones come from openSharedEvent, and each success registers a new handle. SetEvent
 * and ResetEvent first get the object through modifiable, which requires EVENT_MODIFY_STATE on the
 * handle.
 */
#include "platform/process/Event.h"

#include "platform/errors/LastError.h"
#include "platform/process/EventObject.h"

namespace {

using platform::events::EventObject;

// A null name and an empty name both mean an unnamed event.
bool isUnnamed(LPCWSTR name) { return !name || !*name; }

// The event behind a handle that carries EVENT_MODIFY_STATE; null with the
// last error set otherwise.
std::shared_ptr<EventObject> modifiable(HANDLE event) {
    return platform::handleObjectAs<EventObject>(event, EVENT_MODIFY_STATE);
}

}  // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    if (attributes) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (isUnnamed(name)) {
        // The last error is cleared on success so that a caller testing for ERROR_ALREADY_EXISTS
        // sees no stale value.
        SetLastError(ERROR_SUCCESS);
        return platform::registerHandle(platform::events::makeLocalEvent(manualReset, initialState), EVENT_ALL_ACCESS);
    }
    auto result = platform::events::openSharedEvent(name, true, manualReset, initialState);
    if (!result.object) {
        SetLastError(result.error);
        return nullptr;
    }
    HANDLE handle = platform::registerHandle(std::move(result.object), EVENT_ALL_ACCESS);
    // An event that already existed keeps its own reset mode and state.
    SetLastError(result.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

HANDLE OpenEventW(DWORD desiredAccess, BOOL /*inheritHandle*/, LPCWSTR name) {
    if (isUnnamed(name)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    // Opening never creates, so the reset mode and state passed here play no part.
    auto result = platform::events::openSharedEvent(name, false, false, false);
    if (!result.object) {
        SetLastError(result.error);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    // The handle carries exactly `desiredAccess`; without SYNCHRONIZE, waiting on it fails with
    // ERROR_ACCESS_DENIED.
    return platform::registerHandle(std::move(result.object), desiredAccess);
}

BOOL SetEvent(HANDLE event) {
    const auto object = modifiable(event);
    if (!object) return FALSE;
    object->set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    const auto object = modifiable(event);
    if (!object) return FALSE;
    object->reset();
    return TRUE;
}
