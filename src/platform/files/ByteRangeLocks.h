#pragma once
// Windows byte-range locks over open-file-description locks, beside the share
// markers of ShareModes.h. A handle's locks are OFD read locks on the real
// ranges; an exclusive lock also holds a read lock on the same range of a
// mirror region far above any real file size (and far below the share
// markers), so that other handles can tell exclusive from shared locks with
// F_OFD_GETLK while every lock stays a read lock, which a descriptor open for
// reading can always take. A write lock on the real range can only come from
// outside the layer (a classic POSIX lock of another program): it counts as
// an exclusive lock, and as the file being open for writing.
//
// The Windows rules: an exclusive lock keeps other handles from reading and
// writing the range; a shared lock keeps everyone, its own handle included,
// from writing it. Exclusive locks overlap no other lock; shared locks overlap
// only shared ones. Memory-mapped views (and readAt/writeAt, which they are
// built on) ignore all locks, as on Windows.
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/text/WinTypes.h"

namespace platform {

// The locks one open holds. `fd` is the descriptor whose open file
// description holds them: the handle's own when it reads, else the second
// descriptor that holds its share markers.
class RangeLocks {
public:
    // False with ERROR_LOCK_VIOLATION when another lock is in the way, or
    // ERROR_ACCESS_DENIED when the descriptor cannot hold locks.
    bool lock(int fd, uint64_t offset, uint64_t length, bool exclusive);
    // False with ERROR_NOT_LOCKED when this open holds no lock of exactly that range.
    bool unlock(int fd, uint64_t offset, uint64_t length);
    // False with ERROR_LOCK_VIOLATION when a lock keeps this open from
    // reading or writing the range.
    bool mayRead(int fd, uint64_t offset, uint64_t length) const;
    bool mayWrite(int fd, uint64_t offset, uint64_t length) const;

private:
    struct Held {
        uint64_t offset;
        uint64_t length;
        bool exclusive;
    };
    bool overlapsOwn(uint64_t offset, uint64_t length, bool exclusiveOnly) const;
    // Gives the descriptor back exactly the locks of the list over the range.
    void reapply(int fd, uint64_t offset, uint64_t length) const;

    mutable std::mutex mutex_;
    std::vector<Held> held_;
};

// Whether a process outside the layer holds a POSIX write lock anywhere in
// the file: it has the file open for writing.
bool foreignWriteLockHeld(int fd);

}  // namespace platform
