#pragma once
// The medium's last session as the CD/DVD device reads it: opened afresh at
// every device open, read through the burner with libisofs (mounting is not
// always possible). Folders and every file outside the storage's chunk
// folders are extracted at open into a private folder below
// <cache>/brimvel/ISOTemp, so the index loaders get real paths; chunk files
// are listed and extracted on first read. The folder goes when the view
// closes. A view does not hold the disc: once it is ejected or changed,
// chunks not yet read can no longer be read.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DiscUnit;
struct dk_drive;
struct dk_view;

class DiscView {
public:
    struct Entry {
        std::string name;
        bool folder = false;
        int64_t size = 0;
        int64_t mtime = 0;  // seconds since 1970
    };
    // Whether the files of a disc folder ("/a/b") are chunks, read only on demand.
    using ChunkFolders = std::function<bool(const std::string& folder)>;

    DiscView() = default;
    ~DiscView();
    DiscView(const DiscView&) = delete;
    DiscView& operator=(const DiscView&) = delete;

    // Reads the last session of the disc in the burner at `address`; false
    // with the reason in `error` when there is none or it cannot be read.
    bool open(const std::string& address, ChunkFolders chunkFolders);
    void close();
    bool isOpen() const { return view_ != nullptr; }
    const std::string& error() const { return error_; }

    // The private folder standing for the disc root.
    const std::filesystem::path& root() const { return root_; }
    // The real path of a disc file ("/a/b"), extracting a chunk on first
    // use; none for a path the session does not hold or a failed copy.
    std::optional<std::filesystem::path> localPath(const std::string& discPath);
    // The entries of a disc folder, in name order.
    std::vector<Entry> list(const std::string& discFolder) const;

private:
    struct Item {
        Entry entry;
        bool extracted = false;
    };
    bool extract(const std::string& discPath, Item& item);

    std::shared_ptr<DiscUnit> unit_;
    dk_drive* drive_ = nullptr;
    uint64_t generation_ = 0;
    dk_view* view_ = nullptr;
    std::filesystem::path root_;
    std::map<std::string, Item> items_;
    std::string error_;
};
