/*
 * Win32 event handles over the objects of EventObject.h: unnamed events come from makeLocalEvent
 * and named ones from openSharedEvent. A private table maps each handle to its object and to the
 * access it was opened with. Set, reset and wait check that access before they touch the object,
 * and CloseHandle drops only the handle's reference.
 */
#include "NamedEvent.h"

#include <mutex>
#include <unordered_map>

#include "EventObject.h"
#include "LastError.h"

namespace {

using platform::events::EventObject;

struct HandleEntry {
    std::shared_ptr<EventObject> object;
    DWORD access = 0;
};

class HandleTable {
public:
    HEVENT add(std::shared_ptr<EventObject> object, DWORD access) {
        std::lock_guard lock(mutex_);
        const uintptr_t id = next_;
        // Ids grow by 4 from 0x1000, so the first handle is 0x1000, the next 0x1004.
        next_ += 4;
        entries_.emplace(id, HandleEntry{std::move(object), access});
        return reinterpret_cast<HEVENT>(id);
    }

    // The object of a live handle that carries `access`; null with the last
    // error set otherwise.
    std::shared_ptr<EventObject> find(HEVENT handle, DWORD access) {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(reinterpret_cast<uintptr_t>(handle));
        if (it == entries_.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // Every requested bit must be held: a handle opened with only SYNCHRONIZE (0x00100000)
        // fails SetEvent, which needs 0x0002, with ERROR_ACCESS_DENIED.
        if ((it->second.access & access) != access) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        return it->second.object;
    }

    std::shared_ptr<EventObject> remove(HEVENT handle) {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(reinterpret_cast<uintptr_t>(handle));
        if (it == entries_.end()) return nullptr;
        // The object is moved out and returned so that its reference is dropped by the caller,
        // after the mutex is released.
        auto object = std::move(it->second.object);
        entries_.erase(it);
        return object;
    }

private:
    std::mutex mutex_;
    std::unordered_map<uintptr_t, HandleEntry> entries_;
    // Never reused, so a closed handle cannot reach a newer object.
    uintptr_t next_ = 0x1000;
};

HandleTable& handles() {
    static HandleTable* table = new HandleTable;  // outlives every static destructor that closes a handle
    return *table;
}

bool isUnnamed(LPCWSTR name) { return !name || !*name; }

}  // namespace

HEVENT CreateEventW(const SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    if (attributes) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (isUnnamed(name)) {
        SetLastError(ERROR_SUCCESS);
        return handles().add(platform::events::makeLocalEvent(manualReset, initialState), EVENT_ALL_ACCESS);
    }
    auto result = platform::events::openSharedEvent(name, true, manualReset, initialState);
    if (!result.object) {
        SetLastError(result.error);
        return nullptr;
    }
    HEVENT handle = handles().add(std::move(result.object), EVENT_ALL_ACCESS);
    // A handle is returned either way; only the last error tells whether the named object already
    // existed.
    SetLastError(result.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

HEVENT OpenEventW(DWORD desiredAccess, BOOL /*inheritHandle*/, LPCWSTR name) {
    if (isUnnamed(name)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    auto result = platform::events::openSharedEvent(name, false, false, false);
    if (!result.object) {
        SetLastError(result.error);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    // The handle gets exactly the access asked for, while created handles get EVENT_ALL_ACCESS.
    return handles().add(std::move(result.object), desiredAccess);
}

BOOL SetEvent(HEVENT event) {
    const auto object = handles().find(event, EVENT_MODIFY_STATE);
    if (!object) return FALSE;
    object->set();
    return TRUE;
}

BOOL ResetEvent(HEVENT event) {
    const auto object = handles().find(event, EVENT_MODIFY_STATE);
    if (!object) return FALSE;
    object->reset();
    return TRUE;
}

DWORD WaitForSingleObject(HEVENT event, DWORD milliseconds) {
    const auto object = handles().find(event, SYNCHRONIZE);
    if (!object) return WAIT_FAILED;
    // A true result from the object's wait maps to WAIT_OBJECT_0 and a false one to WAIT_TIMEOUT.
    return object->wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HEVENT event) {
    // Closing needs no particular access; any live handle may be closed.
    if (!handles().remove(event)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
