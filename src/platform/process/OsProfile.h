#pragma once
// The Windows version the program believes it runs on. Linux behaves as
// Windows Vista (NT 6.0); tests switch to another profile to run the branches
// written for older systems.
#include "platform/text/WinTypes.h"

namespace platform {

struct OsProfile {
    DWORD major = 6;
    DWORD minor = 0;
    DWORD build = 6000;
    bool ntFamily = true;  // false: the Windows 9x family
};

OsProfile osProfile();
// Process-wide; every later question sees the new profile at once.
void setOsProfile(const OsProfile& profile);
void resetOsProfile();

}  // namespace platform

// Major version in the low byte, minor in the next, the build in the high word;
// the top bit is set for the 9x family.
DWORD GetVersion();

inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize = 0;
    DWORD dwMajorVersion = 0;
    DWORD dwMinorVersion = 0;
    DWORD dwBuildNumber = 0;
    DWORD dwPlatformId = 0;
    WCHAR szCSDVersion[128] = {};
};

struct OSVERSIONINFOEXW : OSVERSIONINFOW {
    WORD wServicePackMajor = 0;
    WORD wServicePackMinor = 0;
    WORD wSuiteMask = 0;
    BYTE wProductType = 0;
    BYTE wReserved = 0;
};

// The Windows sizes of the two records, which callers put in the size field.
inline constexpr DWORD kOsVersionInfoSize = 276;
inline constexpr DWORD kOsVersionInfoExSize = 284;

// Fills the record from the OS profile. The size field must name one of the
// two records (276 or 284); anything else is ERROR_INVALID_PARAMETER.
BOOL GetVersionExW(OSVERSIONINFOW* info);
