#pragma once
// The lock that serialises processes over one store file: an OFD lock on one
// private byte at 2^62, above the byte-range mirror (2^61..2^62) and below the
// share markers (from INT64_MAX-63), so it meets neither the program's range
// locks nor its share modes, and foreignWriteLockHeld (which looks below
// 2^61) never mistakes it for another program writing. Shared to read,
// exclusive to write; OFD locks stay when another descriptor of the file is
// closed, unlike the POSIX locks SQLite would take.
#include <cstdint>

namespace platform::pst {

inline constexpr int64_t kStoreLockByte = int64_t{1} << 62;

class StoreFileLock {
public:
    // Waits until granted; throws StoreError when the lock cannot be had.
    StoreFileLock(int fd, bool exclusive);
    ~StoreFileLock();
    StoreFileLock(const StoreFileLock&) = delete;
    StoreFileLock& operator=(const StoreFileLock&) = delete;

    bool exclusive() const { return exclusive_; }
    // Lets the shared lock go and waits for the exclusive one: another
    // process may write in between.
    void makeExclusive();

private:
    int fd_;
    bool exclusive_;
};

}  // namespace platform::pst
