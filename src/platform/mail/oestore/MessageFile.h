#pragma once
// One message file of the emulated store, opened for reading. The store never
// changes a message file in place (a commit renames a new file in, a delete
// unlinks it), so an open file keeps the message's bytes even when the message
// is deleted meanwhile; a file cut short under it is damage. Reads go to the
// file as they are asked for, and every byte read counts in
// storeCounters().messageBytesRead.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/mail/oestore/StoreFiles.h"

namespace platform::oestore {

class MessageFile {
public:
    // Nothing when the file does not exist; anything but a regular file is
    // damage.
    static std::optional<MessageFile> open(const std::string& path);

    // The size the file had when it was opened; reads never go past it.
    uint64_t size() const { return size_; }
    // `count` bytes from `offset`; the caller keeps within size().
    void read(uint64_t offset, void* buffer, size_t count) const;
    // The start of the message up to the empty line that ends its header
    // (MessageHeaders.h), or up to the header reader's bound when there is
    // none before it. Read in growing pieces, so a short header costs one
    // small read however large the message is.
    std::string head() const;
    std::string readAll() const;

private:
    MessageFile(OpenedFile file, std::string path);

    Fd fd_;
    uint64_t size_;
    std::string path_;
};

}  // namespace platform::oestore
