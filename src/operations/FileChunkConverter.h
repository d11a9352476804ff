#pragma once
// One old data file as one chunk. The file is checked against the digests
// the old format kept beside it (S + "_hash"), and its move into the storage
// user's chunk folder is planned; the chunk keeps the compression and cipher
// ("DES") the bytes were written with.
#include <memory>

#include "ItemConverter.h"
#include "backup/FileChunk.h"

namespace old_format_support {

class FileChunkConverter : public ItemConverter {
public:
    using ItemConverter::ItemConverter;

    // Throws ConversionError when the file or its digests are missing or do
    // not match; a file an earlier run moved is checked where it lies now.
    std::unique_ptr<FileChunk> Convert(const CString& storingName, const RelativePath& name, bool compressed,
                                       bool encrypted);

    // The chunk file's name: a GUID text made from the storing name and
    // the path, and ".c".
    static CString chunkName(const CString& storingName, const RelativePath& name);
    // 8 hexadecimal digits of the 4 bytes of name + ".crc".
    CString GetCRCHashString(const CString& storingName, const RelativePath& name);
    // 32 hexadecimal digits of the 16 bytes of name + ".md5".
    CString GetMD5HashString(const CString& storingName, const RelativePath& name);

private:
    CString hashFile(const CString& storingName, const RelativePath& name, const char16_t* extension, uint64_t size);
};

}  // namespace old_format_support
