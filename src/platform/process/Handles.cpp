/*
 * Keeps the process-wide handle table, a mutex-guarded map from numeric ids to an object and the
 * access rights of that handle. registerHandle, handleObjectIf and unregisterHandleIf forward to
 * the single HandleTable. Each object counts its handles, so release runs once, when the last
 * handle goes. CloseHandle, DuplicateHandle and WaitForSingleObject are the Win32 calls over this
 * table, limited to kernel objects.
 */
#include "platform/process/Handles.h"

#include <mutex>
#include <unordered_map>

#include "platform/errors/LastError.h"

namespace platform {

class HandleTable {
public:
    static HandleTable& instance() {
        // Never destroyed, so a static destructor may still close a handle;
        // as on Windows, the objects left at exit end with the process.
        static HandleTable* table = new HandleTable;
        return *table;
    }

    HANDLE add(std::shared_ptr<HandleObject> object, DWORD access) {
        std::lock_guard lock(mutex_);
        // Ids step by 4 from 0x100, so the first handle is 0x104 and the next 0x108; the counter
        // only grows, so no id is handed out twice.
        nextId_ += 4;
        // The per-object handle count is only changed under the table mutex.
        ++object->handles_;
        entries_.emplace(nextId_, Entry{std::move(object), access});
        return reinterpret_cast<HANDLE>(nextId_);
    }

    std::shared_ptr<HandleObject> find(HANDLE handle, bool (*isKind)(const HandleObject&), DWORD access,
                                       DWORD* rights = nullptr) {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(reinterpret_cast<uintptr_t>(handle));
        // An unknown handle and a handle of another kind give the same error.
        if (it == entries_.end() || !isKind(*it->second.object)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // Every requested bit must be present, so an `access` of 0 always passes.
        if ((it->second.access & access) != access) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // The handle's own rights are passed out for DuplicateHandle.
        if (rights) *rights = it->second.access;
        return it->second.object;
    }

    BOOL remove(HANDLE handle, bool (*isKind)(const HandleObject&)) {
        std::shared_ptr<HandleObject> last;
        {
            std::lock_guard lock(mutex_);
            const auto it = entries_.find(reinterpret_cast<uintptr_t>(handle));
            if (it == entries_.end() || !isKind(*it->second.object)) {
                SetLastError(ERROR_INVALID_HANDLE);
                return FALSE;
            }
            // The last reference is kept in `last` so that release runs after the lock is dropped
            // and the entry is gone.
            if (--it->second.object->handles_ == 0) last = it->second.object;
            entries_.erase(it);
        }
        // TRUE at once while other handles to the object remain.
        return !last || last->release() ? TRUE : FALSE;
    }

private:
    struct Entry {
        std::shared_ptr<HandleObject> object;
        DWORD access;
    };
    std::mutex mutex_;
    uintptr_t nextId_ = 0x100;
    std::unordered_map<uintptr_t, Entry> entries_;
};

HANDLE registerHandle(std::shared_ptr<HandleObject> object, DWORD access) {
    return HandleTable::instance().add(std::move(object), access);
}

std::shared_ptr<HandleObject> handleObjectIf(HANDLE handle, bool (*isKind)(const HandleObject&), DWORD access) {
    return HandleTable::instance().find(handle, isKind, access);
}

BOOL unregisterHandleIf(HANDLE handle, bool (*isKind)(const HandleObject&)) {
    return HandleTable::instance().remove(handle, isKind);
}

}  // namespace platform

namespace {

bool isKernelObject(const platform::HandleObject& o) { return dynamic_cast<const platform::KernelObject*>(&o); }

}  // namespace

BOOL CloseHandle(HANDLE handle) { return platform::unregisterHandleIf(handle, &isKernelObject); }

// This pseudo handle is what DuplicateHandle compares both process arguments against.
HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target, DWORD access,
                     BOOL /*inherit*/, DWORD options) {
    if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess() || !target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD rights = 0;
    // Looked up with no required rights, so any kernel handle can be duplicated; its rights come
    // back in `rights`.
    auto object = platform::HandleTable::instance().find(source, &isKernelObject, 0, &rights);
    if (!object) return FALSE;
    *target = platform::registerHandle(std::move(object), options & DUPLICATE_SAME_ACCESS ? rights : access);
    // The source is closed only after the new handle is registered, so the object's count never
    // reaches zero in between; the close result is not reported.
    if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    // On a failed lookup the last error was already set by handleObjectAs.
    const auto object = platform::handleObjectAs<platform::WaitableObject>(handle, SYNCHRONIZE);
    return object ? object->wait(milliseconds) : WAIT_FAILED;
}
