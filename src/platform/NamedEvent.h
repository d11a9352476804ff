#pragma once
// Event objects with the Win32 interface: unnamed ones live in this process;
// named ones are shared by every process of the user (or, for "Global\"
// names, of the machine) that opens the same name, and exist for as long as
// any process holds a handle to them, however that process ends.
//
// Names:
// - "X" and "Local\X": the calling user's object X.
// - "Global\X": the machine-wide object X, when the group "brimvel" exists and
//   the caller is root or a member; otherwise the user's own object X.
// - "Session\<account>\X": that account's object X; only root or the account
//   itself may name it (others get ERROR_ACCESS_DENIED).
// Names are case-sensitive, as on Windows.
#include "WinTypes.h"

// The handle of an event object. Handles are never reused, so a stale one is
// reported as ERROR_INVALID_HANDLE instead of reaching another object.
struct HEVENT__;
using HEVENT = HEVENT__*;

struct SECURITY_ATTRIBUTES;

inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// A new unnamed event, or the named one: created when no process holds it,
// else opened with the last error ERROR_ALREADY_EXISTS (the reset mode and
// state given here are then ignored). Null on failure, with the last error
// set. Security attributes are not supported and must be null.
HEVENT CreateEventW(const SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);

// The existing named event; null with ERROR_FILE_NOT_FOUND when no process
// holds it, ERROR_ACCESS_DENIED when it may not be opened. Set and reset need
// EVENT_MODIFY_STATE, waiting needs SYNCHRONIZE. Handles are never inherited.
HEVENT OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);

BOOL SetEvent(HEVENT event);
BOOL ResetEvent(HEVENT event);

// WAIT_OBJECT_0 when the event is (or becomes) signalled within `milliseconds`
// (an auto-reset event is consumed by the one waiter it releases; every waiter
// of a manual-reset event set during its wait is released), WAIT_TIMEOUT
// otherwise, WAIT_FAILED with the last error for a bad handle or access.
DWORD WaitForSingleObject(HEVENT event, DWORD milliseconds);

BOOL CloseHandle(HEVENT event);
