#pragma once
// What tells two states of a file's bytes apart without reading them: a write
// moves the modification and change times (and a shrink or growth the size),
// and another file put in the place of the one looked at has another inode.
// A write within the same tick of the file system's clock as the state's
// times leaves them as they were, so tests set old times before they write.
#include <sys/stat.h>

#include <cstdint>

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

}  // namespace platform
