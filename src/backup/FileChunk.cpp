/*
 * Writes and reads a chunk and the chain of continuation chunks behind it through one Serializer
 * that works both ways, and frees chains in a loop. A chunk's own record is its fields followed by
 * the chain format of its `next`. Reading replaces each link with a new chunk and frees whatever
 * chain the slot held before.
 */
#include "FileChunk.h"

#include "DamagedIndexError.h"
#include "ISerializer.h"
#include "OSerializer.h"

namespace {

// Each chunk's `next` is cut before it is deleted, so its destructor does not walk the rest again;
// a long chain is freed here without recursion.
void deleteChain(FileChunk* chunk) {
    while (chunk) {
        FileChunk* rest = chunk->next;
        chunk->next = nullptr;
        delete chunk;
        chunk = rest;
    }
}

void ioText(Serializer& serializer, PackedText& text) {
    CString value = text;
    serializer.ioString(value);
    // Writing leaves the packed text as it was; only a read stores the value that came in.
    if (serializer.isReading()) text = value;
}

// The flag goes through ioRaw so that the reader sees the byte itself.
bool presenceFlag(Serializer& serializer, bool present) {
    BYTE flag = present ? 1 : 0;
    serializer.ioRaw(&flag, 1);
    // Only 0 and 1 are ever written, so any other byte means the index is damaged.
    if (flag > 1) throw Index::DamagedIndexError();
    return flag == 1;
}

}  // namespace

FileChunk::~FileChunk() { deleteChain(next); }

void FileChunk::serialize(std::string& data, CString&) {
    OSerializer out(data);
    serialize(&out);
}

void FileChunk::setMetaData(const std::string& data, const CString&) {
    ISerializer in(data);
    serialize(&in);
}

void FileChunk::serialize(Serializer* serializer) {
    serializeFields(*serializer);
    serializeChunkChain(*serializer, next);
}

void FileChunk::serializeFields(Serializer& serializer) {
    ioText(serializer, location.mediumLabel);
    ioText(serializer, location.fileName);
    ioText(serializer, md5Hash);
    ioText(serializer, checksum);
    serializer.ioBool(compressed);
    serializer.ioInt64(storedSize);
    ioText(serializer, cipher);
}

void FileChunk::clear() {
    md5Hash.Empty();
    checksum.Empty();
    location.mediumLabel.Empty();
    location.fileName.Empty();
    storedSize = 0;
    compressed = false;
    deleteChain(next);
    next = nullptr;
}

void serializeChunkChain(Serializer& serializer, FileChunk*& chunk) {
    FileChunk** slot = &chunk;
    for (;;) {
        // Through a pointer, two chunks are flag 1, fields, flag 1, fields, flag 0. A 0 read also
        // frees the chain the slot held; on writing the slot is already null.
        if (!presenceFlag(serializer, *slot != nullptr)) {
            deleteChain(*slot);
            *slot = nullptr;
            return;
        }
        if (serializer.isReading()) {
            // The new chunk starts with a null `next`, so every further link is made new; the old
            // chunk and its rest are freed after the swap.
            FileChunk* old = *slot;
            *slot = new FileChunk;
            deleteChain(old);
        }
        (*slot)->serializeFields(serializer);
        slot = &(*slot)->next;
    }
}

void serializeChunkChain(Serializer& serializer, std::unique_ptr<FileChunk>& chunk) {
    // The raw overload links chunks through a plain pointer, so ownership is taken back in both
    // paths.
    FileChunk* chain = chunk.release();
    try {
        serializeChunkChain(serializer, chain);
    } catch (...) {
        chunk.reset(chain);
        throw;
    }
    chunk.reset(chain);
}

void serializeChunkPtr(Serializer& serializer, std::shared_ptr<FileChunk>& chunk) {
    if (!presenceFlag(serializer, chunk != nullptr)) {
        chunk.reset();
        return;
    }
    // A read always starts from a fresh chunk; the one held before is let go by the shared
    // pointer.
    if (serializer.isReading()) chunk = std::make_shared<FileChunk>();
    chunk->serialize(&serializer);
}
