/*
 * Answers the program's network-connection calls on Linux. Reachability is a TCP connect to the
 * SMB port 445 within a time limit. A log-on opens the share's folder through libsmbclient with
 * the given credentials and closes it again, so nothing stays connected. The Win32-style functions
 * at the end forward to one process-wide NetworkConnections. It is created on first use as
 * SmbConnections unless a test installed another. Credentials reach libsmbclient through the
 * context's user-data pointer, which the authentication callback reads during opendir.
 */
#include "platform/devices/NetworkConnections.h"

#include <fcntl.h>
#include <libsmbclient.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/errors/LastError.h"

namespace platform {
namespace {

// Per address tried, so a host with several addresses can take this long for each of them.
constexpr int kConnectTimeoutMs = 3000;
constexpr int kSmbTimeoutMs = 10000;

// "\\server" gives "server"; a text of backslashes only gives an empty name, which the caller
// treats as unreachable.
std::string withoutLeadingBackslashes(const CString& host) {
    std::string text = host.toUtf8();
    const size_t start = text.find_first_not_of('\\');
    return start == std::string::npos ? std::string() : text.substr(start);
}

// A non-blocking connect either succeeds at once or reports EINPROGRESS. Then poll waits for the
// socket to become writable, and SO_ERROR tells whether the connection really completed. The
// socket is closed in every case, since only the answer matters.
bool connectsWithin(const addrinfo& address, int timeoutMs) {
    const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) return false;
    bool connected = ::connect(fd, address.ai_addr, address.ai_addrlen) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd wait{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        connected =
            poll(&wait, 1, timeoutMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    close(fd);
    return connected;
}

// Server and share names go into an smb:// URL; every byte that is not
// plainly safe there is escaped, so a name cannot change the URL.
std::string escaped(const std::string& text) {
    // Each other byte becomes '%' and two hex digits: a blank, 0x20, gives c >> 4 = 2 and c & 15 =
    // 0, hence "%20".
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '$') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

struct Credentials {
    std::string domain;
    std::string user;
    std::string password;
};

// Copies at most size - 1 bytes and always terminates; a size of zero or less leaves the buffer
// untouched.
void copyInto(char* buffer, int size, const std::string& text) {
    if (size <= 0) return;
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// libsmbclient calls this when the server asks for a log-on; server and share are ignored. The
// domain buffer is only written when a domain was given, so the library's own default stays
// otherwise.
void giveCredentials(SMBCCTX* context, const char*, const char*, char* domain, int domainSize, char* user, int userSize,
                     char* password, int passwordSize) {
    const auto* credentials = static_cast<const Credentials*>(smbc_getOptionUserData(context));
    if (!credentials->domain.empty()) copyInto(domain, domainSize, credentials->domain);
    copyInto(user, userSize, credentials->user);
    copyInto(password, passwordSize, credentials->password);
}

// Maps the errno of a failed opendir to the codes the header promises: refused access as a wrong
// password, an absent host or share as a bad network path.
DWORD errorOfLogon(int err) {
    switch (err) {
        case EACCES:
        case EPERM:
            return ERROR_INVALID_PASSWORD;
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ECONNREFUSED:
        case ETIMEDOUT:
        case EHOSTUNREACH:
        case ENETUNREACH:
            return ERROR_BAD_NETPATH;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        default:
            return win32ErrorFromErrno(err);
    }
}

class SmbConnections : public NetworkConnections {
public:
    bool isDestinationReachable(const CString& host) override {
        const std::string name = withoutLeadingBackslashes(host);
        if (name.empty()) return false;
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // Names resolve to stream addresses on port 445; a name that does not resolve is
        // unreachable without any connect.
        if (getaddrinfo(name.c_str(), "445", &hints, &found) != 0) return false;
        bool reachable = false;
        for (const addrinfo* a = found; a && !reachable; a = a->ai_next)
            reachable = connectsWithin(*a, kConnectTimeoutMs);
        freeaddrinfo(found);
        return reachable;
    }

    DWORD addConnection(const CString& remoteName, const CString& password, const CString& user) override {
        // "\\server\share[\...]"
        const std::string remote = remoteName.toUtf8();
        // The name must start with two backslashes and have a non-empty server; "\\srv\docs\sub"
        // gives serverEnd 5 and shareEnd 10, so server "srv" and share "docs". Folders below the
        // share are ignored.
        if (remote.rfind("\\\\", 0) != 0) return ERROR_INVALID_PARAMETER;
        const size_t serverEnd = remote.find('\\', 2);
        if (serverEnd == std::string::npos || serverEnd == 2) return ERROR_INVALID_PARAMETER;
        const size_t shareEnd = remote.find('\\', serverEnd + 1);
        const std::string server = remote.substr(2, serverEnd - 2);
        const std::string share =
            remote.substr(serverEnd + 1, shareEnd == std::string::npos ? std::string::npos : shareEnd - serverEnd - 1);
        if (share.empty()) return ERROR_INVALID_PARAMETER;
        Credentials credentials;
        credentials.user = user.toUtf8();
        if (const size_t slash = credentials.user.find('\\'); slash != std::string::npos) {
            credentials.domain = credentials.user.substr(0, slash);
            credentials.user.erase(0, slash + 1);
        }
        credentials.password = password.toUtf8();
        const DWORD result = verify("smb://" + escaped(server) + "/" + escaped(share), credentials);
        // The password copy is overwritten once verify has returned, as the context that pointed
        // to it is already freed.
        std::fill(credentials.password.begin(), credentials.password.end(), '\0');
        return result;
    }

    DWORD cancelConnection(const CString&) override { return 0; }

private:
    DWORD verify(const std::string& url, Credentials& credentials) {
        // The SMB client keeps process-wide state; one log-on at a time.
        std::lock_guard lock(mutex_);
        SMBCCTX* context = smbc_new_context();
        if (!context) return ERROR_NOT_ENOUGH_MEMORY;
        smbc_setOptionUserData(context, &credentials);
        smbc_setFunctionAuthDataWithContext(context, &giveCredentials);
        // Stops the library from falling back to an anonymous log-on, which could otherwise make
        // refused credentials look accepted.
        smbc_setOptionNoAutoAnonymousLogin(context, true);
        smbc_setTimeout(context, kSmbTimeoutMs);
        // A context that fails to initialise is freed here and its errno reported as is.
        if (!smbc_init_context(context)) {
            const int err = errno;
            smbc_free_context(context, 1);
            return win32ErrorFromErrno(err);
        }
        SMBCFILE* folder = smbc_getFunctionOpendir(context)(context, url.c_str());
        // errno is saved right after opendir, before closedir and smbc_free_context can change it.
        const int err = errno;
        if (folder) smbc_getFunctionClosedir(context)(context, folder);
        smbc_free_context(context, 1);
        return folder ? ERROR_SUCCESS : errorOfLogon(err);
    }

    std::mutex mutex_;
};

std::mutex installedMutex;
std::shared_ptr<NetworkConnections> installed;

// Creates the SMB client on first use. A copy of the shared pointer is returned, so a caller keeps
// its instance alive even if another thread replaces it.
std::shared_ptr<NetworkConnections> current() {
    std::lock_guard lock(installedMutex);
    if (!installed) installed = std::make_shared<SmbConnections>();
    return installed;
}

}  // namespace

void setNetworkConnections(std::shared_ptr<NetworkConnections> connections) {
    std::lock_guard lock(installedMutex);
    installed = std::move(connections);
}

}  // namespace platform

BOOL IsDestinationReachableW(LPCWSTR destination, void*) {
    // A null destination becomes an empty name and so is unreachable.
    return platform::current()->isDestinationReachable(CString(destination ? destination : u"")) ? TRUE : FALSE;
}

DWORD WNetAddConnection2W(const NETRESOURCEW* resource, LPCWSTR password, LPCWSTR user, DWORD) {
    // Only disk resources with a remote name are accepted; null password and user become empty
    // texts.
    if (!resource || resource->dwType != RESOURCETYPE_DISK || !resource->lpRemoteName) return ERROR_INVALID_PARAMETER;
    return platform::current()->addConnection(resource->lpRemoteName, password ? password : u"", user ? user : u"");
}

DWORD WNetCancelConnection2W(LPCWSTR name, DWORD, BOOL) {
    return platform::current()->cancelConnection(CString(name ? name : u""));
}
