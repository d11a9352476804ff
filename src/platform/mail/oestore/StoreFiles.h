#pragma once
// The file work under the emulated mail store: whole-file reads, files
// replaced by rename, the store's lock. Failures throw StoreError.
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/text/WinTypes.h"

namespace platform::oestore {

// Prefix of every temporary file; stale ones are swept when a store opens.
inline constexpr std::string_view kTempPrefix = ".tmp-";

// An open file descriptor, closed when it goes.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&&) = delete;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now, so that a failed close is seen.
    int release() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

// A file opened for reading, with its size at the time.
struct OpenedFile {
    Fd fd;
    uint64_t size = 0;
};

// The file opened for reading, or nothing when it does not exist. Anything
// but a regular file is damage.
std::optional<OpenedFile> openForReading(const std::string& path);

// The whole file, or nothing when it does not exist (as openForReading).
std::optional<std::string> readWholeFile(const std::string& path);

// Where a replacement stands; a test seam stops the process at each step.
enum class ReplaceStep { TempWritten, Renamed };
using ReplaceObserver = std::function<void(ReplaceStep)>;

// Writes `bytes` to a temporary file (0600) in `folder`, flushes it, renames
// it to `name` and flushes the folder: the name holds the old or the new
// content, never a part.
void replaceFile(const std::string& folder, const std::string& name, std::string_view bytes,
                 const ReplaceObserver& observer = {});

// Flushes a folder, so that names made or removed in it survive a crash.
void syncFolder(const std::string& folder);
// Makes a folder 0700; false when it existed already.
bool makeFolder(const std::string& path);
// Removes a file or a whole folder tree without following links.
void removeTree(const std::string& path);

// An exclusive flock on the store's lock file. Waits up to `waitMs` on
// platform::clock(), then throws StoreError Busy; with `tryOnly` it does not
// wait and held() tells whether it got the lock.
class StoreLock {
public:
    StoreLock(const std::string& root, DWORD waitMs, bool tryOnly = false);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

[[noreturn]] void throwIo(const std::string& what, int error);

}  // namespace platform::oestore
