#pragma once
// Handles of other processes, for waiting until one ends (pidfd_open).
#include "platform/process/Handles.h"

// A handle of the running process `pid` with `access` (only SYNCHRONIZE
// means anything: WaitForSingleObject answers WAIT_OBJECT_0 once the process
// has ended, reaped or not). Null with ERROR_INVALID_PARAMETER when no such
// process exists, as on Windows. Handles are never inherited.
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD pid);
