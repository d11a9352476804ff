/*
 * Receives copy-hook messages on a Unix datagram socket behind a mailslot-style interface. create
 * makes the private parent folder and replaces only a stale socket at the name. It then binds with
 * SO_PASSCRED, sets mode 0600 and records the device and inode. Every read first collects all
 * pending datagrams without blocking. It keeps only untruncated, even-length ones sent by this
 * process's effective uid, in a queue capped at kMaxWaiting. ReadDropFolder consumes the queue and
 * returns the last valid drop folder.
 */
#include "platform/shell/CopyHookMailslot.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/errors/LastError.h"
#include "platform/files/Folders.h"
#include "platform/shell/CopyHookDropMessage.h"

namespace platform {
namespace {

class KernelCredentialSource : public DatagramCredentialSource {
public:
    // Takes the uid from the first SCM_CREDENTIALS message of sufficient length. With none it
    // returns nullopt, which never equals geteuid(), so collect drops that datagram.
    std::optional<uid_t> senderUid(const msghdr& received) const override {
        for (const cmsghdr* c = CMSG_FIRSTHDR(&received); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&received),
                                                                             const_cast<cmsghdr*>(c))) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_CREDENTIALS) continue;
            if (c->cmsg_len < CMSG_LEN(sizeof(ucred))) continue;
            ucred credentials{};
            std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
            return credentials.uid;
        }
        return std::nullopt;
    }
};

bool toAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The path must fit in sun_path together with its terminating NUL.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A socket left behind by a reader that is gone refuses connections; only
// such a one may be replaced. Anything else at the name is kept.
bool clearStaleSocket(const std::string& path, const sockaddr_un& address) {
    struct stat st {};
    // Nothing at the name is fine. lstat does not follow links, so a symlink counts as not a
    // socket and is kept.
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT || (setLastErrorFromErrno(errno), false);
    if (!S_ISSOCK(st.st_mode)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return (setLastErrorFromErrno(errno), false);
    // Any connect failure counts as not live.
    const bool live = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    if (live) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    // ENOENT is tolerated in case the name vanished after the probe.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return (setLastErrorFromErrno(errno), false);
    return true;
}

}  // namespace

std::unique_ptr<CopyHookMailslot> CopyHookMailslot::create() { return create(copyHookMailslotPath(), nullptr); }

std::unique_ptr<CopyHookMailslot> CopyHookMailslot::create(
    const CString& path, std::shared_ptr<const DatagramCredentialSource> credentials) {
    // slash <= 0 rejects relative paths and names directly under "/"; "/run/copyhook" gives slash
    // 4 and folder "/run".
    const int slash = path.ReverseFind(u'/');
    if (slash <= 0 || !folders::ensurePrivateFolder(path.Left(slash))) {
        if (slash <= 0) SetLastError(ERROR_BAD_PATHNAME);
        return nullptr;
    }
    const std::string native = path.toUtf8();
    sockaddr_un address{};
    if (!toAddress(native, address) || !clearStaleSocket(native, address)) return nullptr;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        setLastErrorFromErrno(errno);
        return nullptr;
    }
    // Asked for before the name exists, so that no datagram arrives without
    // its sender's credentials.
    const int on = 1;
    struct stat st {};
    if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(native.c_str(), 0600) != 0 || lstat(native.c_str(), &st) != 0) {
        // EADDRINUSE, for example when another reader bound the name after the stale check, is
        // reported as EEXIST. The lstat after chmod records the identity the destructor checks.
        const int err = errno == EADDRINUSE ? EEXIST : errno;
        close(fd);
        setLastErrorFromErrno(err);
        return nullptr;
    }
    if (!credentials) credentials = std::make_shared<KernelCredentialSource>();
    return std::unique_ptr<CopyHookMailslot>(
        new CopyHookMailslot(fd, native, st.st_dev, st.st_ino, std::move(credentials)));
}

CopyHookMailslot::CopyHookMailslot(int fd, std::string path, dev_t device, ino_t inode,
                                   std::shared_ptr<const DatagramCredentialSource> credentials)
    : fd_(fd), path_(std::move(path)), device_(device), inode_(inode), credentials_(std::move(credentials)) {}

CopyHookMailslot::~CopyHookMailslot() {
    // The name goes only while it is still ours.
    struct stat st {};
    // The name is unlinked only if the same socket is still there, so a newer reader's socket at
    // this path is kept.
    if (lstat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) unlink(path_.c_str());
    close(fd_);
}

// Loops until recvmsg fails, which is EAGAIN once the queue is empty. A datagram longer than the
// buffer sets MSG_TRUNC. Control data beyond one ucred sets MSG_CTRUNC.
void CopyHookMailslot::collect() {
    std::array<char, CopyHookDropMessage::kReaderBufferSize> buffer{};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(ucred))> control{};
    for (;;) {
        iovec part{buffer.data(), buffer.size()};
        msghdr received{};
        received.msg_iov = &part;
        received.msg_iovlen = 1;
        received.msg_control = control.data();
        received.msg_controllen = control.size();
        const ssize_t length = recvmsg(fd_, &received, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (length < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Too long for the buffer, or carrying more than credentials: dropped.
        if ((received.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 || length % 2 != 0) continue;
        if (credentials_->senderUid(received) != geteuid()) continue;
        waiting_.emplace_back(buffer.data(), static_cast<size_t>(length));
        // When the queue is full, the oldest message is dropped.
        if (waiting_.size() > kMaxWaiting) waiting_.pop_front();
    }
}

bool CopyHookMailslot::GetMailslotInfo(DWORD* nextSize, DWORD* messageCount) {
    collect();
    // Always succeeds; an empty queue reports MAILSLOT_NO_MESSAGE.
    if (nextSize)
        *nextSize = waiting_.empty() ? MAILSLOT_NO_MESSAGE : static_cast<DWORD>(waiting_.front().size());
    if (messageCount) *messageCount = static_cast<DWORD>(waiting_.size());
    return true;
}

bool CopyHookMailslot::ReadFile(void* buffer, DWORD size, DWORD* read) {
    if (read) *read = 0;
    collect();
    if (waiting_.empty()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return false;
    }
    const std::string& next = waiting_.front();
    // A message too large for `size` stays queued.
    if (next.size() > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    if (!next.empty()) std::memcpy(buffer, next.data(), next.size());
    if (read) *read = static_cast<DWORD>(next.size());
    waiting_.pop_front();
    return true;
}

void CopyHookMailslot::Drain() {
    collect();
    waiting_.clear();
}

// Reads only the number of messages counted at the start. Invalid ones are consumed and skipped,
// and a later valid folder replaces an earlier one. The buffer equals kReaderBufferSize, so no
// queued message is ever too large for it.
std::optional<CString> CopyHookMailslot::ReadDropFolder() {
    std::optional<CString> folder;
    DWORD count = 0;
    GetMailslotInfo(nullptr, &count);
    std::array<char, CopyHookDropMessage::kReaderBufferSize> buffer{};
    for (DWORD n = 0; n < count; ++n) {
        DWORD read = 0;
        if (!ReadFile(buffer.data(), static_cast<DWORD>(buffer.size()), &read)) break;
        const auto text = CopyHookDropMessage::text(std::string_view(buffer.data(), read));
        if (!text) continue;
        if (auto named = CopyHookDropMessage::dropFolder(*text)) folder = std::move(named);
    }
    return folder;
}

}  // namespace platform
