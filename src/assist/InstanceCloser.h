#pragma once
// Closing a running instance of the program through its exit event.
#include "AssistStrings.h"
#include "platform/text/WinTypes.h"

namespace assist {

// How long SignalCloseInvisible waits for the exit events to go away before
// it waits for the process: 60 s, or BRIMVEL_ASSIST_CLOSE_WAIT_MS.
DWORD closeWaitBound();

// Sets the exit event of every instance it can reach (as root also the
// instances of other accounts that run the program), waits up to `boundMs`
// until those events no longer exist (their instances have ended), then up
// to 5000 ms for the program's process. Returns at once when no exit event
// exists.
void SignalCloseInvisible(const AssistStrings& strings, DWORD boundMs);

// Waits up to `milliseconds` for the first process whose executable name is
// `name` (A-Z folded). A process that is already gone counts as ended; when
// the processes cannot be listed, sleeps the whole time.
void WaitForProcessExit(DWORD milliseconds, const CString& name);

}  // namespace assist
