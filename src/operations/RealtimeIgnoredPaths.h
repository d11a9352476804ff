#pragma once
// The history log and the run reports are the program's own files: in
// realtime mode the item monitor must not take their writes for a user's
// change. The realtime area installs the monitor's side here; until then
// nothing is ignored.
#include "platform/CString.h"

class RealtimeIgnoredPaths {
public:
    virtual ~RealtimeIgnoredPaths() = default;
    // System paths.
    virtual void addIgnoredPath(const CString& path) = 0;
    virtual void removeIgnoredPath(const CString& path) = 0;
};

// The monitor must outlive its installation; null removes it.
void setRealtimeIgnoredPaths(RealtimeIgnoredPaths* monitor);
RealtimeIgnoredPaths* realtimeIgnoredPaths();
