#pragma once
// The handle table behind HANDLE and HICON. Every kind of object (files,
// events, threads, listings, icons, and whatever later layers add) derives
// from HandleObject and is registered here; a handle is a never-reused id, so
// a stale handle is simply unknown (ERROR_INVALID_HANDLE) instead of dangling.
// Each handle carries the access rights it was opened with.
#include <memory>

#include "platform/text/WinTypes.h"

inline constexpr DWORD SYNCHRONIZE = 0x00100000;

namespace platform {

// The rights of a handle whose kind keeps its rights elsewhere (a file's in
// its descriptor's open mode) or grants them all.
inline constexpr DWORD kEveryRight = 0xFFFFFFFF;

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

// Objects that CloseHandle and DuplicateHandle accept (files, events, threads).
class KernelObject : public HandleObject {};

// Kernel objects WaitForSingleObject accepts (events, threads, files).
class WaitableObject : public KernelObject {
public:
    // WAIT_OBJECT_0 when signalled within `milliseconds` (INFINITE: no
    // limit), else WAIT_TIMEOUT.
    virtual DWORD wait(DWORD milliseconds) = 0;
};

BOOL unregisterHandleIf(HANDLE handle, bool (*isKind)(const HandleObject&));

// A new handle to the object, carrying `access`.
HANDLE registerHandle(std::shared_ptr<HandleObject> object, DWORD access = kEveryRight);

// The object behind a handle when `isKind` accepts it; null with
// ERROR_INVALID_HANDLE when the handle is unknown or of another kind, null
// with ERROR_ACCESS_DENIED when the handle lacks one of the rights in `access`.
std::shared_ptr<HandleObject> handleObjectIf(HANDLE handle, bool (*isKind)(const HandleObject&), DWORD access);
template <class T>
std::shared_ptr<T> handleObjectAs(HANDLE handle, DWORD access = 0) {
    return std::dynamic_pointer_cast<T>(handleObjectIf(
        handle, [](const HandleObject& o) { return dynamic_cast<const T*>(&o) != nullptr; }, access));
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

// Closes a handle of any kernel object kind (file, event, thread).
BOOL CloseHandle(HANDLE handle);
// The pseudo handle of this process; only this process exists for the layer.
HANDLE GetCurrentProcess();
// A second handle to the same kernel object, with the source's rights
// (DUPLICATE_SAME_ACCESS) or `access`. The process handles must be
// GetCurrentProcess().
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target, DWORD access,
                     BOOL inherit, DWORD options);
// WAIT_OBJECT_0 when the object is (or becomes) signalled within
// `milliseconds`, WAIT_TIMEOUT otherwise, WAIT_FAILED with the last error for
// a handle that is not waitable (ERROR_INVALID_HANDLE) or lacks SYNCHRONIZE
// (ERROR_ACCESS_DENIED).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
