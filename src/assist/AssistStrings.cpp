/*
 * Gives the built-in strings only when dladdr finds the file holding this code and that file's
 * base name equals kModuleFileName.
 */
#include "AssistStrings.h"

#include <dlfcn.h>

#include <cstring>

namespace assist {

std::optional<AssistStrings> loadStrings() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&loadStrings), &info) || !info.dli_fname) return std::nullopt;
    const char* slash = std::strrchr(info.dli_fname, '/');
    const char* base = slash ? slash + 1 : info.dli_fname;
    if (std::strcmp(base, kModuleFileName) != 0) return std::nullopt;
    return AssistStrings{};
}

}  // namespace assist
