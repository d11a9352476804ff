/*
 * Reads a table in the kernel's mountinfo format into MountEntry records, undoing the octal
 * escapes in root, mount point and source. It also answers which entry holds a path and what kind
 * of file system a type names. readMountInfo is the only reader. mountHolding works on its result
 * and picks the longest mount point above a path. mountInfoPath chooses the file to read: a
 * fixture named by BRIMVEL_MOUNTINFO, else the kernel's own table.
 */
#include "platform/devices/MountInfo.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace platform {
namespace {

// Mount points and sources escape blanks, tabs, newlines and backslashes as
// three octal digits.
bool isOctal(char c) { return c >= '0' && c <= '7'; }

// A backslash followed by three octal digits, the first at most 3 so the value fits one byte,
// becomes that byte; "\040" gives 0*64 + 4*8 + 0 = 32, a blank. Any other backslash, including one
// too near the end for three digits, is copied as it stands.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] <= '3' && isOctal(text[i + 1]) &&
            isOctal(text[i + 2]) && isOctal(text[i + 3])) {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            // Skips the three digits; the loop's own increment then moves past the last of them.
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::vector<MountEntry> readMountInfo(const std::string& path) {
    std::vector<MountEntry> entries;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, word;
        // The first five fields are mount ID, parent ID, "major:minor", root and mount point; a
        // line with fewer fields is skipped.
        if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
        // Any number of optional fields follow the mount point up to a lone "-"; they are read and
        // dropped.
        while (fields >> word && word != "-") {
        }
        MountEntry entry;
        // File system type and source come after the separator; a line with no separator or
        // without both of them is skipped.
        if (word != "-" || !(fields >> entry.fsType >> entry.source)) continue;
        entry.device = device;
        entry.root = unescape(root);
        entry.mountPoint = unescape(mountPoint);
        entry.source = unescape(entry.source);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string mountInfoPath() {
    const char* fixture = std::getenv("BRIMVEL_MOUNTINFO");
    return fixture && *fixture ? fixture : "/proc/self/mountinfo";
}

const MountEntry* mountHolding(const std::vector<MountEntry>& entries, const std::string& native) {
    const MountEntry* best = nullptr;
    for (const MountEntry& e : entries) {
        const std::string& point = e.mountPoint;
        // "/" is above every path, and any other mount point must equal the path or be followed in
        // it by '/', so "/mnt/a" is not above "/mnt/ab".
        const bool above = point == "/" || native == point ||
                           (native.size() > point.size() && native.compare(0, point.size(), point) == 0 &&
                            native[point.size()] == '/');
        // With >=, a later entry with a mount point of the same length replaces an earlier one, so
        // the last listed mount on a point wins.
        if (above && (!best || point.size() >= best->mountPoint.size())) best = &e;
    }
    return best;
}

bool isPseudoFileSystem(const std::string& fsType) {
    static const std::set<std::string> pseudo = {
        "proc",   "sysfs",  "devtmpfs", "devpts",   "cgroup",  "cgroup2",    "securityfs", "debugfs", "tracefs",
        "pstore", "bpf",    "mqueue",   "hugetlbfs", "autofs", "configfs",   "fusectl",    "binfmt_misc",
        "efivarfs", "nsfs", "rpc_pipefs", "selinuxfs", "ramfs"};
    return pseudo.count(fsType) > 0;
}

bool isNetworkFileSystem(const std::string& fsType) {
    return fsType == "cifs" || fsType == "smb3" || fsType == "nfs" || fsType == "nfs4" || fsType == "fuse.sshfs";
}

}  // namespace platform
