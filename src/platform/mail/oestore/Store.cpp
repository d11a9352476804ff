/*
 * Keeps the emulated mail store as plain files under an absolute root. folders.tbl lists the
 * folders, and each folder is a numbered directory that holds its message table and one <id>.eml
 * file per message. Each change takes the store-wide StoreLock, rereads the tables from disk and
 * writes them back through replaceFile. Adding a message takes two steps, reserveMessageId then
 * commitMessage, and the file goes in before its table row. The constructor creates the store if
 * needed, checks that every listed message has a file, and sweeps leftovers only when it gets the
 * lock without waiting.
 */
#include "platform/mail/oestore/Store.h"

#include <dirent.h>
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/mail/oestore/StoreCounters.h"
#include "platform/mail/oestore/StoreFiles.h"

namespace platform::oestore {
namespace {

constexpr const char* kFolderTable = "folders.tbl";
constexpr const char* kMessageTable = kMessageTableName;
constexpr std::string_view kMessageSuffix = ".eml";

// A function-local static holds the hook; setCommitObserver replaces it, and observe calls it only
// when it is set.
std::function<void(CommitStep)>& commitObserver() {
    static std::function<void(CommitStep)> observer;
    return observer;
}

void observe(CommitStep step) {
    if (commitObserver()) commitObserver()(step);
}

std::string messageFileName(uint32_t id) { return std::to_string(id) + std::string(kMessageSuffix); }

// A decimal id as the store writes it: digits only, no leading zero.
std::optional<uint32_t> parseId(std::string_view text) {
    // Leading zeros are refused so each id has one spelling: "07" is not read as 7, so initialize
    // and sweep leave such an entry alone.
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    uint32_t id = 0;
    // from_chars refuses a sign and values above UINT32_MAX, and the end check refuses trailing
    // characters such as "12a".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return id;
}

std::optional<uint32_t> messageIdOfFile(std::string_view name) {
    if (!name.ends_with(kMessageSuffix)) return std::nullopt;
    return parseId(name.substr(0, name.size() - kMessageSuffix.size()));
}

std::vector<std::string> listFolder(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        // A missing folder, or an entry that is not a directory, counts as damage rather than an
        // I/O failure, because the tables say the folder should exist.
        if (errno == ENOENT || errno == ENOTDIR) throw damagedStore();
        throwIo("cannot list " + path, errno);
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(dir);
    return names;
}

bool hasFolder(const FolderTable& table, uint32_t id) {
    // The root folder has no row in the folder table; it is implied.
    return id == kRootFolderId ||
           std::any_of(table.rows.begin(), table.rows.end(), [id](const FolderRow& row) { return row.id == id; });
}

void requireFolder(const FolderTable& table, uint32_t id) {
    if (!hasFolder(table, id)) throw StoreError(StoreError::Kind::NotFound, "no such folder");
}

bool listsMessage(const MessageTable& table, uint32_t id) {
    // The search relies on rows being sorted by id, which commitMessage keeps by inserting in
    // order.
    return std::binary_search(table.rows.begin(), table.rows.end(), MessageRow{id, 0, 0},
                              [](const MessageRow& a, const MessageRow& b) { return a.id < b.id; });
}

std::vector<MessageRow>::iterator findMessage(MessageTable& table, uint32_t id) {
    const auto it = std::lower_bound(table.rows.begin(), table.rows.end(), id,
                                     [](const MessageRow& row, uint32_t wanted) { return row.id < wanted; });
    if (it == table.rows.end() || it->id != id) throw StoreError(StoreError::Kind::NotFound, "no such message");
    return it;
}

std::vector<uint32_t> folderIds(const FolderTable& table) {
    std::vector<uint32_t> ids{kRootFolderId};
    for (const FolderRow& row : table.rows) ids.push_back(row.id);
    return ids;
}

}  // namespace

void setCommitObserver(std::function<void(CommitStep)> observer) { commitObserver() = std::move(observer); }

Store::Store(std::string root, StoreOptions options) : root_(std::move(root)), options_(options) {
    if (root_.empty() || root_[0] != '/')
        throw StoreError(StoreError::Kind::InvalidArgument, "the store root is not an absolute path");
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    makeFolder(root_);
    // The second read under the lock lets a concurrent start that finished meanwhile win, so only
    // one process initializes.
    if (!readWholeFile(root_ + "/" + kFolderTable)) {
        StoreLock lock(root_, options_.lockWaitMs);
        if (!readWholeFile(root_ + "/" + kFolderTable)) initialize();
    }
    // Everything is read and checked before anything is swept, so a damaged
    // store stays as it is.
    FolderTable folders = readFolders();
    for (const uint32_t id : folderIds(folders)) {
        MessageTable table = readMessages(id);
        const std::vector<std::string> names = listFolder(folderPath(id));
        // A row whose file is missing is damage. A file without a row is not, since sweep removes
        // it later.
        for (const MessageRow& row : table.rows)
            if (std::find(names.begin(), names.end(), messageFileName(row.id)) == names.end()) throw damagedStore();
    }
    // Here the lock is only tried. When another process holds it, this start skips the sweep
    // rather than remove files of a change in progress.
    StoreLock lock(root_, 0, true);
    if (lock.held()) sweep(readFolders());
}

// A new store: the root folder first, then the folder table that makes it a
// store. Leftovers of an interrupted start are taken over only when they
// hold nothing; anything else is someone's data.
void Store::initialize() {
    for (const std::string& name : listFolder(root_)) {
        const std::optional<uint32_t> id = parseId(name);
        // Any numbered entry other than the root folder means folders already exist without a
        // table.
        if (id && *id != kRootFolderId) throw damagedStore();
    }
    const std::string rootFolder = folderPath(kRootFolderId);
    makeFolder(rootFolder);
    const std::optional<std::string> existing = readWholeFile(rootFolder + "/" + kMessageTable);
    if (existing && !parseMessageTable(*existing).rows.empty()) throw damagedStore();
    for (const std::string& name : listFolder(rootFolder))
        if (messageIdOfFile(name)) throw damagedStore();
    // An existing table, which must be empty by the check above, is kept as it is.
    if (!existing) replaceFile(rootFolder, kMessageTable, encodeMessageTable(MessageTable{}));
    // Syncing the root makes the root folder durable before folders.tbl is written, since that
    // file's presence is what marks the store.
    syncFolder(root_);
    writeFolders(FolderTable{});
}

// Under the lock: temporary files, message files without a row and folders
// without a row are what interrupted changes leave behind.
void Store::sweep(const FolderTable& folders) const {
    const std::vector<uint32_t> ids = folderIds(folders);
    for (const std::string& name : listFolder(root_)) {
        const std::optional<uint32_t> id = parseId(name);
        // Removes temporary entries and numbered entries with no row, such as a folder that
        // createFolder made but never listed.
        if (name.starts_with(kTempPrefix) || (id && std::find(ids.begin(), ids.end(), *id) == ids.end()))
            removeTree(root_ + "/" + name);
    }
    for (const uint32_t folder : ids) {
        const MessageTable table = readMessages(folder);
        const std::string path = folderPath(folder);
        for (const std::string& name : listFolder(path)) {
            const std::optional<uint32_t> id = messageIdOfFile(name);
            // A message file with no row is left by a commit that stopped between writing the file
            // and writing the table.
            const bool orphan = id && std::none_of(table.rows.begin(), table.rows.end(),
                                                   [&](const MessageRow& row) { return row.id == *id; });
            if (name.starts_with(kTempPrefix) || orphan) removeTree(path + "/" + name);
        }
    }
}

std::string Store::folderPath(uint32_t id) const { return root_ + "/" + std::to_string(id); }

FolderTable Store::readFolders() const {
    const std::optional<std::string> bytes = readWholeFile(root_ + "/" + kFolderTable);
    if (!bytes) throw damagedStore();
    return parseFolderTable(*bytes);
}

MessageTable Store::readMessages(uint32_t folder) const {
    ++storeCounters().messageTableReads;
    const std::optional<std::string> bytes = readWholeFile(folderPath(folder) + "/" + kMessageTable);
    if (bytes) return parseMessageTable(*bytes);
    // Gone with its folder, deleted since the caller looked, or damage.
    requireFolder(readFolders(), folder);
    throw damagedStore();
}

void Store::writeFolders(const FolderTable& table) const { replaceFile(root_, kFolderTable, encodeFolderTable(table)); }

void Store::writeMessages(uint32_t folder, const MessageTable& table) const {
    replaceFile(folderPath(folder), kMessageTable, encodeMessageTable(table));
}

std::vector<FolderRow> Store::subfolders(uint32_t parent) const {
    const FolderTable table = readFolders();
    requireFolder(table, parent);
    std::vector<FolderRow> children;
    for (const FolderRow& row : table.rows)
        if (row.parent == parent) children.push_back(row);
    return children;
}

FolderRow Store::folder(uint32_t id) const {
    if (id == kRootFolderId) return FolderRow{};
    const FolderTable table = readFolders();
    for (const FolderRow& row : table.rows)
        if (row.id == id) return row;
    throw StoreError(StoreError::Kind::NotFound, "no such folder");
}

uint32_t Store::createFolder(uint32_t parent, std::string_view name) {
    if (!isValidFolderName(name)) throw StoreError(StoreError::Kind::InvalidArgument, "invalid folder name");
    StoreLock lock(root_, options_.lockWaitMs);
    FolderTable table = readFolders();
    requireFolder(table, parent);
    for (const FolderRow& row : table.rows)
        if (row.parent == parent && !options_.allowCaseTwins && sameFolderName(row.name, name))
            throw StoreError(StoreError::Kind::NameTaken, "a folder of that name exists");
    // Folder ids only grow, so once nextId reaches kNoId no folder can be created.
    if (table.nextId == kNoId) throw StoreError(StoreError::Kind::Full, "no folder id left");
    const uint32_t id = table.nextId;
    const std::string path = folderPath(id);
    // A folder of this id can only be left from a creation that never
    // reached the table.
    if (!makeFolder(path)) {
        removeTree(path);
        makeFolder(path);
    }
    // The folder and its empty table are written and synced before the folder table names it, so a
    // listed folder always has a table.
    replaceFile(path, kMessageTable, encodeMessageTable(MessageTable{}));
    syncFolder(root_);
    table.rows.push_back(FolderRow{id, parent, std::string(name)});
    ++table.nextId;
    writeFolders(table);
    return id;
}

void Store::deleteFolder(uint32_t id) {
    if (id == kRootFolderId) throw StoreError(StoreError::Kind::InvalidArgument, "the root folder stays");
    StoreLock lock(root_, options_.lockWaitMs);
    FolderTable table = readFolders();
    requireFolder(table, id);
    // Parents come before their children in id order, so one pass finds the
    // whole subtree.
    std::vector<uint32_t> doomed{id};
    std::vector<FolderRow> kept;
    for (FolderRow& row : table.rows) {
        // For example, deleting 3, where 5 has parent 3 and 7 has parent 5, gathers 3, 5 and 7,
        // since each child is met after its parent.
        if (row.id == id || std::find(doomed.begin(), doomed.end(), row.parent) != doomed.end()) {
            if (row.id != id) doomed.push_back(row.id);
        } else {
            kept.push_back(std::move(row));
        }
    }
    table.rows = std::move(kept);
    // The table is written before the directories are removed, so an interruption leaves unlisted
    // folders for sweep rather than listed folders without files.
    writeFolders(table);
    for (const uint32_t gone : doomed) removeTree(folderPath(gone));
    syncFolder(root_);
}

std::vector<MessageRow> Store::messages(uint32_t folder) const {
    requireFolder(readFolders(), folder);
    return readMessages(folder).rows;
}

uint32_t Store::reserveMessageId(uint32_t folder) {
    StoreLock lock(root_, options_.lockWaitMs);
    requireFolder(readFolders(), folder);
    MessageTable table = readMessages(folder);
    if (table.nextId == kNoId) throw StoreError(StoreError::Kind::Full, "no message id left");
    // The bumped nextId is written at once, so this id is not handed out again even if no commit
    // follows. The reservation itself is kept only in this object's memory.
    const uint32_t id = table.nextId++;
    writeMessages(folder, table);
    std::lock_guard guard(mutex_);
    reserved_.emplace(folder, id);
    return id;
}

void Store::commitMessage(uint32_t folder, uint32_t id, std::string_view bytes, uint32_t flags) {
    // The size must fit the row's 32-bit size field.
    if (bytes.size() > UINT32_MAX) throw StoreError(StoreError::Kind::TooLarge, "message of 4 GiB or more");
    {
        std::lock_guard guard(mutex_);
        // Only ids reserved through this Store object can be committed.
        if (!reserved_.count({folder, id}))
            throw StoreError(StoreError::Kind::InvalidArgument, "message id not reserved");
    }
    StoreLock lock(root_, options_.lockWaitMs);
    requireFolder(readFolders(), folder);
    MessageTable table = readMessages(folder);
    const std::string path = folderPath(folder);
    // The message file goes in before the table row, and the observer hears of each step, so a
    // hook can act between them.
    replaceFile(path, messageFileName(id), bytes);
    observe(CommitStep::MessageFileInPlace);
    const auto at = std::lower_bound(table.rows.begin(), table.rows.end(), id,
                                     [](const MessageRow& row, uint32_t wanted) { return row.id < wanted; });
    table.rows.insert(at, MessageRow{id, flags, static_cast<uint32_t>(bytes.size())});
    replaceFile(path, kMessageTable, encodeMessageTable(table), [](ReplaceStep step) {
        observe(step == ReplaceStep::TempWritten ? CommitStep::TableTempWritten : CommitStep::TableRenamed);
    });
    std::lock_guard guard(mutex_);
    // The reservation is dropped only after success. If a step throws, the id stays reserved and
    // can be committed again.
    reserved_.erase({folder, id});
}

uint32_t Store::addMessage(uint32_t folder, std::string_view bytes, uint32_t flags) {
    if (bytes.size() > UINT32_MAX) throw StoreError(StoreError::Kind::TooLarge, "message of 4 GiB or more");
    const uint32_t id = reserveMessageId(folder);
    commitMessage(folder, id, bytes, flags);
    return id;
}

MessageFile Store::openMessage(uint32_t folder, uint32_t id) const {
    MessageTable table = readMessages(folder);
    // findMessage throws NotFound when the table lacks the id. A file that is gone since the table
    // was read also becomes NotFound.
    std::optional<MessageFile> file = openListedMessage(folder, *findMessage(table, id));
    if (!file) throw StoreError(StoreError::Kind::NotFound, "no such message");
    return std::move(*file);
}

std::optional<MessageFile> Store::openListedMessage(uint32_t folder, const MessageRow& row) const {
    std::optional<MessageFile> file = MessageFile::open(folderPath(folder) + "/" + messageFileName(row.id));
    if (!file) {
        // Deleted since the table was read, or damage.
        if (!listsMessage(readMessages(folder), row.id)) return std::nullopt;
        throw damagedStore();
    }
    // A size that differs from the row's is damage, since message files are never changed in
    // place.
    if (file->size() != row.size) throw damagedStore();
    return file;
}

std::string Store::readMessage(uint32_t folder, uint32_t id) const { return openMessage(folder, id).readAll(); }

void Store::setFlags(uint32_t folder, uint32_t id, uint32_t flags) {
    StoreLock lock(root_, options_.lockWaitMs);
    MessageTable table = readMessages(folder);
    // An unknown id throws NotFound before anything is written.
    findMessage(table, id)->flags = flags;
    writeMessages(folder, table);
}

void Store::deleteMessage(uint32_t folder, uint32_t id) {
    StoreLock lock(root_, options_.lockWaitMs);
    MessageTable table = readMessages(folder);
    table.rows.erase(findMessage(table, id));
    // The row goes before the file, so an interrupted delete leaves an orphan file for sweep. A
    // file that is already gone is accepted.
    writeMessages(folder, table);
    const std::string path = folderPath(folder);
    if (unlink((path + "/" + messageFileName(id)).c_str()) != 0 && errno != ENOENT)
        throwIo("cannot remove a message of " + path, errno);
    syncFolder(path);
}

}  // namespace platform::oestore
