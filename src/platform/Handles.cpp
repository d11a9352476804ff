/*
 * A handle table that maps integer ids to shared HandleObject pointers under one mutex.
 * registerHandle adds an id and counts it on the object, and handleObject and handleObjectAs look
 * it up. unregisterHandleIf removes the id and calls release once the object's count reaches zero.
 * CloseHandle, DuplicateHandle and WaitForSingleObject are the Win32 entry points over it.
 */
#include "Handles.h"

#include <mutex>
#include <unordered_map>

#include "LastError.h"

namespace platform {

class HandleTable {
public:
    static HandleTable& instance() {
        static HandleTable table;
        return table;
    }

    HANDLE add(std::shared_ptr<HandleObject> object) {
        std::lock_guard lock(mutex_);
        // Ids grow by 4 from 0x100, so the first handle is 0x104 and no id is handed out twice.
        nextId_ += 4;
        ++object->handles_;
        objects_.emplace(nextId_, std::move(object));
        return reinterpret_cast<HANDLE>(nextId_);
    }

    std::shared_ptr<HandleObject> find(HANDLE handle) {
        std::lock_guard lock(mutex_);
        const auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
        return it == objects_.end() ? nullptr : it->second;
    }

    BOOL remove(HANDLE handle, bool (*isKind)(const HandleObject&)) {
        std::shared_ptr<HandleObject> last;
        {
            std::lock_guard lock(mutex_);
            const auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
            if (it == objects_.end() || !isKind(*it->second)) {
                SetLastError(ERROR_INVALID_HANDLE);
                return FALSE;
            }
            if (--it->second->handles_ == 0) last = it->second;
            objects_.erase(it);
        }
        // release runs after the mutex is let go, so it may use the table itself without
        // deadlocking. While other handles remain, removal succeeds without any release.
        return !last || last->release() ? TRUE : FALSE;
    }

private:
    std::mutex mutex_;
    uintptr_t nextId_ = 0x100;
    std::unordered_map<uintptr_t, std::shared_ptr<HandleObject>> objects_;
};

HANDLE registerHandle(std::shared_ptr<HandleObject> object) { return HandleTable::instance().add(std::move(object)); }

std::shared_ptr<HandleObject> handleObject(HANDLE handle) {
    auto object = HandleTable::instance().find(handle);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

BOOL unregisterHandleIf(HANDLE handle, bool (*isKind)(const HandleObject&)) {
    return HandleTable::instance().remove(handle, isKind);
}

void SetLastErrorInvalidHandle() { SetLastError(ERROR_INVALID_HANDLE); }

}  // namespace platform

BOOL CloseHandle(HANDLE handle) { return platform::unregisterHandle<platform::KernelObject>(handle); }

HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target, DWORD /*access*/,
                     BOOL /*inherit*/, DWORD options) {
    if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess() || !target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto object = platform::handleObject(source);
    if (!object) return FALSE;
    *target = platform::registerHandle(std::move(object));
    if (options & DUPLICATE_CLOSE_SOURCE) platform::unregisterHandleIf(source, [](const platform::HandleObject&) {
        return true;
    });
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    const auto object = platform::handleObjectAs<platform::WaitableObject>(handle);
    // A known handle whose object cannot be waited on also gives WAIT_FAILED, with
    // ERROR_INVALID_HANDLE.
    return object ? object->wait(milliseconds) : WAIT_FAILED;
}
