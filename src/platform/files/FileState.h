#pragma once
// What tells two states of a file's bytes apart without reading them: a write
// moves the modification and change times (and a shrink or growth the size),
// and another file put in the place of the one looked at has another inode.
// A write within the same tick of the file system's clock as the state's
// times leaves them as they were, so tests set old times before they write.
// A store through a shared mapping into a page already written moves
// neither time: where another open file may write the file, only its bytes
// read again tell.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/process/Handles.h"

namespace platform {

struct FileState {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    // Nanoseconds since 1970.
    int64_t modified = 0;
    int64_t changed = 0;

    bool operator==(const FileState&) const = default;
};

inline FileState fileStateOf(const struct stat& st) {
    constexpr int64_t kBillion = 1000000000;
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * kBillion + st.st_mtim.tv_nsec,
            static_cast<int64_t>(st.st_ctim.tv_sec) * kBillion + st.st_ctim.tv_nsec};
}

// The state of the file open at `file` (CreateFileW); false with the last
// error set.
bool fileStateOf(HANDLE file, FileState& state);

// A state is settled when neither of its times lies within `margin` of
// `now` (nanoseconds since 1970 on the coarse clock that stamps files).
bool isSettled(const FileState& state, int64_t now, int64_t margin);
// Now on the clock that stamps the files, in nanoseconds since 1970.
int64_t stampClockNow();

// Whether another open file (of any process) may write the file open at
// `file` now: known only where the system lets the caller probe it (a
// read lease; the file's owner or CAP_LEASE).
enum class Writers : uint8_t { None, Some, Unknown };
Writers writersOf(HANDLE file);
// The same for a descriptor open for reading.
Writers writersOfDescriptor(int fd);

// A state of a file once it has settled, from `look` (which sets the last
// error when it fails). A state taken within the tick of the file's last
// write cannot tell a write in the same tick from none: where `writersNow`
// says None, its times must lie a tick of the clock that stamps files away
// (two seconds where they are whole seconds: a file system that keeps no
// finer ones). A write in progress stamps the file before it copies its
// bytes, so where a writer may be at work the times must lie further away,
// beyond any pause a writer takes half-way. `writersNow` is asked at most
// once, after a look, and only where its answer matters. Waits and looks
// again, a few times; false when the file kept being written (last error
// ERROR_SHARING_VIOLATION) or `look` failed.
bool settledState(FileState& state, const std::function<Writers()>& writersNow,
                  const std::function<bool(FileState&)>& look);
// The same for the file open at `file` (CreateFileW); `writers` holds the
// answer where it was asked.
bool settledFileStateOf(HANDLE file, FileState& state, std::optional<Writers>& writers);

}  // namespace platform
