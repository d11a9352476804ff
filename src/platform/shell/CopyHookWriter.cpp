/*
 * Sends one drop message to the copy-hook mailslot as a single datagram on a fresh Unix socket,
 * which is opened and closed within the call, so nothing is kept between calls. The message is
 * encoded and checked against the reader's buffer size and the socket path limit before any socket
 * exists, and each failure is turned into a last-error code.
 */
#include "platform/shell/CopyHookWriter.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errors/LastError.h"
#include "platform/shell/CopyHookDropMessage.h"

namespace platform {

bool sendCopyHookDrop(const CString& destination) { return sendCopyHookDrop(copyHookMailslotPath(), destination); }

bool sendCopyHookDrop(const CString& mailslotPath, const CString& destination) {
    const std::string message = CopyHookDropMessage::encode(destination);
    const std::string path = mailslotPath.toUtf8();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (message.size() > CopyHookDropMessage::kReaderBufferSize || path.empty() ||
        path.size() >= sizeof address.sun_path) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    // Copies the terminator too; the size check above leaves room for it, because the path is
    // strictly shorter than sun_path.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        setLastErrorFromErrno(errno);
        return false;
    }
    ssize_t sent = -1;
    do {
        // Never blocks the file manager: a full mailslot refuses the message.
        sent = sendto(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (sent < 0 && errno == EINTR);
    // errno is saved before close, which may change it.
    const int err = errno;
    close(fd);
    if (sent < 0) {
        // A name without a reader behind it is a program that is not running.
        SetLastError(err == ECONNREFUSED ? ERROR_FILE_NOT_FOUND : win32ErrorFromErrno(err));
        return false;
    }
    return true;
}

}  // namespace platform
