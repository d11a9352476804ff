#pragma once
// The program's own writes (the history log, run reports, restored files)
// must not look like a user's change to the realtime item monitor. The
// realtime area installs the monitor's side here; until then nothing is
// ignored.
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

class RealtimeIgnoredPaths {
public:
    virtual ~RealtimeIgnoredPaths() = default;
    // System paths.
    virtual void addIgnoredPath(const CString& path) = 0;
    virtual void removeIgnoredPath(const CString& path) = 0;
    virtual void clearIgnoredPaths() = 0;
};

// The monitor must outlive its installation; null removes it.
void setRealtimeIgnoredPaths(RealtimeIgnoredPaths* monitor);
RealtimeIgnoredPaths* realtimeIgnoredPaths();

// Clears the monitor's ignored paths a while after the work that added them
// has ended (the monitor hears of the last writes late), however it ends.
class RealtimeIgnoreScope {
public:
    // A null monitor makes the scope do nothing.
    explicit RealtimeIgnoreScope(RealtimeIgnoredPaths* monitor, DWORD delayMs = 300)
        : monitor_(monitor), delayMs_(delayMs) {}
    ~RealtimeIgnoreScope() { release(); }
    RealtimeIgnoreScope(const RealtimeIgnoreScope&) = delete;
    RealtimeIgnoreScope& operator=(const RealtimeIgnoreScope&) = delete;

    // Waits, then clears; only the first call counts.
    void release();

private:
    RealtimeIgnoredPaths* monitor_;
    DWORD delayMs_;
};
