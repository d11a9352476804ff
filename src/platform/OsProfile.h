#pragma once
// The Windows version the program believes it runs on. Linux behaves as
// Windows Vista (NT 6.0); tests switch to another profile to run the branches
// written for older systems.
#include "WinTypes.h"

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
