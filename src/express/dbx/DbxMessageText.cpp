#include "DbxMessageText.h"

#include <vector>

#include "DbxBytes.h"
#include "DbxException.h"
#include "DbxVisited.h"

namespace dbx_files {

namespace {

constexpr uint32_t kBlockHeaderSize = 16;
constexpr char kReadFailure[] = "Error reading from input stream !";

struct Block {
    uint64_t data;  // offset of the block's data in the file
    uint32_t length;
};

// The blocks of the chain in order. Each block's data must lie in the file,
// and the blocks must not claim more bytes than the file holds, so a chain
// that loops or blocks that claim the same bytes again and again end here,
// before anything is allocated for them.
std::vector<Block> readChain(BackupInputSource& source, uint32_t firstBlock, DbxVisited& visited) {
    const uint64_t fileSize = source.getSize();
    std::vector<Block> blocks;
    for (uint32_t offset = firstBlock;;) {
        const std::vector<BYTE> header = readBytes(source, offset, kBlockHeaderSize, kReadFailure);
        if (le32(&header[0x00]) != offset) throw DbxException("Wrong object marker !");
        const Block block{uint64_t{offset} + kBlockHeaderSize, le32(&header[0x08])};
        if (block.length > fileSize - block.data) throw DbxException(kReadFailure);
        visited.claim(offset, kBlockHeaderSize + uint64_t{block.length});
        blocks.push_back(block);
        offset = le32(&header[0x0C]);
        if (offset == 0) return blocks;
    }
}

}  // namespace

DbxMessageText::DbxMessageText(BackupInputSource& source, uint32_t firstBlock, DbxVisited* visited) {
    DbxVisited ownChain(source.getSize());
    const std::vector<Block> blocks = readChain(source, firstBlock, visited ? *visited : ownChain);
    uint64_t total = 0;
    for (const Block& block : blocks) total += block.length;
    if (total == 0) throw DbxException("No text found !");
    text_.resize(total);
    uint64_t filled = 0;
    for (const Block& block : blocks) {
        if (!source.read(reinterpret_cast<BYTE*>(text_.data()) + filled, block.length, block.data)) {
            throw DbxException(kReadFailure);
        }
        filled += block.length;
    }
}

}  // namespace dbx_files
