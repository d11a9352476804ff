#pragma once
// The header at the start of a mail-store (".dbx") file: what kind of file it
// is and where its two index trees start.
#include <cstdint>

#include "backup/BackupInputSource.h"

namespace dbx_files {

struct DbxFileHeader {
    static constexpr uint32_t kSize = 0x24BC;

    // 0x6F74FDC5 in a file that holds the messages of one folder.
    uint32_t classId = 0;
    uint32_t messageCount = 0;
    uint32_t folderCount = 0;
    // 0 when the file has no such tree.
    uint32_t messageRoot = 0;
    uint32_t folderRoot = 0;
};

// Reads the whole header and keeps the fields above; a file shorter than the
// header raises a DbxException.
DbxFileHeader ReadFileHeader(BackupInputSource& source);

}  // namespace dbx_files
