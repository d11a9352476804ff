// brimext-regsvr [-u]: registers (or with -u unregisters) the extension
// library beside this program with the file manager and prints the result.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/Com.h"

namespace {

using ServerFunction = HRESULT (*)();

int usage() {
    std::fprintf(stderr, "usage: brimext-regsvr [-u]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const bool unregister = argc == 2 && std::strcmp(argv[1], "-u") == 0;
    if (argc > 2 || (argc == 2 && !unregister)) return usage();
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string library = (self.parent_path() / "libbrimext.so").string();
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
