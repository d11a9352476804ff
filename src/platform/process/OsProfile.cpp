/*
 * Holds the process-wide OsProfile behind a mutex, handing out copies. GetVersion and
 * GetVersionExW read one copy per call, so each answer comes from one consistent profile even
 * while setOsProfile runs on another thread.
 */
#include "platform/process/OsProfile.h"

#include <mutex>

#include "platform/errors/LastError.h"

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
    // For the default 6.0 build 6000, this gives 0x0006, and the build (0x1770) shifted into the
    // high word makes 0x17700006. A 9x profile of 4.10 gives 0x80000A04 instead, with no build.
    const DWORD version = (profile.major & 0xFF) | ((profile.minor & 0xFF) << 8);
    if (!profile.ntFamily) return version | 0x80000000u;
    return version | ((profile.build & 0x7FFF) << 16);
}

BOOL GetVersionExW(OSVERSIONINFOW* info) {
    if (!info || (info->dwOSVersionInfoSize != kOsVersionInfoSize && info->dwOSVersionInfoSize != kOsVersionInfoExSize)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const platform::OsProfile profile = platform::osProfile();
    info->dwMajorVersion = profile.major;
    info->dwMinorVersion = profile.minor;
    // A 9x record carries only the low word of the build.
    info->dwBuildNumber = profile.ntFamily ? profile.build : (profile.build & 0xFFFF);
    info->dwPlatformId = profile.ntFamily ? VER_PLATFORM_WIN32_NT : VER_PLATFORM_WIN32_WINDOWS;
    info->szCSDVersion[0] = 0;
    if (info->dwOSVersionInfoSize == kOsVersionInfoExSize) {
        // The downcast relies on the caller: a size field of 284 is taken to mean that the record
        // really is an OSVERSIONINFOEXW.
        auto* ex = static_cast<OSVERSIONINFOEXW*>(info);
        ex->wServicePackMajor = ex->wServicePackMinor = ex->wSuiteMask = 0;
        ex->wProductType = 1;  // VER_NT_WORKSTATION
        ex->wReserved = 0;
    }
    return TRUE;
}
