#pragma once
// What the dynamic linker sees of a library: the symbols it defines for
// others and the libraries it needs.
#include <set>
#include <string>
#include <vector>

namespace testsupport {

struct DynamicView {
    std::set<std::string> exports;
    std::vector<std::string> needed;
};

// Empty for a file that is not a 64-bit ELF file.
DynamicView dynamicViewOf(const std::string& path);

}  // namespace testsupport
