/*
 * Takes an exclusive flock on a file opened or created at the path, blocking while another holder
 * has it. The lock lasts until the destructor closes the descriptor; on failure error_ holds the
 * Win32 code.
 */
#include "InterProcessLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "LastError.h"

namespace platform {

InterProcessLock::InterProcessLock(const std::string& path, unsigned mode) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        error_ = win32ErrorFromErrno(errno);
        return;
    }
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error_ = win32ErrorFromErrno(errno);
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
