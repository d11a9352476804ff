/*
 * Fills the buffer through getrandom, looping because one call may return fewer bytes than asked.
 * EINTR retries; any other error sets the last error and returns false.
 */
#include "platform/process/RandomBytes.h"

#include <sys/random.h>

#include <cerrno>

#include "platform/errors/LastError.h"

namespace platform {

bool randomBytes(void* buffer, size_t length) {
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = getrandom(out + done, length - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            setLastErrorFromErrno(errno);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace platform
