// Named events shared between processes.
//
// Each object is a small file in an event folder, mapped into every process
// that holds a handle to it. A holder keeps a shared flock on the file, so the
// object exists exactly while some process holds it: when the last holder
// ends, however it ends, the kernel drops its lock, and the next create finds
// the file unlocked and starts a new object in it. Creating, opening and the
// clean-up on close take an exclusive flock on the folder's ".lock" file, so
// create-or-open is atomic between processes. Waiting uses a futex on the
// mapped state word, which needs no lock that a dying process could leave
// held.
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>

#include "platform/errors/LastError.h"
#include "platform/process/EventFolder.h"
#include "platform/process/EventObject.h"

namespace platform::events {
namespace {

constexpr uint32_t kMagic = 0x42564E45;  // "ENVB"
constexpr size_t kFileSize = 4096;

// The mapped object. The state word holds the signalled flag in bit 0 and a
// count of sets above it, so that a waiter can tell that a set happened while
// it slept even when a reset followed.
struct SharedState {
    uint32_t magic;
    uint32_t manualReset;
    uint32_t state;
};

std::atomic_ref<uint32_t> word(uint32_t& field) { return std::atomic_ref<uint32_t>(field); }

timespec deadlineAfter(DWORD milliseconds) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    now.tv_sec += milliseconds / 1000;
    now.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000;
    if (now.tv_nsec >= 1'000'000'000) now.tv_sec += 1, now.tv_nsec -= 1'000'000'000;
    return now;
}

bool pastDeadline(const timespec& deadline) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

void futexWait(uint32_t& field, uint32_t expected, const timespec* deadline) {
    syscall(SYS_futex, &field, FUTEX_WAIT_BITSET, expected, deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void futexWakeAll(uint32_t& field) { syscall(SYS_futex, &field, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0); }

class FolderGuard {
public:
    explicit FolderGuard(const EventFolder& folder) {
        // flock needs no write access; a read-only open lets every holder of
        // a shared folder take it.
        fd_ = open((folder.path + "/.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, folder.fileMode);
        if (fd_ < 0) return;
        struct stat st {};
        if (fstat(fd_, &st) == 0 && st.st_uid == geteuid()) {
            // Undo the umask, and hand a file root made in an account's folder to that account.
            fchmod(fd_, folder.fileMode);
            if (folder.chownTo && fchown(fd_, folder.chownTo->first, folder.chownTo->second) != 0) {
                close(fd_);
                fd_ = -1;
                return;
            }
        }
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~FolderGuard() {
        if (fd_ >= 0) close(fd_);
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

class SharedEvent : public EventObject {
public:
    SharedEvent(EventFolder folder, std::string path, int fd, SharedState* shared)
        : folder_(std::move(folder)), path_(std::move(path)), fd_(fd), shared_(shared), holder_(getpid()) {}

    ~SharedEvent() override {
        munmap(shared_, kFileSize);
        // A forked child shares the holder's open file and with it the lock;
        // touching the lock here would change the holder's.
        if (getpid() == holder_) {
            FolderGuard guard(folder_);
            // Only the last holder gets the exclusive lock; it removes the
            // file so the folder does not fill with ended objects.
            if (guard.held() && flock(fd_, LOCK_EX | LOCK_NB) == 0) unlink(path_.c_str());
        }
        close(fd_);
    }

    void set() override {
        auto state = word(shared_->state);
        uint32_t old = state.load();
        while (!state.compare_exchange_weak(old, (((old >> 1) + 1) << 1) | 1u)) {
        }
        futexWakeAll(shared_->state);
    }

    void reset() override { word(shared_->state).fetch_and(~1u); }

    DWORD wait(DWORD milliseconds) override {
        auto state = word(shared_->state);
        const bool manual = shared_->manualReset != 0;
        const uint32_t start = state.load();
        const timespec deadline = deadlineAfter(milliseconds == INFINITE ? 0 : milliseconds);
        for (;;) {
            uint32_t now = state.load();
            if (manual && ((now & 1u) || (now >> 1) != (start >> 1))) return WAIT_OBJECT_0;
            if (!manual && (now & 1u)) {
                if (state.compare_exchange_strong(now, now & ~1u)) return WAIT_OBJECT_0;
                continue;
            }
            if (milliseconds != INFINITE && pastDeadline(deadline)) return WAIT_TIMEOUT;
            futexWait(shared_->state, now, milliseconds == INFINITE ? nullptr : &deadline);
        }
    }

private:
    EventFolder folder_;
    std::string path_;
    int fd_;
    SharedState* shared_;
    const pid_t holder_;
};

SharedState* mapState(int fd) {
    void* p = mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<SharedState*>(p);
}

DWORD errorOf(int err) { return err == ENOENT ? ERROR_FILE_NOT_FOUND : win32ErrorFromErrno(err); }

// Starts a new object in a file nobody holds; the caller holds it exclusively.
SharedState* initialise(const EventFolder& folder, int fd, bool manualReset, bool initialState) {
    if (ftruncate(fd, 0) != 0 || ftruncate(fd, kFileSize) != 0) return nullptr;
    if (fchmod(fd, folder.fileMode) != 0) return nullptr;
    if (folder.chownTo && fchown(fd, folder.chownTo->first, folder.chownTo->second) != 0) return nullptr;
    SharedState* shared = mapState(fd);
    if (!shared) return nullptr;
    word(shared->manualReset).store(manualReset ? 1u : 0u);
    word(shared->state).store(initialState ? 1u : 0u);
    word(shared->magic).store(kMagic);
    return shared;
}

// Maps an object that another holder keeps alive.
SharedState* attach(int fd, DWORD& error) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kFileSize)) {
        error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    SharedState* shared = mapState(fd);
    if (shared && word(shared->magic).load() != kMagic) {
        munmap(shared, kFileSize);
        shared = nullptr;
    }
    if (!shared) error = ERROR_INVALID_HANDLE;
    return shared;
}

SharedEventResult fail(int fd, DWORD error) {
    if (fd >= 0) close(fd);
    return {nullptr, false, error};
}

bool ownedAsExpected(int fd, const EventFolder& folder) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return folder.global || st.st_uid == folder.owner;
}

}  // namespace

SharedEventResult openSharedEvent(std::u16string_view name, bool create, bool manualReset, bool initialState) {
    EventFolder folder;
    std::string fileName;
    if (const DWORD error = resolveEventName(name, create, folder, fileName)) return {nullptr, false, error};
    FolderGuard guard(folder);
    if (!guard.held()) return {nullptr, false, errorOf(errno)};
    const std::string path = folder.path + "/" + fileName;
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), folder.fileMode);
    if (fd < 0) return fail(-1, errorOf(errno));
    if (!ownedAsExpected(fd, folder)) return fail(fd, ERROR_ACCESS_DENIED);
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds it: a file left by ended holders, or a new one.
        if (!create) {
            unlink(path.c_str());
            return fail(fd, ERROR_FILE_NOT_FOUND);
        }
        SharedState* shared = initialise(folder, fd, manualReset, initialState);
        if (!shared || flock(fd, LOCK_SH) != 0) {
            const DWORD error = win32ErrorFromErrno(errno);
            if (shared) munmap(shared, kFileSize);
            unlink(path.c_str());
            return fail(fd, error);
        }
        return {std::make_shared<SharedEvent>(folder, path, fd, shared), false, 0};
    }
    if (errno != EWOULDBLOCK || flock(fd, LOCK_SH | LOCK_NB) != 0) return fail(fd, win32ErrorFromErrno(errno));
    DWORD error = 0;
    SharedState* shared = attach(fd, error);
    if (!shared) return fail(fd, error);
    return {std::make_shared<SharedEvent>(folder, path, fd, shared), true, 0};
}

}  // namespace platform::events
