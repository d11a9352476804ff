/*
 * Tells whatever service is installed at each moment about a path when a lock is made, and again
 * once at unlock or destruction, whichever comes first.
 */
#include "RealtimeFileLock.h"

#include <atomic>

namespace {
std::atomic<RealtimeLockService*> installed{nullptr};
}

void setRealtimeLockService(RealtimeLockService* service) { installed.store(service); }

RealtimeFileLock::RealtimeFileLock(const CString& path) : path_(path) {
    // The service is looked up again at unlock, so a lock taken with none installed may still send
    // an unlock.
    if (RealtimeLockService* service = installed.load()) service->lockFileForRealtime(path_);
}

RealtimeFileLock::~RealtimeFileLock() { unlock(); }

void RealtimeFileLock::unlock() {
    if (released_) return;
    released_ = true;
    if (RealtimeLockService* service = installed.load()) service->unlockFileForRealtime(path_);
}
