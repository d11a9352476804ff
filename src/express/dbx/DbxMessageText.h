#pragma once
// The text of one message of a mail-store file, kept in a chain of blocks.
#include <cstdint>
#include <string>

#include "backup/BackupInputSource.h"

namespace dbx_files {

class DbxMessageText {
public:
    // Reads the chain that starts at `firstBlock`: first the block headers,
    // so the text is allocated once at its full length, then their data.
    DbxMessageText(BackupInputSource& source, uint32_t firstBlock);

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace dbx_files
