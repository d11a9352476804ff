#pragma once
// File versions: major << 48 | minor << 32 | build << 16 | revision.
#include <cstdint>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

// The version of the program at `path` (this program's own, or a library of
// ours); std::runtime_error "could not obtain file version" when it has none.
uint64_t getFileVersion(const CString& path);
// Its upper half: major << 16 | minor.
DWORD getFileVersionMS(const CString& path);
// The running program's version.
uint64_t getApplicationVersion();
// "major.minor.build" of the running program.
CString formatVersion();
