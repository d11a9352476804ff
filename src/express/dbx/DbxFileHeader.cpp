/*
 * Reads the fixed-size header in one checked read, then takes each field from its fixed offset.
 */
#include "DbxFileHeader.h"

#include "DbxBytes.h"

namespace dbx_files {

DbxFileHeader ReadFileHeader(BackupInputSource& source) {
    // The whole header is read first, so every offset below lies inside bytes.
    const std::vector<BYTE> bytes =
        readBytes(source, 0, DbxFileHeader::kSize, "Error reading object from input stream !");
    DbxFileHeader header;
    header.classId = le32(&bytes[0x04]);
    header.messageCount = le32(&bytes[0xC4]);
    header.folderCount = le32(&bytes[0xCC]);
    header.messageRoot = le32(&bytes[0xE4]);
    header.folderRoot = le32(&bytes[0xEC]);
    return header;
}

}  // namespace dbx_files
