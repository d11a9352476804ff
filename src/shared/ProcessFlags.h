#pragma once
// Process-wide flags any thread may read or set.
#include "platform/text/CString.h"

// True while the program runs without a visible window as an automation
// server.
void setInvisibleMode(bool invisible);
bool isInvisibleMode();

// True once the program has begun to end (the exit event, a signal, the
// user's Exit, the session's end): work it aborts lets go of what it holds at
// once, without the waits that a user who stays would want.
void setProgramEnding(bool ending);
bool isProgramEnding();

// Asks long walks to stop: the next one to look throws CAbortedException.
// Raising it installs the request as the walks' abort probe.
void requestAbort();
// The abort request; reading it clears it.
bool takeAbortRequest();

// The variable's value; false and an empty text when it is not set.
bool getEnvironmentVariable(const CString& name, CString& value);
