// brimext-regsvr [-u]: registers (or with -u unregisters) the extension
// library beside this program with the file manager and prints the result.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "shellext/Registration.h"
#include "shellext/RootOwnership.h"

namespace {

using ServerFunction = HRESULT (*)();

int usage() {
    std::fprintf(stderr, "usage: brimext-regsvr [-u]\n");
    return 2;
}

// Run as root, the library is loaded into this process, the adapter into
// every user's file manager, and the emblems are copied for every user to
// read: each must be root's alone, or any user who can change one of them
// or a folder above it would have root run their code or show them a file
// only root may read. Unregistering only loads the library.
std::vector<std::string> filesRootLoads(const std::filesystem::path& folder, bool unregister) {
    std::vector<std::string> files{(folder / "libbrimext.so").string()};
    if (unregister) return files;
    files.push_back((folder / shellext::kAdapterFileName).string());
    for (const char* name : shellext::kEmblemNames)
        for (int size : shellext::kEmblemSizes)
            files.push_back((folder / shellext::emblemFileName(name, size)).string());
    return files;
}

bool rootMayLoad(const std::filesystem::path& folder, bool unregister) {
    for (const std::string& file : filesRootLoads(folder, unregister)) {
        const std::string why = shellext::whyNotRootsAlone(file);
        if (why.empty()) continue;
        std::fprintf(stderr,
                     "brimext-regsvr: %s. Run as root, brimext-regsvr takes only files that root alone can change, "
                     "in folders that root alone can change; install the program (README: Install) and register "
                     "that copy.\n",
                     why.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool unregister = argc == 2 && std::strcmp(argv[1], "-u") == 0;
    if (argc > 2 || (argc == 2 && !unregister)) return usage();
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string library = (self.parent_path() / "libbrimext.so").string();
    if (::geteuid() == 0 && !rootMayLoad(self.parent_path(), unregister)) return 1;
    void* module = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "brimext-regsvr: %s\n", ::dlerror());
        return 1;
    }
    const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    const auto function = reinterpret_cast<ServerFunction>(::dlsym(module, name));
    if (!function) {
        std::fprintf(stderr, "brimext-regsvr: %s has no %s\n", library.c_str(), name);
        ::dlclose(module);
        return 1;
    }
    const HRESULT result = function();
    std::printf("%s: 0x%08X\n", name, static_cast<unsigned>(result));
    ::dlclose(module);
    return SUCCEEDED(result) ? 0 : 1;
}
