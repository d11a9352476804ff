#pragma once
// Raw access to index files beside the index object, for golden layouts and
// for damage the index must survive.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <zlib.h>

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
// The checks a record carries: flag, CRC-32 of the name, of sign and data,
// of the other header words.
constexpr DWORD kChecks = 12, kNameCheck = 24, kDataCheck = 28, kHeaderCheck = 32;

inline DWORD get32(const std::string& bytes, size_t at) {
    DWORD value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<BYTE>(bytes[at + i]);
    return value;
}

inline void put32(std::string& bytes, size_t at, DWORD value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

inline DWORD crcOf(const std::string& bytes, DWORD seed = 0) {
    return static_cast<DWORD>(crc32(seed, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A whole record (header, name, data, trailer) with the checks the index
// gives every record it writes.
inline std::string withChecks(std::string record) {
    const DWORD nameLength = get32(record, kNameLength), dataLength = get32(record, kDataLength);
    record.replace(kChecks, 4, "rchk");
    put32(record, kNameCheck, crcOf(record.substr(44, nameLength)));
    put32(record, kDataCheck, crcOf(record.substr(44 + nameLength, dataLength), crcOf(record.substr(0, 4))));
    put32(record, kHeaderCheck, crcOf(record.substr(36, 8), crcOf(record.substr(0, 32))));
    return record;
}

}  // namespace testindex
