#pragma once
// How the old-format conversion fills records of the mail areas, which the
// operations cannot name: it makes them by type code (createItemAs) and
// hands them what the old storage knew of the item and its one chunk.
#include <cstdint>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

class FileChunk;

struct ConvertedItemInfo {
    // The item's own name below its parent ("identity/folder" of a mail
    // folder file); empty for items whose record name is fixed.
    CString name;
    // The name of the data file the item stands for, without folders.
    CString fileName;
    // The old data file's last-write time.
    FILETIME lastWriteTime{};
};

class ConvertedRecord {
public:
    virtual ~ConvertedRecord() = default;
    // The size the item compares against on its next scan is unknown.
    virtual void setInfo(const ConvertedItemInfo& info) = 0;
    // Takes the chunk over, replacing any chain the item held.
    virtual void setChunk(FileChunk* chunk) = 0;
};
