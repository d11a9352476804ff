#pragma once
// Event objects with the Win32 interface, as kinds of the handle table
// (Handles.h: closed with CloseHandle, waited for with WaitForSingleObject).
// Unnamed ones live in this process; named ones are shared by every process of
// the user (or, for "Global\" names, of the machine) that opens the same name,
// and exist for as long as any process holds a handle to them, however that
// process ends.
//
// Names:
// - "X" and "Local\X": the calling user's object X.
// - "Global\X": the machine-wide object X, when the group "brimvel" exists and
//   the caller is root or a member; otherwise the user's own object X.
// - "Session\<account>\X": that account's object X; only root or the account
//   itself may name it (others get ERROR_ACCESS_DENIED).
// Names are case-sensitive, as on Windows. A user's folder of objects that is
// not that user's alone (in /tmp another user may have made it first, or
// put a link there), and a machine-wide folder that is not the group's, hold
// no object: ERROR_BAD_PATHNAME.
#include <optional>
#include <string>

#include "platform/process/Handles.h"

inline constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;

// A new unnamed event, or the named one: created when no process holds it,
// else opened with the last error ERROR_ALREADY_EXISTS (the reset mode and
// state given here are then ignored). The handle has EVENT_ALL_ACCESS. Null on
// failure, with the last error set. Security attributes are not supported and
// must be null.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);

// The existing named event; null with ERROR_FILE_NOT_FOUND when no process
// holds it, ERROR_ACCESS_DENIED when it may not be opened. Set and reset need
// EVENT_MODIFY_STATE, waiting needs SYNCHRONIZE. Handles are never inherited.
HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);

// FALSE with ERROR_INVALID_HANDLE for a handle that is not an event.
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waiting (WaitForSingleObject): an auto-reset event is consumed by the one
// waiter it releases; every waiter of a manual-reset event set during its wait
// is released, even when the event is reset again before it wakes.

namespace platform::events {

// The folder of the machine-wide objects and, in words, what keeps it from
// holding them (empty when nothing does); made when missing. Nothing when
// "Global\" names are the caller's own.
struct GlobalFolderCheck {
    std::string path;
    std::string problem;
};
std::optional<GlobalFolderCheck> checkGlobalFolder();

}  // namespace platform::events
