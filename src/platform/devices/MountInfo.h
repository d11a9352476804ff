#pragma once
// The mount table of /proc/self/mountinfo (or a fixture of the same format).
#include <string>
#include <vector>

namespace platform {

struct MountEntry {
    std::string device;      // "major:minor"
    std::string root;        // the folder of the file system that is mounted
    std::string mountPoint;
    std::string fsType;
    std::string source;
};

// The mount table volumes are looked up in: $BRIMVEL_MOUNTINFO (a fixture of
// the mountinfo format, for tests), else /proc/self/mountinfo.
std::string mountInfoPath();

// The entry whose mount point is the longest one above `native` (an absolute
// path), or none when the table lists nothing above it.
const MountEntry* mountHolding(const std::vector<MountEntry>& entries, const std::string& native);

// Empty when the file cannot be read; malformed lines are skipped.
std::vector<MountEntry> readMountInfo(const std::string& path);

bool isNetworkFileSystem(const std::string& fsType);
// Kernel file systems that hold no user data (proc, sysfs, cgroup, ...).
bool isPseudoFileSystem(const std::string& fsType);

}  // namespace platform
