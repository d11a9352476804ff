#pragma once
// The handle table behind HANDLE and HICON. Every kind of object (files,
// events, listings, icons, and whatever later layers add) derives from
// HandleObject and is registered here; a handle is a never-reused id, so a
// stale handle is simply unknown (ERROR_INVALID_HANDLE) instead of dangling.
#include <memory>

#include "WinTypes.h"

namespace platform {

class HandleObject {
public:
    virtual ~HandleObject() = default;
    // Called once, when the last handle to the object is closed. False with
    // the last error set when releasing reported an error (the object is gone
    // all the same).
    virtual bool release() { return true; }

private:
    friend class HandleTable;
    int handles_ = 0;
};

// Objects that CloseHandle and DuplicateHandle accept (files, events).
class KernelObject : public HandleObject {};

// Objects WaitForSingleObject accepts.
class WaitableObject {
public:
    virtual ~WaitableObject() = default;
    // WAIT_OBJECT_0 or WAIT_TIMEOUT.
    virtual DWORD wait(DWORD milliseconds) = 0;
};

void SetLastErrorInvalidHandle();
BOOL unregisterHandleIf(HANDLE handle, bool (*isKind)(const HandleObject&));

// A new handle to the object.
HANDLE registerHandle(std::shared_ptr<HandleObject> object);

// The object behind a handle; null (last error ERROR_INVALID_HANDLE) when the
// handle is unknown or of another kind.
std::shared_ptr<HandleObject> handleObject(HANDLE handle);
template <class T>
std::shared_ptr<T> handleObjectAs(HANDLE handle) {
    auto object = std::dynamic_pointer_cast<T>(handleObject(handle));
    if (!object) SetLastErrorInvalidHandle();
    return object;
}

// Removes the handle when its object is a T; releases the object when this was
// its last handle. FALSE with ERROR_INVALID_HANDLE for an unknown handle or
// another kind, FALSE with the release's error when releasing failed.
template <class T>
BOOL unregisterHandle(HANDLE handle) {
    return unregisterHandleIf(handle, [](const HandleObject& o) { return dynamic_cast<const T*>(&o) != nullptr; });
}
}  // namespace platform

inline constexpr DWORD DUPLICATE_CLOSE_SOURCE = 1;
inline constexpr DWORD DUPLICATE_SAME_ACCESS = 2;
inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

BOOL CloseHandle(HANDLE handle);
// The pseudo handle of this process; only this process exists for the layer.
HANDLE GetCurrentProcess();
// A second handle to the same object (any kind in the table). The process
// handles must be GetCurrentProcess().
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target, DWORD access,
                     BOOL inherit, DWORD options);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
