#include "platform/files/ByteRangeLocks.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "platform/errors/LastError.h"

namespace platform {
namespace {

// Real ranges end here; the mirror of exclusive locks starts here. Both stay
// far below the share markers at the top of the offset range.
constexpr uint64_t kMirror = uint64_t{1} << 61;

// The part of [offset, offset + length) that locks can name; empty (0) when
// the range starts beyond it. A zero length names nothing.
uint64_t clampedLength(uint64_t offset, uint64_t length) {
    if (offset >= kMirror) return 0;
    return std::min(length, kMirror - offset);
}

struct flock rangeLock(short type, uint64_t at, uint64_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(at);
    lock.l_len = static_cast<off_t>(length);
    return lock;
}

bool setLock(int fd, short type, uint64_t at, uint64_t length) {
    if (length == 0) return true;
    struct flock lock = rangeLock(type, at, length);
    int result;
    do result = fcntl(fd, F_OFD_SETLK, &lock);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// The type of a lock another open file description (or process) holds that
// conflicts with `type` over the range; F_UNLCK when there is none.
short otherLock(int fd, short type, uint64_t at, uint64_t length) {
    if (length == 0) return F_UNLCK;
    struct flock lock = rangeLock(type, at, length);
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return F_UNLCK;
    return lock.l_type;
}

// Another open's exclusive lock, or a foreign write lock, over the range.
// One probe from the range up to its mirror usually finds no lock at all,
// which settles it; only a lock somewhere in between needs the two exact ones.
bool othersDenyReading(int fd, uint64_t offset, uint64_t length) {
    if (length == 0 || otherLock(fd, F_WRLCK, offset, kMirror + length) == F_UNLCK) return false;
    return otherLock(fd, F_WRLCK, kMirror + offset, length) != F_UNLCK ||
           otherLock(fd, F_RDLCK, offset, length) != F_UNLCK;
}

bool overlaps(uint64_t a, uint64_t aLength, uint64_t b, uint64_t bLength) {
    return aLength > 0 && bLength > 0 && a < b + bLength && b < a + aLength;
}

bool violation() {
    SetLastError(ERROR_LOCK_VIOLATION);
    return false;
}

}  // namespace

bool RangeLocks::overlapsOwn(uint64_t offset, uint64_t length, bool exclusiveOnly) const {
    for (const Held& h : held_)
        if ((h.exclusive || !exclusiveOnly) && overlaps(h.offset, h.length, offset, length)) return true;
    return false;
}

void RangeLocks::reapply(int fd, uint64_t offset, uint64_t length) const {
    setLock(fd, F_UNLCK, offset, length);
    setLock(fd, F_UNLCK, kMirror + offset, length);
    for (const Held& h : held_) {
        if (!overlaps(h.offset, h.length, offset, length)) continue;
        const uint64_t from = std::max(h.offset, offset);
        const uint64_t to = std::min(h.offset + h.length, offset + length);
        setLock(fd, F_RDLCK, from, to - from);
        if (h.exclusive) setLock(fd, F_RDLCK, kMirror + from, to - from);
    }
}

bool RangeLocks::lock(int fd, uint64_t offset, uint64_t length, bool exclusive) {
    std::lock_guard guard(mutex_);
    const uint64_t span = clampedLength(offset, length);
    // Exclusive locks overlap nothing; shared ones no exclusive lock.
    if (overlapsOwn(offset, span, !exclusive)) return violation();
    auto othersConflict = [&] {
        return exclusive ? otherLock(fd, F_WRLCK, offset, span) != F_UNLCK : othersDenyReading(fd, offset, span);
    };
    if (othersConflict()) return violation();
    // Take first, then look again: of two racing lockers at least one sees
    // the other.
    if (!setLock(fd, F_RDLCK, offset, span) || (exclusive && !setLock(fd, F_RDLCK, kMirror + offset, span))) {
        const int err = errno;
        reapply(fd, offset, span);
        if (err == EAGAIN || err == EACCES) return violation();
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (othersConflict()) {
        reapply(fd, offset, span);
        return violation();
    }
    held_.push_back(Held{offset, span, exclusive});
    return true;
}

bool RangeLocks::unlock(int fd, uint64_t offset, uint64_t length) {
    std::lock_guard guard(mutex_);
    const uint64_t span = clampedLength(offset, length);
    const auto it =
        std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.offset == offset && h.length == span; });
    if (it == held_.end()) {
        SetLastError(ERROR_NOT_LOCKED);
        return false;
    }
    held_.erase(it);
    reapply(fd, offset, span);
    return true;
}

bool RangeLocks::mayRead(int fd, uint64_t offset, uint64_t length) const {
    const uint64_t span = clampedLength(offset, length);
    return othersDenyReading(fd, offset, span) ? violation() : true;
}

bool RangeLocks::mayWrite(int fd, uint64_t offset, uint64_t length) const {
    const uint64_t span = clampedLength(offset, length);
    {
        std::lock_guard guard(mutex_);
        for (const Held& h : held_)
            if (!h.exclusive && overlaps(h.offset, h.length, offset, span)) return violation();
    }
    return otherLock(fd, F_WRLCK, offset, span) != F_UNLCK ? violation() : true;
}

bool foreignWriteLockHeld(int fd) {
    // The layer itself only ever takes read locks.
    return otherLock(fd, F_RDLCK, 0, kMirror) == F_WRLCK;
}

}  // namespace platform
