/*
 * Holds the OFD lock on kStoreLockByte for the life of a StoreFileLock: the constructor waits for
 * a shared or exclusive lock, the destructor unlocks, and makeExclusive upgrades by unlocking
 * first.
 */
#include "platform/mail/pst/StoreFileLock.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/mail/pst/SqliteDatabase.h"

namespace platform::pst {
namespace {

bool setLock(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kStoreLockByte;
    lock.l_len = 1;
    for (;;) {
        // F_OFD_SETLKW blocks until the lock is granted; a signal breaking the wait (EINTR)
        // retries instead of failing.
        if (fcntl(fd, F_OFD_SETLKW, &lock) == 0) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace

StoreFileLock::StoreFileLock(int fd, bool exclusive) : fd_(fd), exclusive_(exclusive) {
    if (!setLock(fd_, exclusive ? F_WRLCK : F_RDLCK)) throw StoreError{MAPI_E_NO_ACCESS};
}

StoreFileLock::~StoreFileLock() {
    setLock(fd_, F_UNLCK);
}

void StoreFileLock::makeExclusive() {
    if (exclusive_) return;
    // Going through "unlocked" keeps two readers that both upgrade from
    // waiting on each other forever.
    setLock(fd_, F_UNLCK);
    if (!setLock(fd_, F_WRLCK)) throw StoreError{MAPI_E_NO_ACCESS};
    exclusive_ = true;
}

}  // namespace platform::pst
