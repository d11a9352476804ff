#pragma once
// While the program writes a file itself, the realtime monitors must not take
// the writes for a user's change. The realtime area installs the service that
// tells them; until then a lock does nothing.
#include "platform/text/CString.h"

// Called from the threads that write restored files, several at once.
class RealtimeLockService {
public:
    virtual ~RealtimeLockService() = default;
    virtual void lockFileForRealtime(const CString& path) = 0;
    virtual void unlockFileForRealtime(const CString& path) = 0;
};

// The service must outlive its installation; null removes it.
void setRealtimeLockService(RealtimeLockService* service);

class RealtimeFileLock {
public:
    explicit RealtimeFileLock(const CString& path);
    ~RealtimeFileLock();
    RealtimeFileLock(const RealtimeFileLock&) = delete;
    RealtimeFileLock& operator=(const RealtimeFileLock&) = delete;

    // Lets the monitors see the file again; only the first call counts.
    void unlock();

private:
    bool released_ = false;
    CString path_;
};
