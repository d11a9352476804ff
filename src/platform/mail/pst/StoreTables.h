#pragma once
// The tables of a store file and the queries PstStore's calls are made of.
// Everything here runs inside one of the store's transactions and throws
// StoreError; damage found on the way is MAPI_E_CORRUPT_STORE.
#include <optional>
#include <string>
#include <vector>

#include "platform/mail/pst/PstStore.h"
#include "platform/mail/pst/SqliteDatabase.h"

namespace platform::pst {

inline constexpr int64_t kLastNodeId = 0xFFFFFFFF;

// A message as a copy needs it.
struct MessageRecord {
    std::u16string messageClass;
    PropertyBag properties;
    std::vector<PropertyBag> attachments;
};

struct StoreTables {
    SqliteDatabase& db;

    std::optional<NodeKind> kindOf(NodeId node);
    // The existing* calls throw MAPI_E_NOT_FOUND for a node that does not
    // exist and MAPI_E_INVALID_PARAMETER for a node of another kind.
    NodeKind existing(NodeId node);
    std::optional<FolderInfo> folder(NodeId node);
    FolderInfo existingFolder(NodeId node);
    std::optional<MessageInfo> message(NodeId node);
    MessageInfo existingMessage(NodeId node);
    std::vector<FolderInfo> subfolders(NodeId parent);
    std::vector<MessageInfo> messages(NodeId folderNode);
    std::vector<NodeId> attachments(NodeId messageNode);
    std::optional<NodeId> roleFolder(FolderRole role);
    int64_t count(const char* sql, NodeId node);
    // Whether the folder is Deleted Items or lies below it.
    bool inDeletedItems(NodeId folderNode);
    NodeId allocate();
    PropertyBag stored(NodeId node);
    std::optional<PropValue> storedValue(NodeId node, ULONG tag);
    void put(NodeId node, ULONG tag, const PropValue& value);
    void erase(NodeId node, ULONG tag);
    void setText(const char* sql, NodeId node, const std::u16string& text);
    NodeId insertFolder(NodeId parent, FolderRole role, const std::u16string& name, const std::u16string& cls);
    NodeId insertMessage(NodeId folderNode, const std::u16string& cls);
    NodeId insertAttachment(NodeId messageNode);
    void dropNode(const char* table, NodeId node);
    void dropMessage(NodeId node);
    // Drops the folder and everything below it.
    void dropFolder(NodeId node, int depth = 0);
};

// Connection settings for every store file.
void setPragmas(SqliteDatabase& db);
// Makes the tables of a new store and marks the file as ours.
void createSchema(SqliteDatabase& db);
void quickCheck(SqliteDatabase& db);
// Everything that must hold before a file from elsewhere is used.
void verify(SqliteDatabase& db);

// Properties of a node that live in its table row or are worked out.
bool isComputed(NodeKind kind, ULONG tag);
// Writes `changes` and removes `removals` on a node whose kind is known,
// routing the properties that live in columns to them.
void applyProperties(StoreTables& d, NodeId node, NodeKind kind, const PropertyBag& changes,
                     const std::vector<ULONG>& removals);
// The stored and computed properties of a node.
PropertyBag allProperties(StoreTables& d, const StoreUid& uid, NodeId node);

}  // namespace platform::pst
