#pragma once
// The Outlook side's store model: one SQLite file per personal-folders file
// ("PST"), shared by the MAPI and the object-model facades. A store holds
// folders, messages and attachments, each a node with a property bag; node
// ids start at 1 and are never reused. Every call commits before it returns,
// so the file on disk is whole between calls and may be copied then.
//
// Store files come back from storages and may be hostile: they are opened
// with SQLite's defences on, their schema must be exactly ours and pass a
// quick check; any damage gives MAPI_E_CORRUPT_STORE.
//
// One store object per file and process (open gives the same object again);
// calls are serialised by a mutex, and between processes by the file lock of
// StoreFileLock.h. Results are HRESULTs; nothing throws.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/mail/pst/EntryId.h"
#include "platform/mail/pst/PropValue.h"
#include "platform/text/CString.h"

namespace platform::pst {

class SqliteDatabase;

enum class StoreFormat : int32_t {
    Ansi = 14,     // the 32-bit format of Outlook before 2003
    Unicode = 23,  // the 64-bit format
};

// What a folder is to the store: one of the structural folders, one of the
// mailbox's default folders (numbered as the object model's folder kinds),
// or an ordinary folder.
enum class FolderRole : int32_t {
    None = 0,
    DeletedItems = 3,
    Outbox = 4,
    SentMail = 5,
    Inbox = 6,
    Calendar = 9,
    Contacts = 10,
    Journal = 11,
    Notes = 12,
    Tasks = 13,
    Drafts = 16,
    Root = 256,        // the hidden root
    IpmSubtree = 257,  // "Top of Personal Folders"
    SearchRoot = 258,  // "Search Root"
};

enum class NodeKind { Folder, Message, Attachment };

struct FolderInfo {
    NodeId node = 0;
    NodeId parent = 0;  // 0 for the root
    FolderRole role = FolderRole::None;
    std::u16string name;
    std::u16string containerClass;
};

struct MessageInfo {
    NodeId node = 0;
    NodeId folder = 0;
    std::u16string messageClass;
};

// What a committed call changed, for the facades' notifications and events.
struct StoreChange {
    enum class Kind {
        FolderCreated,
        FolderModified,
        FolderMoved,
        FolderDeleted,  // gone for good, with everything below it
        MessageCreated,
        MessageModified,
        MessageMoved,
        MessageDeleted,  // gone for good
    };
    Kind kind;
    NodeId node;
    NodeId folder;          // the (new) parent folder
    NodeId previousFolder;  // for moves, else the same as folder
};

class PstStore {
public:
    using Observer = std::function<void(const StoreChange&)>;

    // Makes a new empty store file at `path`: a hidden root holding "Top of
    // Personal Folders" (with "Deleted Items") and "Search Root". It is built
    // beside the path (mode 0600) and renamed over it, so an existing file
    // is replaced whole or not at all. E_INVALIDARG for another format.
    static HRESULT createStore(const CString& path, StoreFormat format, const std::u16string& displayName);
    // The empty store a backup copies into: format 14 named "Brimvel", or
    // format 23 named "Personal Folders".
    static HRESULT createTemplateStore(const CString& path, StoreFormat format);
    // Opens a store file, checking it first when this process has not got it
    // open already: MAPI_E_NOT_FOUND when there is no such file,
    // MAPI_E_NO_ACCESS when it cannot be opened for writing,
    // MAPI_E_CORRUPT_STORE when it is not a whole store of ours.
    static HRESULT open(const CString& path, std::shared_ptr<PstStore>& store);
    // How many store objects exist in this process (leak checks).
    static size_t openStoreCount();

    ~PstStore();
    PstStore(const PstStore&) = delete;
    PstStore& operator=(const PstStore&) = delete;

    const StoreUid& uid() const { return uid_; }
    StoreFormat format() const { return format_; }
    const std::u16string& displayName() const { return displayName_; }
    const CString& path() const { return path_; }
    EntryId entryId(NodeId node) const { return EntryId{uid_, node}; }

    // The folder holding a role (structural or default); MAPI_E_NOT_FOUND
    // when the store has none.
    HRESULT roleFolder(FolderRole role, NodeId& node);
    // Adds the mailbox's default folders (Inbox, Outbox, Sent Items, Drafts,
    // Calendar, Contacts, Journal, Notes, Tasks) below the IPM subtree where
    // missing.
    HRESULT createMailboxFolders();

    // MAPI_E_INVALID_ENTRYID for bytes that are no entry id of this store,
    // MAPI_E_NOT_FOUND for a node that does not exist (any more).
    HRESULT resolve(const Binary& entryId, NodeKind& kind, NodeId& node);
    HRESULT kindOf(NodeId node, NodeKind& kind);

