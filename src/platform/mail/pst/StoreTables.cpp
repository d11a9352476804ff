/*
 * Maps store nodes onto SQLite tables: folders, messages and attachments each hold a row keyed by
 * a node id taken from the single store row's next_node counter, and props holds each node's other
 * properties keyed by (node, tag). StoreTables wraps the connection with lookups, inserts and
 * cascading drops. applyProperties and allProperties split properties between table columns, props
 * rows and values worked out on read, using isComputed to decide. createSchema writes the schema,
 * application id and version that verify later demands, so a file from elsewhere is used only when
 * these match.
 */
#include "platform/mail/pst/StoreTables.h"

#include "platform/mail/pst/StoredValue.h"
#include "platform/text/Utf.h"

namespace platform::pst {
namespace {

constexpr int64_t kApplicationId = 0x42525053;  // "BRPS"
constexpr int64_t kSchemaVersion = 1;
// Deeper folder chains only come from damaged files (or loops in them).
constexpr int kMaxDepth = 4096;

// The props value column has no declared type, so it takes the integers, reals and blobs bindValue
// binds. verify compares a file's schema text with this list replayed into an empty database, so
// any edit here changes which files verify accepts.
constexpr const char* kSchema[] = {
    "CREATE TABLE store(uid BLOB NOT NULL, display_name BLOB NOT NULL, format INTEGER NOT NULL, "
    "next_node INTEGER NOT NULL)",
    "CREATE TABLE folders(node INTEGER PRIMARY KEY, parent INTEGER NOT NULL, role INTEGER NOT NULL, "
    "name BLOB NOT NULL, container_class BLOB NOT NULL)",
    "CREATE INDEX folders_by_parent ON folders(parent)",
    "CREATE TABLE messages(node INTEGER PRIMARY KEY, folder INTEGER NOT NULL, message_class BLOB NOT NULL)",
    "CREATE INDEX messages_by_folder ON messages(folder)",
    "CREATE TABLE attachments(node INTEGER PRIMARY KEY, message INTEGER NOT NULL, position INTEGER NOT NULL)",
    "CREATE INDEX attachments_by_message ON attachments(message, position)",
    "CREATE TABLE props(node INTEGER NOT NULL, tag INTEGER NOT NULL, value, PRIMARY KEY(node, tag))",
};
// Built once, on first use, by running kSchema in a throwaway in-memory database, so the reference
// comes in the same form schemaText reports for a real file.
const std::string& referenceSchema() {
    static const std::string text = [] {
        SqliteDatabase memory(":memory:", true);
        for (const char* sql : kSchema) memory.exec(sql);
        return memory.schemaText();
    }();
    return text;
}

// Runs a query that must return a row and gives its first column as an integer; no row at all is
// treated as corruption.
int64_t pragmaValue(SqliteDatabase& db, const char* sql) {
    Statement& s = db.prepare(sql);
    if (!s.step()) corruptStore();
    return s.integer(0);
}

}  // namespace

// Probes the three node tables in turn and the first match wins. Ids come from one counter, so a
// node should appear in only one table.
std::optional<NodeKind> StoreTables::kindOf(NodeId node) {
    if (db.prepare("SELECT 1 FROM folders WHERE node = ?").bind(1, int64_t{node}).step()) return NodeKind::Folder;
    if (db.prepare("SELECT 1 FROM messages WHERE node = ?").bind(1, int64_t{node}).step()) return NodeKind::Message;
    if (db.prepare("SELECT 1 FROM attachments WHERE node = ?").bind(1, int64_t{node}).step())
        return NodeKind::Attachment;
    return std::nullopt;
}

// Unlike existingFolder and existingMessage, this accepts any kind and throws only for a missing
// node.
NodeKind StoreTables::existing(NodeId node) {
    const auto kind = kindOf(node);
    if (!kind) throw StoreError{MAPI_E_NOT_FOUND};
    return *kind;
}

std::optional<FolderInfo> StoreTables::folder(NodeId node) {
    Statement& s = db.prepare("SELECT parent, role, name, container_class FROM folders WHERE node = ?");
    // Text columns hold UTF-16LE blobs; textOf throws corruption on an odd byte count.
    if (!s.bind(1, int64_t{node}).step()) return std::nullopt;
    FolderInfo info;
    info.node = node;
    info.parent = static_cast<NodeId>(s.integer(0));
    info.role = static_cast<FolderRole>(s.integer(1));
    info.name = textOf(s.blob(2));
    info.containerClass = textOf(s.blob(3));
    return info;
}

FolderInfo StoreTables::existingFolder(NodeId node) {
    auto info = folder(node);
    // A node that exists but is not a folder is an invalid parameter rather than not-found, hence
    // the second lookup.
    if (!info) throw StoreError{kindOf(node) ? MAPI_E_INVALID_PARAMETER : MAPI_E_NOT_FOUND};
    return *info;
}

std::optional<MessageInfo> StoreTables::message(NodeId node) {
    Statement& s = db.prepare("SELECT folder, message_class FROM messages WHERE node = ?");
    if (!s.bind(1, int64_t{node}).step()) return std::nullopt;
    return MessageInfo{node, static_cast<NodeId>(s.integer(0)), textOf(s.blob(1))};
}

MessageInfo StoreTables::existingMessage(NodeId node) {
    auto info = message(node);
    if (!info) throw StoreError{kindOf(node) ? MAPI_E_INVALID_PARAMETER : MAPI_E_NOT_FOUND};
    return *info;
}

std::vector<FolderInfo> StoreTables::subfolders(NodeId parent) {
    std::vector<NodeId> nodes;
    // All ids are read to the end before folder() runs its own query for each one.
    Statement& s = db.prepare("SELECT node FROM folders WHERE parent = ? ORDER BY node");
    s.bind(1, int64_t{parent});
    while (s.step()) nodes.push_back(static_cast<NodeId>(s.integer(0)));
    std::vector<FolderInfo> out;
    // The dereference relies on each id having just come from the folders table.
    for (const NodeId n : nodes) out.push_back(*folder(n));
    return out;
}

std::vector<MessageInfo> StoreTables::messages(NodeId folderNode) {
    std::vector<MessageInfo> out;
    Statement& s = db.prepare("SELECT node, message_class FROM messages WHERE folder = ? ORDER BY node");
    s.bind(1, int64_t{folderNode});
    while (s.step()) out.push_back({static_cast<NodeId>(s.integer(0)), folderNode, textOf(s.blob(1))});
    return out;
}

std::vector<NodeId> StoreTables::attachments(NodeId messageNode) {
    std::vector<NodeId> out;
    // Position is assigned by insertAttachment; node breaks ties.
    Statement& s = db.prepare("SELECT node FROM attachments WHERE message = ? ORDER BY position, node");
    s.bind(1, int64_t{messageNode});
    while (s.step()) out.push_back(static_cast<NodeId>(s.integer(0)));
    return out;
}

std::optional<NodeId> StoreTables::roleFolder(FolderRole role) {
    // When several folders share a role, the lowest node is returned.
    Statement& s = db.prepare("SELECT node FROM folders WHERE role = ? ORDER BY node");
    if (!s.bind(1, int64_t{static_cast<int32_t>(role)}).step()) return std::nullopt;
    return static_cast<NodeId>(s.integer(0));
}

// Returns the first column of the first row for a query bound to one node. allProperties also uses
// it to read single columns, not only counts.
int64_t StoreTables::count(const char* sql, NodeId node) {
    Statement& s = db.prepare(sql);
    s.bind(1, int64_t{node}).step();
    return s.integer(0);
}

// Walks parent links upward until the root's parent 0. Example: Deleted Items is node 5 and folder
// 9 has parent 5; 9 differs, so the walk moves to 5, which matches. kMaxDepth ends a loop in
// damaged links, and existingFolder throws if a link leads to a missing node or a non-folder.
bool StoreTables::inDeletedItems(NodeId folderNode) {
    const auto deleted = roleFolder(FolderRole::DeletedItems);
    if (!deleted) return false;
    for (int depth = 0; folderNode != 0; ++depth) {
        if (depth > kMaxDepth) corruptStore();
        if (folderNode == *deleted) return true;
        folderNode = existingFolder(folderNode).parent;
    }
    return false;
}

// Reads and advances the next_node counter. Ids run from 1 to kLastNodeId so they fit a 32-bit
// NodeId, and 0 stays free as the root's parent. Example: a counter of 7 returns 7 and stores 8.
// Past the last id, allocation fails with MAPI_E_CALL_FAILED instead of wrapping.
NodeId StoreTables::allocate() {
    Statement& s = db.prepare("SELECT next_node FROM store");
    if (!s.step()) corruptStore();
    const int64_t next = s.integer(0);
    if (next < 1) corruptStore();
    if (next > kLastNodeId) throw StoreError{MAPI_E_CALL_FAILED};
    db.prepare("UPDATE store SET next_node = ?").bind(1, next + 1).run();
    return static_cast<NodeId>(next);
}

PropertyBag StoreTables::stored(NodeId node) {
    PropertyBag bag;
    Statement& s = db.prepare("SELECT tag, value FROM props WHERE node = ?");
    s.bind(1, int64_t{node});
    while (s.step()) {
        const ULONG tag = static_cast<ULONG>(s.integer(0));
        // Tags are written in storedTag form, so a row holding any other form is damage.
        if (storedTag(tag) != tag) corruptStore();
        bag.emplace(tag, decodeValue(tag, s, 1));
    }
    return bag;
}

// The tag is bound unchanged, so it matches only rows whose tag is already in storedTag form.
std::optional<PropValue> StoreTables::storedValue(NodeId node, ULONG tag) {
    Statement& s = db.prepare("SELECT value FROM props WHERE node = ? AND tag = ?");
    if (!s.bind(1, int64_t{node}).bind(2, int64_t{tag}).step()) return std::nullopt;
    return decodeValue(tag, s, 0);
}

void StoreTables::put(NodeId node, ULONG tag, const PropValue& value) {
    std::string storage;
    // INSERT OR REPLACE overwrites the row under the (node, tag) key. storage must outlive run()
    // because bindValue binds blob bytes held in it.
    Statement& s = db.prepare("INSERT OR REPLACE INTO props(node, tag, value) VALUES(?, ?, ?)");
    s.bind(1, int64_t{node}).bind(2, int64_t{storedTag(tag)});
    bindValue(s, 3, value, storage);
    s.run();
}

// Removing a property that is not there is not an error.
void StoreTables::erase(NodeId node, ULONG tag) {
    db.prepare("DELETE FROM props WHERE node = ? AND tag = ?")
        .bind(1, int64_t{node})
        .bind(2, int64_t{storedTag(tag)})
        .run();
}

// sql must take the text blob as parameter 1 and the node as parameter 2, like the UPDATE
// statements in applyProperties.
void StoreTables::setText(const char* sql, NodeId node, const std::u16string& text) {
    const std::string bytes = bytesOf(text);
    db.prepare(sql).bindBlob(1, bytes.data(), bytes.size()).bind(2, int64_t{node}).run();
}

NodeId StoreTables::insertFolder(NodeId parent, FolderRole role, const std::u16string& name,
                                 const std::u16string& cls) {
    // The id is drawn before the insert. Name and class are stored as UTF-16LE blobs, and
    // allProperties leaves out a class that is empty.
    const NodeId node = allocate();
    const std::string nameBytes = bytesOf(name);
    const std::string classBytes = bytesOf(cls);
    db.prepare("INSERT INTO folders(node, parent, role, name, container_class) VALUES(?, ?, ?, ?, ?)")
        .bind(1, int64_t{node})
        .bind(2, int64_t{parent})
        .bind(3, int64_t{static_cast<int32_t>(role)})
        .bindBlob(4, nameBytes.data(), nameBytes.size())
        .bindBlob(5, classBytes.data(), classBytes.size())
        .run();
    return node;
}

NodeId StoreTables::insertMessage(NodeId folderNode, const std::u16string& cls) {
    const NodeId node = allocate();
    const std::string classBytes = bytesOf(cls);
    db.prepare("INSERT INTO messages(node, folder, message_class) VALUES(?, ?, ?)")
        .bind(1, int64_t{node})
        .bind(2, int64_t{folderNode})
        .bindBlob(3, classBytes.data(), classBytes.size())
        .run();
    return node;
}

NodeId StoreTables::insertAttachment(NodeId messageNode) {
    const NodeId node = allocate();
    // Example: positions 0, 1 and 3 give 4, and a message with no attachments gives 0.
    const int64_t position =
        count("SELECT COALESCE(MAX(position) + 1, 0) FROM attachments WHERE message = ?", messageNode);
    db.prepare("INSERT INTO attachments(node, message, position) VALUES(?, ?, ?)")
        .bind(1, int64_t{node})
        .bind(2, int64_t{messageNode})
        .bind(3, position)
        .run();
    return node;
}

// Props rows go first, then the node's own row. table is spliced into the SQL text, so it must be
// one of the three fixed node table names.
void StoreTables::dropNode(const char* table, NodeId node) {
    db.prepare("DELETE FROM props WHERE node = ?").bind(1, int64_t{node}).run();
    const std::string sql = std::string("DELETE FROM ") + table + " WHERE node = ?";
    db.prepare(sql.c_str()).bind(1, int64_t{node}).run();
}

void StoreTables::dropMessage(NodeId node) {
    // Attachments go before the message, so no attachment row is left pointing at it.
    for (const NodeId a : attachments(node)) dropNode("attachments", a);
    dropNode("messages", node);
}

// Works depth-first: subfolders, then messages, then the folder itself. depth counts recursion,
// and kMaxDepth turns a parent loop into corruption.
void StoreTables::dropFolder(NodeId node, int depth) {
    if (depth > kMaxDepth) corruptStore();
    for (const FolderInfo& sub : subfolders(node)) dropFolder(sub.node, depth + 1);
    for (const MessageInfo& m : messages(node)) dropMessage(m.node);
    dropNode("folders", node);
}

// Entry ids count as computed for every kind. The rest mirror the columns and counts that
// allProperties builds, so they are never kept in props.
bool isComputed(NodeKind kind, ULONG tag) {
    const ULONG stored = storedTag(tag);
    if (stored == PR_ENTRYID || stored == PR_PARENT_ENTRYID) return true;
    switch (kind) {
        case NodeKind::Folder:
            return stored == PR_DISPLAY_NAME_W || stored == PR_CONTAINER_CLASS_W || stored == PR_CONTENT_COUNT ||
                   stored == PR_SUBFOLDERS;
        case NodeKind::Message:
            return stored == PR_MESSAGE_CLASS_W || stored == PR_HASATTACH;
        case NodeKind::Attachment:
            return stored == PR_ATTACH_NUM;
    }
    return false;
}

void setPragmas(SqliteDatabase& db) {
    db.harden();
    // Uses a rollback journal deleted after each commit, and FULL syncs each commit to disk.
    db.exec("PRAGMA journal_mode = DELETE");
    db.exec("PRAGMA synchronous = FULL");
}

void quickCheck(SqliteDatabase& db) {
    Statement& s = db.prepare("PRAGMA quick_check");
    // quick_check returns the single row "ok" when it finds nothing; any other text or a second
    // row means damage.
    if (!s.step() || s.text(0) != "ok" || s.step()) corruptStore();
}

void verify(SqliteDatabase& db) {
    if (pragmaValue(db, "PRAGMA application_id") != kApplicationId ||
        pragmaValue(db, "PRAGMA user_version") != kSchemaVersion)
        corruptStore();
    if (db.schemaText() != referenceSchema()) corruptStore();
    quickCheck(db);
    // The store table must hold exactly one row, because allocate reads and updates it as a single
    // counter.
    if (pragmaValue(db, "SELECT COUNT(*) FROM store") != 1) corruptStore();
    const int64_t next = pragmaValue(db, "SELECT next_node FROM store");
    const int64_t highest = pragmaValue(db,
                                        "SELECT MAX(COALESCE((SELECT MAX(node) FROM folders), 0), "
                                        "COALESCE((SELECT MAX(node) FROM messages), 0), "
                                        "COALESCE((SELECT MAX(node) FROM attachments), 0), "
                                        "COALESCE((SELECT MAX(node) FROM props), 0))");
    // next_node must exceed every id in use, including ids found only in props, so allocate never
    // reissues one. Example: a highest id of 12 passes with 13 and fails with 12. The counter may
    // be at most kLastNodeId + 1, its value once the last id is given out, and exactly one folder,
    // the root, has parent 0.
    if (next <= highest || next > kLastNodeId + 1 ||
        pragmaValue(db, "SELECT COUNT(*) FROM folders WHERE parent = 0") != 1)
        corruptStore();
}

void applyProperties(StoreTables& d, NodeId node, NodeKind kind, const PropertyBag& changes,
                     const std::vector<ULONG>& removals) {
    // Every value is type-checked before anything is written, so a bad value throws with the node
    // unchanged.
    for (const auto& [tag, value] : changes)
        if (!fitsTag(tag, value)) throw StoreError{MAPI_E_INVALID_TYPE};
    // Removals run before changes, so a tag listed in both ends up set; computed tags are skipped.
    for (const ULONG tag : removals)
        if (!isComputed(kind, tag)) d.erase(node, tag);
    for (const auto& change : changes) {
        const auto& [tag, value] = change;
        const ULONG stored = storedTag(tag);
        // Through the pair, not the binding: clang before 16 cannot capture structured bindings.
        const auto text = [&value = change.second] {
            // std::get throws bad_variant_access if the value holds neither text form.
            return std::holds_alternative<std::string>(value) ? utf8ToUtf16(std::get<std::string>(value))
                                                              : std::get<std::u16string>(value);
        };
        // Matching on storedTag(tag) sends every tag that normalises to these into the column
        // instead of props.
        if (kind == NodeKind::Folder && stored == PR_DISPLAY_NAME_W)
            d.setText("UPDATE folders SET name = ? WHERE node = ?", node, text());
        else if (kind == NodeKind::Folder && stored == PR_CONTAINER_CLASS_W)
            d.setText("UPDATE folders SET container_class = ? WHERE node = ?", node, text());
        else if (kind == NodeKind::Message && stored == PR_MESSAGE_CLASS_W)
            d.setText("UPDATE messages SET message_class = ? WHERE node = ?", node, text());
        else if (!isComputed(kind, tag))
            d.put(node, tag, value);
    }
}

PropertyBag allProperties(StoreTables& d, const StoreUid& uid, NodeId node) {
    // Stored props come first and computed values overwrite them, so a stray stored copy of a
    // computed tag never shows.
    PropertyBag bag = d.stored(node);
    const auto entryId = [&uid](NodeId n) { return EntryId{uid, n}.bytes(); };
    bag[PR_ENTRYID] = entryId(node);
    // existing() throws MAPI_E_NOT_FOUND for a missing node before any computed value is added.
    switch (d.existing(node)) {
        case NodeKind::Folder: {
            const FolderInfo f = *d.folder(node);
            // The root folder has parent 0 and so gets no PR_PARENT_ENTRYID.
            if (f.parent) bag[PR_PARENT_ENTRYID] = entryId(f.parent);
            bag[PR_DISPLAY_NAME_W] = f.name;
            if (!f.containerClass.empty()) bag[PR_CONTAINER_CLASS_W] = f.containerClass;
            bag[PR_CONTENT_COUNT] =
                static_cast<int32_t>(d.count("SELECT COUNT(*) FROM messages WHERE folder = ?", node));
            bag[PR_SUBFOLDERS] = d.count("SELECT COUNT(*) FROM folders WHERE parent = ?", node) > 0;
            break;
        }
        case NodeKind::Message: {
            const MessageInfo m = *d.message(node);
            bag[PR_PARENT_ENTRYID] = entryId(m.folder);
            bag[PR_MESSAGE_CLASS_W] = m.messageClass;
            bag[PR_HASATTACH] = d.count("SELECT COUNT(*) FROM attachments WHERE message = ?", node) > 0;
            break;
        }
        case NodeKind::Attachment: {
            // count() is used here to read the message column of the attachment's row, not a
            // count.
            const NodeId owner = static_cast<NodeId>(d.count("SELECT message FROM attachments WHERE node = ?", node));
            bag[PR_PARENT_ENTRYID] = entryId(owner);
            bag[PR_ATTACH_NUM] = static_cast<int32_t>(d.count("SELECT position FROM attachments WHERE node = ?", node));
            break;
        }
    }
    return bag;
}

// The CREATE statements have no IF NOT EXISTS, so this is meant for an empty database. The single
// store row that verify requires is not inserted here.
void createSchema(SqliteDatabase& db) {
    db.exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
    db.exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    for (const char* sql : kSchema) db.exec(sql);
}

}  // namespace platform::pst
