#pragma once
// One piece of an item's stored data: one file on one medium, with the
// digests of its bytes as stored and how they were transformed. A chunk owns
// the continuation of the data on the next medium.
#include <memory>

#include "PackedText.h"
#include "Serializer.h"
#include "StorableItem.h"

// A run keeps a chunk for every file it stores: its texts are packed.
class FileChunk : public StorableItem {
public:
    struct Location {
        PackedText mediumLabel;
        PackedText fileName;
    };

    FileChunk() = default;
    FileChunk(const FileChunk&) = delete;
    FileChunk& operator=(const FileChunk&) = delete;
    ~FileChunk() override;

    DWORD getType() const override { return ChunkType; }
    // The record has no name.
    void serialize(std::string& data, CString& name) override;
    void setMetaData(const std::string& data, const CString& name) override;
    void serialize(Serializer* serializer);

    bool hasStoredFile() const { return !location.fileName.IsEmpty(); }
    // Forgets where and how the data was stored, keeping the cipher name.
    void clear();

    PackedText md5Hash;
    PackedText checksum;
    Location location;
    PackedText cipher;
    bool compressed = false;
    int64_t storedSize = 0;
    FileChunk* next = nullptr;

private:
    friend void serializeChunkChain(Serializer& serializer, FileChunk*& chunk);
    void serializeFields(Serializer& serializer);
};

// An optional chain behind a one-byte presence flag: n chunks are n chunk
// layouts, each followed by its flag, the last flag 0. A flag other than 0 or
// 1 is a damaged index. Chains are read and freed without recursion.
void serializeChunkChain(Serializer& serializer, FileChunk*& chunk);
// The same for an owned chain; on a throw the chain read so far stays owned.
void serializeChunkChain(Serializer& serializer, std::unique_ptr<FileChunk>& chunk);
void serializeChunkPtr(Serializer& serializer, std::shared_ptr<FileChunk>& chunk);
