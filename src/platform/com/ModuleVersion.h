#pragma once
// File versions of the program's own files: 64-bit numbers, major << 48 |
// minor << 32 | build << 16 | revision. The program's version is the build's;
// each library of ours exports it as brimvel_module_version().
#include <cstdint>

#include "platform/BrimvelVersion.h"
#include "platform/text/CString.h"

using BrimvelModuleVersionFunction = uint64_t (*)();

// Defines the export in a library of ours (once per library).
#define BRIMVEL_EXPORT_MODULE_VERSION() \
    extern "C" __attribute__((visibility("default"))) uint64_t brimvel_module_version() { return kBrimvelFileVersion; }

namespace platform {

// The version this program was built as.
uint64_t ownFileVersion();

// The version of the running program's file when `path` names it, that of a
// stand-in file (below), else the one the library at `path` exports. False
// when the file cannot be loaded or exports none.
bool readFileVersion(const CString& path, uint64_t& version);

// A stand-in for another product's program (the emulated Outlook's
// outlook.exe): a small file of our own, the 8 bytes "BRVSTAND" and the
// version as u64 little-endian, never loaded as code. Made 0644 in place of
// any file there; false with the last error set when it cannot be written.
bool writeStandInModule(const CString& path, uint64_t version);

}  // namespace platform
