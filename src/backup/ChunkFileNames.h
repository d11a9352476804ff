#pragma once
// The names stored chunk files get ("<GUID>.c", upper-case hex) and the
// chunk files an index refers to, for finding chunk files that no index
// names any more: the leftovers of an interrupted backup.
#include <vector>

#include "platform/text/CString.h"
#include "shared/Guid.h"

namespace Index {

class FileStorageIndex;

bool isChunkFileName(const CString& name);

// Chunk file names kept as the 16 bytes of their GUIDs, in order: an index
// names a chunk file for every file it stores, and their texts would take
// ten times the room.
class ChunkFileSet {
public:
    explicit ChunkFileSet(std::vector<Guid::Bytes> keys);

    // False for a name that is not a chunk file name.
    bool contains(const CString& name) const;
    size_t size() const { return keys_.size(); }
    std::vector<Guid::Bytes>::const_iterator begin() const { return keys_.begin(); }
    std::vector<Guid::Bytes>::const_iterator end() const { return keys_.end(); }

private:
    std::vector<Guid::Bytes> keys_;
};

// The chunk file name of a key of the set.
CString chunkFileName(const Guid::Bytes& key);

// Every chunk file name anywhere in the index file's bytes. It reads the raw
// file, not the tree, so a damaged link can never make a referenced chunk
// look unreferenced; a name in a deleted record counts as referenced too.
ChunkFileSet referencedChunkFiles(FileStorageIndex& index);

}  // namespace Index
