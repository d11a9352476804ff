#pragma once
// What the file calls report about one directory entry, read without
// following a link in the last component.
#include <string>

#include "platform/files/FileApi.h"

namespace platform {

struct FileStat {
    DWORD attributes = 0;
    FILETIME creation;
    FILETIME lastAccess;
    FILETIME lastWrite;
    uint64_t size = 0;
    // The POSIX type and permission bits (st_mode).
    uint32_t mode = 0;
};

// `dirFd` and `name` as for statx (AT_FDCWD and an absolute path, or an open
// folder and an entry name); `native` is the entry's full path, for its name
// and extended attributes. False with errno set.
bool statEntry(int dirFd, const char* name, const std::string& native, FileStat& out);
// The same for an open descriptor.
bool statDescriptor(int fd, FileStat& out);

}  // namespace platform
