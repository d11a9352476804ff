#pragma once
// Reading a mail-store file: every read asks for an exact range of the file,
// checked against its size before anything is allocated for it; all numbers
// are little-endian.
#include <cstdint>
#include <vector>

#include "backup/BackupInputSource.h"

namespace dbx_files {

uint32_t le32(const BYTE* bytes);

// The `length` bytes at `offset`; a range that passes the end of the file,
// or a failed read, raises a DbxException with `failure`.
std::vector<BYTE> readBytes(BackupInputSource& source, uint64_t offset, uint64_t length, const char* failure);

}  // namespace dbx_files
