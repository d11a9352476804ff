/*
 * Bounds-checked reads of mail-store files and little-endian decoding.
 */
#include "DbxBytes.h"

#include "DbxException.h"

namespace dbx_files {

uint32_t le32(const BYTE* bytes) {
    // The last byte is widened before the 24-bit shift, so a byte of 0x80 or more does not
    // overflow int.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

std::vector<BYTE> readBytes(BackupInputSource& source, uint64_t offset, uint64_t length, const char* failure) {
    const uint64_t size = source.getSize();
    // Written as size - offset, which cannot wrap once offset <= size; offset + length could.
    if (offset > size || length > size - offset) throw DbxException(failure);
    std::vector<BYTE> bytes(length);
    if (!source.read(bytes.data(), length, offset)) throw DbxException(failure);
    return bytes;
}

}  // namespace dbx_files
