/*
 * Reads a module's version by loading it and calling its exported brimvel_module_version function.
 * When the path names the running executable, the program's own version is answered instead.
 */
#include "ModuleVersion.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace platform {
namespace {

// Device and inode are compared, so a link to the same file, or another spelling of its path,
// matches.
bool sameFile(const std::string& a, const char* b) {
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

uint64_t ownFileVersion() { return kBrimvelFileVersion; }

bool readFileVersion(const CString& path, uint64_t& version) {
    const std::string native = path.toUtf8();
    if (native.empty()) return false;
    if (sameFile(native, "/proc/self/exe")) {
        version = ownFileVersion();
        return true;
    }
    // A path without "/" would be searched for on the library path.
    const std::string explicitPath = native.find('/') == std::string::npos ? "./" + native : native;
    void* module = dlopen(explicitPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return false;
    const auto function = reinterpret_cast<BrimvelModuleVersionFunction>(dlsym(module, "brimvel_module_version"));
    if (function) version = function();
    // The version is read before dlclose, since the module's code may be unmapped once it is
    // closed.
    dlclose(module);
    return function != nullptr;
}

}  // namespace platform
