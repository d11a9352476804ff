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

// Empty when the file cannot be read; malformed lines are skipped.
std::vector<MountEntry> readMountInfo(const std::string& path);

bool isNetworkFileSystem(const std::string& fsType);

}  // namespace platform
