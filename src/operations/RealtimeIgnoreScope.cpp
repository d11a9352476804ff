/*
 * Waits the set delay, then clears the monitor's ignored paths, at most once per scope.
 */
#include <chrono>
#include <thread>

#include "RealtimeIgnoredPaths.h"

void RealtimeIgnoreScope::release() {
    RealtimeIgnoredPaths* monitor = monitor_;
    // Nulled before the wait, so the destructor's call after an explicit release returns at once.
    monitor_ = nullptr;
    if (!monitor) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
    monitor->clearIgnoredPaths();
}