    // Opens the subfolder of that exact name when there is one (`created`
    // false), else makes it.
    HRESULT createFolder(NodeId parent, const std::u16string& name, const std::u16string& containerClass,
                         NodeId& folder, bool* created = nullptr, FolderRole role = FolderRole::None);
    HRESULT folder(NodeId node, FolderInfo& info);
    // In creation order.
    HRESULT subfolders(NodeId parent, std::vector<FolderInfo>& folders);
    HRESULT messages(NodeId folder, std::vector<MessageInfo>& messages);
    HRESULT message(NodeId node, MessageInfo& info);

    // Saves a message: a new one in `folder` when `node` is 0 (its node id
    // comes back there), else the existing one. Sets `changes`, removes
    // `removals`, and stamps PR_LAST_MODIFICATION_TIME with the clock's time
    // (and PR_CREATION_TIME too for a new message, unless `changes` has it).
    // An empty message class keeps the message's own ("IPM.Note" when new).
    HRESULT saveMessage(NodeId& node, NodeId folder, const std::u16string& messageClass, const PropertyBag& changes,
                        const std::vector<ULONG>& removals = {});
    // Writes properties of any node as they are, stamping nothing. For a
    // folder, PR_DISPLAY_NAME renames and PR_CONTAINER_CLASS sets its class;
    // for a message, PR_MESSAGE_CLASS sets its class. Computed properties
    // (entry ids, counts) are not written.
    HRESULT writeProperties(NodeId node, const PropertyBag& changes, const std::vector<ULONG>& removals = {});
    // One property; a PT_STRING8 tag gives the text as UTF-8. Computed: every
    // node's PR_ENTRYID and PR_PARENT_ENTRYID; a folder's PR_DISPLAY_NAME,
    // PR_CONTAINER_CLASS, PR_CONTENT_COUNT, PR_SUBFOLDERS; a message's
    // PR_MESSAGE_CLASS, PR_HASATTACH; an attachment's PR_ATTACH_NUM.
    // MAPI_E_NOT_FOUND when the node lacks it.
    HRESULT property(NodeId node, ULONG tag, PropValue& value);
    // Every property, stored and computed.
    HRESULT properties(NodeId node, PropertyBag& bag);

    // Attachments are nodes of their own, kept in order of their position.
    HRESULT addAttachment(NodeId message, const PropertyBag& properties, NodeId& attachment);
    HRESULT attachments(NodeId message, std::vector<NodeId>& attachments);
    HRESULT removeAttachment(NodeId attachment);

    // A copy with every property, both times and the attachments, under a new
    // node id, into `folder` of `target` (which may be this store).
    HRESULT copyMessage(NodeId message, PstStore& target, NodeId folder, NodeId& copy);
    // Within a store the message keeps its node id (and entry id); into
    // another store it is copied and then deleted here, so it gets a new one.
    HRESULT moveMessage(NodeId message, PstStore& target, NodeId folder, NodeId& moved);
    // A message or folder outside Deleted Items moves there keeping its id; one
    // inside it is deleted for good, with everything below it. The store's
    // structural and default folders cannot be removed (MAPI_E_NO_ACCESS).
    HRESULT remove(NodeId node);
    // Deletes a message or folder for good at once.
    HRESULT destroy(NodeId node);

    // SQLite's quick check: S_OK, or MAPI_E_CORRUPT_STORE.
    HRESULT check();

    // Observers run after the call that made the change has committed, on the
    // thread of that call, in the order the changes were made.
    uint64_t addObserver(Observer observer);
    void removeObserver(uint64_t id);

private:
    PstStore(CString path, std::string native, int fd, std::unique_ptr<SqliteDatabase> db);
    static HRESULT openFile(const CString& path, std::shared_ptr<PstStore>& store);
    // Runs `body` under the mutex, the file lock and one transaction, turns
    // StoreError into a result, and tells the observers what it changed.
    HRESULT run(bool write, const std::function<void()>& body);
    void loadIdentity();

    const CString path_;
    // Seen under the shared lock, it was left by a writer that died.
    const std::string journal_;
    const int fd_;
    std::unique_ptr<SqliteDatabase> db_;
    StoreUid uid_{};
    StoreFormat format_ = StoreFormat::Unicode;
    std::u16string displayName_;

    std::mutex mutex_;
    std::vector<StoreChange> pending_;
    std::mutex observersMutex_;
    std::vector<std::pair<uint64_t, Observer>> observers_;
    uint64_t nextObserver_ = 1;
};

}  // namespace platform::pst
