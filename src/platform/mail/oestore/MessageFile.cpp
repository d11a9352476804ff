/*
 * Wraps a read-only descriptor and the size seen at open. Every read goes through pread at an
 * explicit offset, so reads share no file position, and head and readAll build on read.
 */
#include "platform/mail/oestore/MessageFile.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>

#include "platform/mail/oestore/MessageHeaders.h"
#include "platform/mail/oestore/StoreCounters.h"
#include "platform/mail/oestore/StoreError.h"

namespace platform::oestore {
namespace {

// A typical header fits in the first piece.
constexpr size_t kFirstHeadPiece = 4096;

}  // namespace

std::optional<MessageFile> MessageFile::open(const std::string& path) {
    std::optional<OpenedFile> file = openForReading(path);
    if (!file) return std::nullopt;
    return MessageFile(std::move(*file), path);
}

MessageFile::MessageFile(OpenedFile file, std::string path)
    : fd_(std::move(file.fd)), size_(file.size), path_(std::move(path)) {}

void MessageFile::read(uint64_t offset, void* buffer, size_t count) const {
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
        const ssize_t n = pread(fd_.get(), out, count, static_cast<off_t>(offset));
        // An interrupted read is retried with the same arguments.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throwIo("cannot read " + path_, errno);
        // Shorter than when it was opened: changed under the store.
        if (n == 0) throw damagedStore();
        storeCounters().messageBytesRead += static_cast<uint64_t>(n);
        out += n;
        offset += static_cast<uint64_t>(n);
        count -= static_cast<size_t>(n);
    }
}

std::string MessageFile::head() const {
    const size_t limit = static_cast<size_t>(std::min<uint64_t>(size_, kHeaderLimit));
    std::string bytes;
    // Pieces double in size. For a 10000-byte message with no header end, the first pass reads
    // 0..4096; the second, with a piece of 8192, is capped at the limit and reads 4096..10000,
    // which ends the loop. holdsHeaderEnd rescans all bytes read so far on each pass.
    for (size_t piece = kFirstHeadPiece; bytes.size() < limit; piece *= 2) {
        const size_t done = bytes.size();
        bytes.resize(std::min(limit, done + piece));
        read(done, bytes.data() + done, bytes.size() - done);
        if (holdsHeaderEnd(bytes)) break;
    }
    return bytes;
}

std::string MessageFile::readAll() const {
    // The whole file is read in one call, and read loops until every byte is in.
    std::string bytes(static_cast<size_t>(size_), '\0');
    read(0, bytes.data(), bytes.size());
    return bytes;
}

}  // namespace platform::oestore
