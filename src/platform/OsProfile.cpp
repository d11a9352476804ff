/*
 * Keeps one process-wide OsProfile behind a mutex and copies it in and out whole, so no reader
 * sees half a change. GetVersion packs it into the Win32 version word.
 */
#include "OsProfile.h"

#include <mutex>

namespace platform {
namespace {

std::mutex mutex;
OsProfile current;

}  // namespace

OsProfile osProfile() {
    std::lock_guard lock(mutex);
    return current;
}

void setOsProfile(const OsProfile& profile) {
    std::lock_guard lock(mutex);
    current = profile;
}

void resetOsProfile() {
    setOsProfile(OsProfile{});
}

}  // namespace platform

DWORD GetVersion() {
    const platform::OsProfile profile = platform::osProfile();
    const DWORD version = (profile.major & 0xFF) | ((profile.minor & 0xFF) << 8);
    if (!profile.ntFamily) return version | 0x80000000u;
    // The default of 6.0 with build 6000 (0x1770) gives 0x17700006.
    return version | ((profile.build & 0x7FFF) << 16);
}
