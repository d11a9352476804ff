/*
 * Keeps one process-wide probe in an atomic, so threads install and ask it lockless.
 */
#include "AbortRequest.h"

#include <atomic>

namespace {
std::atomic<AbortRequestProbe> installed{nullptr};
}

void setAbortRequestProbe(AbortRequestProbe probe) { installed.store(probe); }

bool abortRequested() {
    const AbortRequestProbe probe = installed.load();
    return probe && probe();
}
