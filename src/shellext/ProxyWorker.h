#pragma once
// The one worker thread of the process that holds the program's automation
// object. Callers reach it one at a time through a gate and wait a bounded
// time for it, so a program that is starting, busy or hung never holds the
// file manager for longer than that.
#include <chrono>

#include "platform/text/WinTypes.h"

namespace shellext {

class ProxyAsyncBrimvelObject;

// How long a caller waits for the worker (3000 ms), how long one call of the
// worker to the program may take before it gives up (the bus's own default,
// 25 s), and how long building one context menu may take in all, however
// many files are selected (3000 ms; BRIMVEL_MENU_DEADLINE_MS in the
// environment sets it for a library the file manager loads). Tests shorten
// them.
struct ProxyWorkerTimes {
    DWORD boundMs = 3000;
    int callTimeoutMs = 25000;
    DWORD menuDeadlineMs = 3000;
};
ProxyWorkerTimes proxyWorkerTimes();
void setProxyWorkerTimes(const ProxyWorkerTimes& times);

using Deadline = std::chrono::steady_clock::time_point;
// How long a caller may wait now: the bound, or less when `deadline` comes
// first (0 once it has passed).
DWORD BoundUntil(Deadline deadline);

// Starts the worker unless it runs.
void StartProxyWorker();
// Starts the worker; true when it is idle within `milliseconds` (0: now).
bool WaitProxyWorkerReady(DWORD milliseconds);
// When the worker is idle now: a cycle without a call (it connects to the
// program, starting it if needed, and checks the connection), then true
// when that ended within `milliseconds`. False at once when it is busy.
bool PrimeProxyWorker(DWORD milliseconds);
// Cancels what the worker is doing, ends it and drops its connection; a call
// it had not taken yet ends with E_FAIL. Run before the library goes away.
void StopProxyWorker();

// Hands `call` (null: a priming cycle) to the idle worker, as one step under
// the gate's lock; false when the worker is not idle.
bool TakeProxyGate(ProxyAsyncBrimvelObject* call);
// Waits for the worker to become idle, up to `milliseconds`.
bool WaitProxyWorkerIdle(DWORD milliseconds);

}  // namespace shellext
