#pragma once
// Writes storages in the old format, for tests and by hand: "index.xml" at
// the storage root, each item's data files in the folder named by its
// storing name S (compressed and DES-encrypted as the item says), their
// digests in S + "_hash" (name + ".crc", 4 bytes; name + ".md5", 16 bytes,
// over the bytes as stored) and its icon as S + ".dat".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fixtures {

struct LegacyDataFile {
    // Below the item's data folder, "/"-separated.
    std::string path;
    // The bytes before compression and encryption.
    std::string content;
};

struct LegacyItem {
    // A full Windows path, or "///O/", "///E/", "///97/".
    std::string name;
    // "-1" for a file, "0" for a folder or mail item.
    std::string isFile = "0";
    std::string storingName;
    bool compress = false;
    bool encrypt = false;
    // Seconds since 1970, written as hexadecimal.
    uint32_t storeTime = 0;
    std::string additionalInfo;
    std::vector<LegacyDataFile> files;
    std::optional<std::string> icon;
    // The element the item's "item" element is nested in; empty: the root.
    std::string group;
};

class LegacyStorageWriter {
public:
    // The storage root (made when missing) and the password of encrypted
    // items.
    LegacyStorageWriter(std::filesystem::path root, std::string password);

    // Writes the item's files now; the index lists it from writeIndex on.
    void add(const LegacyItem& item);
    // Writes "index.xml" with every item added, in order.
    void writeIndex(const std::string& rootTag = "items");

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    std::string password_;
    std::vector<LegacyItem> items_;
};

// A storage with one item of every kind, as the command-line writer makes it.
std::vector<LegacyItem> sampleLegacyItems();

}  // namespace fixtures
