#include "platform/files/FileMode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <string>

#include "platform/files/DescriptorCalls.h"
#include "platform/files/FileApi.h"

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

// Where the group's bits (070) and others' read and execute bits (05) lie in
// the attributes: around 0x20000000, which Windows defines.
constexpr unsigned kGroupShift = 22;
constexpr unsigned kOthersShift = 28;
constexpr unsigned kOthersStored = S_IROTH | S_IXOTH;
static_assert(((S_IRWXG << kGroupShift) | (kOthersStored << kOthersShift)) == kModeAttributes);

unsigned storedGroupAndOthers(DWORD attributes) {
    return ((attributes >> kGroupShift) & S_IRWXG) | ((attributes >> kOthersShift) & kOthersStored);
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

unsigned restoredFileMode(unsigned mask, bool executable, DWORD attributes, const CString& target) {
    const unsigned created = newFileMode(mask, executable);
    if (attributes & kModesStoredAttribute) return (created & S_IRWXU) | (storedGroupAndOthers(attributes) & ~mask);
    // Nothing says what the group and others had: a file that is there tells,
    // else the group gets no more than reading.
    std::string native;
    struct stat st {};
    if (nativePath(target.GetString(), native) && lstat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 0777 & ~unsigned{S_IWOTH};
    return created & ~unsigned{S_IWGRP};
}

void restoreFolderModeAt(int folder, DWORD attributes, unsigned mask) {
    struct stat st {};
    if (!(attributes & kModesStoredAttribute) || fstat(folder, &st) != 0) return;
    // The owner's bits and the set-id and sticky bits stay as they are.
    const mode_t mode = (st.st_mode & 07700) | (storedGroupAndOthers(attributes) & ~mask);
    if (mode != (st.st_mode & 07777)) fchmod(folder, mode);
}

DWORD modeAttributesAt(const CString& path) {
    std::string native;
    struct stat st {};
    return nativePath(path.GetString(), native) && lstat(native.c_str(), &st) == 0 ? modeAttributesOf(st.st_mode) : 0;
}

DWORD modeAttributesOf(uint32_t mode) {
    if (!S_ISREG(mode) && !S_ISDIR(mode)) return 0;
    const DWORD execute = S_ISREG(mode) && (mode & S_IXUSR) != 0 ? kOwnerExecuteAttribute : 0;
    return execute | kModesStoredAttribute | (DWORD{mode & S_IRWXG} << kGroupShift) |
           (DWORD{mode & kOthersStored} << kOthersShift);
}

}  // namespace platform
