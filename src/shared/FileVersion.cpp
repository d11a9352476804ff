/*
 * Reads file versions through the platform layer and shows the running program's version as text.
 */
#include "FileVersion.h"

#include <stdexcept>

#include "platform/com/ModuleVersion.h"

uint64_t getFileVersion(const CString& path) {
    uint64_t version = 0;
    // A file without a version throws rather than returning 0.
    if (!platform::readFileVersion(path, version)) throw std::runtime_error("could not obtain file version");
    return version;
}

// The upper 32 bits: major and minor.
DWORD getFileVersionMS(const CString& path) { return static_cast<DWORD>(getFileVersion(path) >> 32); }

// The running program's file carries the version it was built with.
uint64_t getApplicationVersion() { return platform::ownFileVersion(); }

CString formatVersion() {
    const uint64_t version = getApplicationVersion();
    // The revision is left out: 0x0002000300040005 gives "2.3.4".
    return FormatString(u"%d.%d.%d", static_cast<int>(version >> 48 & 0xFFFF), static_cast<int>(version >> 32 & 0xFFFF),
                        static_cast<int>(version >> 16 & 0xFFFF));
}
