/*
 * Process-wide flags kept in atomics in an unnamed namespace, so any thread may set or read them
 * without a lock. An abort is raised by requestAbort and consumed by takeAbortRequest. Each raise
 * also hands takeAbortRequest to setAbortRequestProbe, so whatever polls that probe reads and
 * clears the request.
 */
#include "ProcessFlags.h"

#include <atomic>
#include <vector>

#include "AbortRequest.h"
#include "platform/process/Process.h"

namespace {
std::atomic<bool> invisibleMode{false};
std::atomic<bool> abortRequest{false};
std::atomic<bool> programEnding{false};
}  // namespace

void setInvisibleMode(bool invisible) { invisibleMode.store(invisible); }

bool isInvisibleMode() { return invisibleMode.load(); }

void setProgramEnding(bool ending) { programEnding.store(ending); }

bool isProgramEnding() { return programEnding.load(); }

void requestAbort() {
    abortRequest.store(true);
    setAbortRequestProbe(&takeAbortRequest);
}

// The exchange reads and clears in one atomic step, so one request is seen by exactly one taker
// even when two threads poll at once.
bool takeAbortRequest() { return abortRequest.exchange(false); }

bool getEnvironmentVariable(const CString& name, CString& value) {
    value.Empty();
    // With no buffer, the call reports the size needed including the terminator; 0 means the
    // variable is not set.
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) return false;
    std::vector<char16_t> buffer(needed);
    const DWORD length = GetEnvironmentVariableW(name, buffer.data(), needed);
    // A length at or above the buffer size means the value did not fit, which happens when it grew
    // between the two calls, so false is returned.
    if (length >= needed) return false;
    value = CString(buffer.data(), static_cast<int>(length));
    return true;
}
