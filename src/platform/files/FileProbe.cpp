/*
 * Tests whether new files can be created under a path prefix by creating a uniquely named file
 * with mkostemp, then closing and removing it.
 */
#include "platform/files/FileProbe.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors/LastError.h"

namespace platform {

bool probeFileCreation(const CString& prefix) {
    std::string path;
    int fd;
    // mkostemp overwrites the X's, so the template is rebuilt before each retry after EINTR.
    do {
        path = prefix.toUtf8() + "-XXXXXX";
        fd = mkostemp(path.data(), O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        setLastErrorFromErrno(errno);
        return false;
    }
    close(fd);
    unlink(path.c_str());
    return true;
}

}  // namespace platform
