#pragma once
// The emulated mail client's message store: one identity's folder tree below
// a store root. The root holds "store.lock", "folders.tbl" and one folder per
// mail folder, named by its decimal id, with "messages.tbl" and a file
// "<id>.eml" per message holding its exact bytes (see StoreTables.h).
//
// Every change takes the lock, writes a temporary file, flushes it and
// renames it into place; a message file is in place before its table row is
// written, so the tables are the truth and a crash leaves the old or the new
// state. Readers take no lock: tables are read whole and only ever replaced.
// A Store object keeps nothing of the files between calls; several objects
// and processes may share one store.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/mail/oestore/MessageFile.h"
#include "platform/mail/oestore/StoreError.h"
#include "platform/mail/oestore/StoreTables.h"
#include "platform/text/WinTypes.h"

namespace platform::oestore {

// The mail client's unread state flag.
inline constexpr uint32_t kUnreadFlag = 0x2;
// Each folder's message table, in the folder's own directory.
inline constexpr const char* kMessageTableName = "messages.tbl";

struct StoreOptions {
    // How long a change waits for another writer, on platform::clock().
    DWORD lockWaitMs = 10000;
    // The simulator's raw mode: siblings whose names differ only in case.
    bool allowCaseTwins = false;
};

// The steps of a message commit at which a test may stop the process.
enum class CommitStep { MessageFileInPlace, TableTempWritten, TableRenamed };
// Called at each step of every commit of this process; empty: none.
void setCommitObserver(std::function<void(CommitStep)> observer);

class Store {
public:
    // Opens the store at the absolute path `root`, making an empty one
    // (folder 0700) when the folder does not exist; its parent must. Damage
    // throws damagedStore() before any file is touched. When no other
    // writer is at work, leftovers of interrupted changes are swept.
    explicit Store(std::string root, StoreOptions options = {});

    const std::string& root() const { return root_; }
    // The directory of a folder, whether or not it exists.
    std::string folderPath(uint32_t id) const;

    // The direct subfolders of a folder in id order.
    std::vector<FolderRow> subfolders(uint32_t parent) const;
    // One folder; the root has id 0 and an empty name.
    FolderRow folder(uint32_t id) const;
    uint32_t createFolder(uint32_t parent, std::string_view name);
    // Deletes the folder with its messages and every folder below it.
    void deleteFolder(uint32_t id);

    // A snapshot of the folder's messages in id order.
    std::vector<MessageRow> messages(uint32_t folder) const;
    // A new id in the folder, for one commit through this object.
    uint32_t reserveMessageId(uint32_t folder);
    void commitMessage(uint32_t folder, uint32_t id, std::string_view bytes, uint32_t flags);
    // Reserves and commits.
    uint32_t addMessage(uint32_t folder, std::string_view bytes, uint32_t flags);
    // A message opened for reading; NotFound when the folder lists no such
    // message.
    MessageFile openMessage(uint32_t folder, uint32_t id) const;
    // A message that a snapshot of the folder's messages listed as `row`,
    // opened without reading the folder's table again (its file is the same
    // while it exists); nothing when the message was deleted since.
    std::optional<MessageFile> openListedMessage(uint32_t folder, const MessageRow& row) const;
    std::string readMessage(uint32_t folder, uint32_t id) const;
    void setFlags(uint32_t folder, uint32_t id, uint32_t flags);
    void deleteMessage(uint32_t folder, uint32_t id);

private:
    FolderTable readFolders() const;
    MessageTable readMessages(uint32_t folder) const;
    void writeFolders(const FolderTable& table) const;
    void writeMessages(uint32_t folder, const MessageTable& table) const;
    void initialize();
    void sweep(const FolderTable& folders) const;

    std::string root_;
    StoreOptions options_;
    mutable std::mutex mutex_;
    std::set<std::pair<uint32_t, uint32_t>> reserved_;
};

}  // namespace platform::oestore
