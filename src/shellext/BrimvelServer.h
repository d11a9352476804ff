#pragma once
// The program's automation object on the session bus, as the extension's
// worker holds it: an IBrimvelObject whose methods are bounded calls to
// "/org/brimvel/BrimvelObject", interface "org.brimvel.IBrimvelObject".
#include <atomic>

#include "IBrimvelObject.h"

typedef struct _GCancellable GCancellable;

namespace shellext {

// Connects to the session bus and has the bus start the program when it
// does not run ("StartServiceByName": activation runs `brimvel -Embedding`).
// Every call of the object, this one included, ends after the time
// `timeoutMs` holds when it starts, or when `cancel` is cancelled, and never
// starts the program itself. E_FAIL when there is no bus or the program
// cannot be started. `timeoutMs` must outlive the object.
// The connection to the bus is set up within that time too.
HRESULT ConnectBrimvelServer(GCancellable* cancel, const std::atomic<int>& timeoutMs, IBrimvelObject** server);

// The same object over the one connection the process keeps for the direct
// overlay queries: set up at the first query and again once the bus closed
// it. The bus is asked to start the program at the first query and after a
// call failed. Setup and each call end after `timeoutMs`. E_FAIL when there
// is no bus or the program cannot be started.
HRESULT SharedBrimvelServer(int timeoutMs, IBrimvelObject** server);

}  // namespace shellext
