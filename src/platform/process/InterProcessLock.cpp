/*
 * Opens or creates the lock file, then takes a shared or exclusive flock on it, retrying after
 * EINTR. fd_ is set only once the lock is taken, so held() stays false on every failure path. The
 * destructor's close drops the lock.
 */
#include "platform/process/InterProcessLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors/LastError.h"

namespace platform {

InterProcessLock::InterProcessLock(const std::string& path, unsigned mode, Kind kind, bool wait) {
    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        error_ = win32ErrorFromErrno(errno);
        return;
    }
    const int operation = (kind == Kind::Shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
    while (flock(fd, operation) != 0) {
        if (errno != EINTR) {
            error_ = errno == EWOULDBLOCK ? ERROR_LOCK_VIOLATION : win32ErrorFromErrno(errno);
            close(fd);
            return;
        }
    }
    fd_ = fd;
}

InterProcessLock::~InterProcessLock() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace platform
