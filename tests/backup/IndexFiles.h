#pragma once
// Raw access to index files beside the index object, for golden layouts and
// for damage the index must survive.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <zlib.h>

#include "platform/text/WinTypes.h"

namespace testindex {

// The text of what `action` threw; "no exception" when it threw nothing.
inline std::string thrownText(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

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
// The checks a record carries: the flag and three CRC-32s, "down" of sign and
// first-child link, "content" of name and data, "along" of parent, flag,
// sibling links and lengths.
constexpr DWORD kChecks = 12, kDownCheck = 24, kContentCheck = 28, kAlongCheck = 32;

inline DWORD get32(const std::string& bytes, size_t at) {
    DWORD value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<BYTE>(bytes[at + i]);
    return value;
}

inline void put32(std::string& bytes, size_t at, DWORD value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

inline DWORD crcOf(const std::string& bytes, DWORD seed = 0) {
    return static_cast<DWORD>(
        crc32(seed, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A whole record (header, name, data, trailer) with the checks the index
// gives every record it writes.
inline std::string withChecks(std::string record) {
    const DWORD nameLength = get32(record, kNameLength), dataLength = get32(record, kDataLength);
    record.replace(kChecks, 4, "rchk");
    put32(record, kDownCheck, crcOf(record.substr(kSign, 4) + record.substr(kFirstChild, 4)));
    put32(record, kContentCheck, crcOf(record.substr(44, nameLength + dataLength)));
    put32(record, kAlongCheck,
          crcOf(record.substr(kParent, 4) + record.substr(kChecks, 12) + record.substr(kNameLength, 8)));
    return record;
}

}  // namespace testindex
