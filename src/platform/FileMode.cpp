#include "FileMode.h"

#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <string>

#include "FileApi.h"

namespace platform {
namespace {

// The umask as the kernel reports it, so that reading it changes nothing
// another thread could see.
bool umaskFromStatus(mode_t& mask) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) != 0) continue;
        try {
            mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

}  // namespace

unsigned currentUmask() {
    mode_t mask = 0;
    if (umaskFromStatus(mask)) return mask;
    // Kernels before 4.7 do not report it: set and restore it at once.
    static std::mutex lock;
    std::lock_guard guard(lock);
    mask = umask(022);
    umask(mask);
    return mask;
}

unsigned newFileMode(unsigned mask, bool executable) {
    return (executable ? 0777u : 0666u) & ~mask & ~unsigned{S_IWOTH};
}

bool isOwnerExecutable(const CString& path) {
    std::string native;
    struct stat st {};
    return nativePath(path.GetString(), native) && lstat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           (st.st_mode & S_IXUSR) != 0;
}

DWORD ownerExecuteAttributeOf(uint32_t mode) {
    return S_ISREG(mode) && (mode & S_IXUSR) != 0 ? kOwnerExecuteAttribute : 0;
}

}  // namespace platform
