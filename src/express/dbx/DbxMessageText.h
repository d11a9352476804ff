#pragma once
// The text of one message of a mail-store file, kept in a chain of blocks.
#include <cstdint>
#include <string>

#include "backup/BackupInputSource.h"

namespace dbx_files {

class DbxVisited;

class DbxMessageText {
public:
    // Reads the chain that starts at `firstBlock`: first the block headers,
    // so the text is allocated once at its full length, then their data. A
    // block met twice, in this chain or (with `visited`) anywhere before in
    // the file, raises a DbxException.
    DbxMessageText(BackupInputSource& source, uint32_t firstBlock, DbxVisited* visited = nullptr);

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace dbx_files
