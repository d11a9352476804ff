#include "platform/com/ModuleVersion.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/errors/LastError.h"

namespace platform {
namespace {

bool sameFile(const std::string& a, const char* b) {
    struct stat sa {}, sb {};
    // Compares device and inode, so a link or another spelling of the executable's path still
    // matches.
    return stat(a.c_str(), &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

constexpr char kStandInMagic[8] = {'B', 'R', 'V', 'S', 'T', 'A', 'N', 'D'};
constexpr size_t kStandInSize = sizeof kStandInMagic + 8;

// Reads a stand-in's version without loading anything.
bool readStandIn(const std::string& native, uint64_t& version) {
    // O_NONBLOCK keeps open from waiting on a FIFO, and O_NOFOLLOW refuses a symbolic link as the
    // last component.
    const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    unsigned char bytes[kStandInSize];
    struct stat st {};
    // Needs a regular file of at least kStandInSize bytes; shorter files and non-files are passed
    // on to dlopen.
    const bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                       pread(fd, bytes, kStandInSize, 0) == static_cast<ssize_t>(kStandInSize);
    close(fd);
    if (!whole || std::memcmp(bytes, kStandInMagic, sizeof kStandInMagic) != 0) return false;
    version = 0;
    // Assembles little-endian: byte i of the eight after the magic becomes bits 8i to 8i+7, so the
    // bytes 01 00 00 00 00 00 00 00 give 1.
    for (int i = 7; i >= 0; --i) version = version << 8 | bytes[sizeof kStandInMagic + i];
    return true;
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
    // Checked before dlopen, so a stand-in is never loaded as code.
    if (readStandIn(native, version)) return true;
    // A path without "/" would be searched for on the library path.
    const std::string explicitPath = native.find('/') == std::string::npos ? "./" + native : native;
    void* module = dlopen(explicitPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return false;
    const auto function = reinterpret_cast<BrimvelModuleVersionFunction>(dlsym(module, "brimvel_module_version"));
    // The library stays loaded only while the function is called; dlclose follows in either case.
    if (function) version = function();
    dlclose(module);
    return function != nullptr;
}

bool writeStandInModule(const CString& path, uint64_t version) {
    unsigned char bytes[kStandInSize];
    std::memcpy(bytes, kStandInMagic, sizeof kStandInMagic);
    for (int i = 0; i < 8; ++i) bytes[sizeof kStandInMagic + i] = static_cast<unsigned char>(version >> (8 * i));
    const std::string native = path.toUtf8();
    const int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        setLastErrorFromErrno(errno);
        return false;
    }
    const bool written = write(fd, bytes, kStandInSize) == static_cast<ssize_t>(kStandInSize);
    // errno is saved because close may overwrite it; a failed write reports its own error, and a
    // failed close reports the close's error.
    const int err = errno;
    if (close(fd) != 0 || !written) {
        setLastErrorFromErrno(written ? errno : err);
        return false;
    }
    return true;
}

}  // namespace platform
