#pragma once
// The two tables of the emulated mail store as bytes. Each starts with a
// magic and a version; all integers are little-endian u32. The folder table
// holds the next folder id and a row per folder below the root (id, parent
// id, u8 name length, name); a folder's message table holds the next message
// id and a row per message (id, state flags, size). Rows are kept in id order.
// Parsing checks every byte and throws damagedStore() on anything a writer of
// the store could not have produced.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::oestore {

inline constexpr uint32_t kRootFolderId = 0;
// The mail client's "first message" marker: never an id.
inline constexpr uint32_t kNoId = 0xFFFFFFFF;

struct FolderRow {
    uint32_t id = 0;
    uint32_t parent = 0;
    std::string name;
    bool operator==(const FolderRow&) const = default;
};

struct FolderTable {
    uint32_t nextId = 1;
    std::vector<FolderRow> rows;
    bool operator==(const FolderTable&) const = default;
};

struct MessageRow {
    uint32_t id = 0;
    uint32_t flags = 0;
    uint32_t size = 0;
    bool operator==(const MessageRow&) const = default;
};

struct MessageTable {
    uint32_t nextId = 1;
    std::vector<MessageRow> rows;
    bool operator==(const MessageTable&) const = default;
};

std::string encodeFolderTable(const FolderTable& table);
FolderTable parseFolderTable(std::string_view bytes);
std::string encodeMessageTable(const MessageTable& table);
MessageTable parseMessageTable(std::string_view bytes);

// A folder name: 1 to 255 bytes, none below 0x20.
bool isValidFolderName(std::string_view name);
// Equal under A-Z folding (the store's "ANSI" names are UTF-8 here, so only
// ASCII letters fold).
bool sameFolderName(std::string_view a, std::string_view b);

}  // namespace platform::oestore
