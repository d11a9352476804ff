/*
 * Recognises chunk file names, a 36-character upper-case GUID followed by ".c", and collects the
 * GUIDs a raw index file holds. It scans the file block by block for the UTF-16LE suffix and reads
 * the 72 bytes before each hit as text. The keys are sorted and made unique, so a membership test
 * is a binary search.
 */
#include "ChunkFileNames.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "FileStorageIndex.h"

namespace Index {
namespace {

constexpr int kGuidLength = 36;
constexpr int kNameLength = kGuidLength + 2;
// ".c" as stored: UTF-16LE.
constexpr std::string_view kSuffix("\x2E\x00\x63\x00", 4);
constexpr size_t kBlock = 1 << 20;

bool isHexDigit(char16_t ch) {
    // Lower-case hex is not a digit here.
    return (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'F');
}

bool isGuidText(std::u16string_view text) {
    if (text.size() != kGuidLength) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Dashes sit at 8, 13, 18 and 23 (the 8-4-4-4-12 grouping); every other place must be a
        // hex digit.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != u'-' : !isHexDigit(text[i])) return false;
    }
    return true;
}

Guid::Bytes keyOf(std::u16string_view guid) {
    return Guid::toBytes(Guid::fromString(CString(guid)));
}

// The chunk name whose ".c" begins at `suffix` in `bytes`, if there is one.
void collectAt(std::string_view bytes, size_t suffix, std::vector<Guid::Bytes>& keys) {
    // A hit fewer than 72 bytes into a block has no room for a GUID before it; the previous
    // block's overlap holds that name whole.
    if (suffix < 2 * kGuidLength) return;
    std::u16string text(kGuidLength, u'\0');
    const size_t start = suffix - 2 * kGuidLength;
    // Two bytes per character, low byte first: 0x41 0x00 gives u'A'.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[start + 2 * i]) |
                                        static_cast<unsigned char>(bytes[start + 2 * i + 1]) << 8);
    if (isGuidText(text)) keys.push_back(keyOf(text));
}

}  // namespace

bool isChunkFileName(const CString& name) {
    const std::u16string_view text = name.view();
    return text.size() == kNameLength && text.ends_with(u".c") && isGuidText(text.substr(0, kGuidLength));
}

ChunkFileSet::ChunkFileSet(std::vector<Guid::Bytes> keys) : keys_(std::move(keys)) {
    std::sort(keys_.begin(), keys_.end());
    // Duplicates come from records naming the same chunk and from names seen twice in overlapping
    // blocks.
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    keys_.shrink_to_fit();
}

bool ChunkFileSet::contains(const CString& name) const {
    // A name that is not a chunk name fails before keyOf parses it.
    return isChunkFileName(name) && std::binary_search(keys_.begin(), keys_.end(), keyOf(name.view().substr(0, kGuidLength)));
}

CString chunkFileName(const Guid::Bytes& key) {
    return Guid::toString(key) + u".c";
}

ChunkFileSet referencedChunkFiles(FileStorageIndex& index) {
    std::vector<Guid::Bytes> keys;
    const uint64_t size = index.getFileSize();
    // Each block repeats the end of the one before, so a name across the
    // border is seen whole in one of them.
    constexpr size_t kOverlap = 2 * kNameLength;
    std::string block;
    for (uint64_t offset = 0; offset < size;) {
        const auto length = static_cast<DWORD>(std::min<uint64_t>(kBlock, size - offset));
        block.resize(length);
        if (!index.ReadData(block.data(), length, offset))
            throw std::runtime_error("[ referencedChunkFiles ] can't read the index file");
        const std::string_view bytes(block);
        // Searching on from at + 1 finds every hit; collectAt drops those without a GUID before
        // them.
        for (size_t at = bytes.find(kSuffix); at != std::string_view::npos; at = bytes.find(kSuffix, at + 1))
            collectAt(bytes, at, keys);
        // Stops after the block that reaches the end; stepping back by the overlap there would
        // read the tail again and again.
        if (offset + length >= size) break;
        offset += length - kOverlap;
    }
    return ChunkFileSet(std::move(keys));
}

}  // namespace Index
