#include "platform/process/ProcessHandle.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include "platform/errors/LastError.h"

namespace platform {
namespace {

// A pidfd turns readable when its process ends, so poll waits for the end
// without being the process's parent.
class ProcessObject : public WaitableObject {
public:
    explicit ProcessObject(int pidfd) : pidfd_(pidfd) {}

    DWORD wait(DWORD milliseconds) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            int timeout = -1;
            if (milliseconds != INFINITE) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                timeout = static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
            }
            pollfd p{pidfd_, POLLIN, 0};
            const int ready = poll(&p, 1, timeout);
            if (ready > 0) return WAIT_OBJECT_0;
            if (ready == 0) return WAIT_TIMEOUT;
            if (ready < 0 && errno != EINTR) return WAIT_FAILED;
        }
    }

    bool release() override {
        close(pidfd_);
        return true;
    }

private:
    int pidfd_;
};

}  // namespace
}  // namespace platform

HANDLE OpenProcess(DWORD access, BOOL, DWORD pid) {
    // pid 0 and values beyond pid_t name no process.
    if (pid == 0 || pid > static_cast<DWORD>(INT_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Called through syscall: the C library's header lacks C linkage here.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u));
    if (pidfd < 0) {
        SetLastError(errno == ESRCH ? ERROR_INVALID_PARAMETER : platform::win32ErrorFromErrno(errno));
        return nullptr;
    }
    return platform::registerHandle(std::make_shared<platform::ProcessObject>(pidfd), access);
}
