#include "ReadAgainCheck.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/files/FileApi.h"

namespace LockFiles {

namespace {

// Read again a piece at a time, so that a large file costs no more memory.
constexpr uint64_t kPiece = 1 << 20;

}  // namespace

void ReadAgainCheck::add(const BYTE* bytes, uint64_t length, uint64_t offset) {
    if (offset != end_) {
        hash_.Restart();
        start_ = offset;
    }
    hash_.Update(bytes, static_cast<size_t>(length));
    end_ = offset + length;
}

bool ReadAgainCheck::holdsNow(HANDLE file) {
    BYTE handedOut[CryptoPP::SHA256::DIGESTSIZE];
    hash_.Final(handedOut);
    std::vector<BYTE> piece(static_cast<size_t>(std::min(kPiece, end_ - start_)));
    for (uint64_t offset = start_; offset < end_;) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(piece.size(), end_ - offset));
        size_t read = 0;
        if (!platform::readAt(file, offset, piece.data(), length, read) || read != length) return false;
        hash_.Update(piece.data(), length);
        offset += length;
    }
    BYTE now[CryptoPP::SHA256::DIGESTSIZE];
    hash_.Final(now);
    start_ = end_ = 0;
    return std::memcmp(handedOut, now, sizeof now) == 0;
}

bool startsWithNow(HANDLE file, const BYTE* bytes, uint64_t length) {
    // Kept from one file to the next: most a backup reads are small.
    thread_local std::vector<BYTE> again;
    if (again.size() < length) again.resize(static_cast<size_t>(length));
    size_t read = 0;
    return platform::readAt(file, 0, again.data(), static_cast<size_t>(length), read) && read == length &&
           std::memcmp(again.data(), bytes, static_cast<size_t>(length)) == 0;
}

}  // namespace LockFiles
