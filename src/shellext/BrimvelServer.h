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
HRESULT ConnectBrimvelServer(GCancellable* cancel, const std::atomic<int>& timeoutMs, IBrimvelObject** server);

}  // namespace shellext
