#pragma once
// The program's automation object on the session bus, as the extension's
// worker holds it: an IBrimvelObject whose methods are bounded calls to
// "/org/brimvel/BrimvelObject", interface "org.brimvel.IBrimvelObject".
#include "IBrimvelObject.h"

typedef struct _GCancellable GCancellable;

namespace shellext {

// Connects to the session bus and has the bus start the program when it does
// not run ("StartServiceByName": activation runs `brimvel -Embedding`). Every
// call of the object, this one included, ends after `timeoutMs` or when
// `cancel` is cancelled, and never starts the program itself. E_FAIL when
// there is no bus or the program cannot be started.
HRESULT ConnectBrimvelServer(GCancellable* cancel, int timeoutMs, IBrimvelObject** server);

// The interface description both sides are built from.
const char* automationIntrospection();

}  // namespace shellext
