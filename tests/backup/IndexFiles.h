#pragma once
// Raw access to index files beside the index object, for golden layouts and
// for damage the index must survive.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/WinTypes.h"

namespace testindex {

inline std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline DWORD read32(const std::filesystem::path& path, uint64_t offset) {
    const std::string bytes = readAll(path).substr(offset, 4);
    return static_cast<BYTE>(bytes[0]) | static_cast<BYTE>(bytes[1]) << 8 | static_cast<BYTE>(bytes[2]) << 16 |
           static_cast<DWORD>(static_cast<BYTE>(bytes[3])) << 24;
}

inline void patch(const std::filesystem::path& path, uint64_t offset, const std::string& bytes) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void patch32(const std::filesystem::path& path, uint64_t offset, DWORD value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    patch(path, offset, bytes);
}

// Header fields.
constexpr DWORD kSign = 0, kParent = 4, kFirstChild = 8, kNext = 16, kPrevious = 20, kNameLength = 36,
                kDataLength = 40;

}  // namespace testindex
