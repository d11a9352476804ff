#pragma once
// A lock between processes on a lock file, held from construction to
// destruction: exclusive, or shared with the other shared holders. The kernel
// lets go of it however the holder ends, so a crashed process never leaves it
// taken. Two locks on one file conflict also inside one process: a nesting
// caller keeps a single one.
#include <string>

#include "platform/text/WinTypes.h"

namespace platform {

class InterProcessLock {
public:
    enum class Kind { Exclusive, Shared };

    // Creates the lock file with `mode` when missing and waits for the lock;
    // without `wait` it is not held (ERROR_LOCK_VIOLATION) while another
    // holder is in the way: any one of an exclusive lock, an exclusive one of
    // a shared lock. The file is only opened for reading, which is all a lock
    // needs.
    InterProcessLock(const std::string& path, unsigned mode, Kind kind = Kind::Exclusive, bool wait = true);
    ~InterProcessLock();
    InterProcessLock(const InterProcessLock&) = delete;
    InterProcessLock& operator=(const InterProcessLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // Why it is not held, as a Win32 error; 0 while held.
    DWORD error() const { return error_; }

private:
    int fd_ = -1;
    DWORD error_ = 0;
};

}  // namespace platform
