/*
 * Opens, creates, reads and writes store files kept as SQLite databases, one PstStore object per
 * file and process. open finds a file by device, inode and process id in a registry of weak
 * pointers, so callers opening the same file share one object while any of them holds it. Every
 * operation goes through run, which takes the object's mutex, a lock on the file and a
 * transaction, runs its body, and collects StoreChange records in pending_; only after a commit,
 * and with the locks released, are those records handed to a snapshot of the observers. Inside a
 * call errors travel as StoreError or bad_alloc and come out as HRESULTs.
 */
#include "platform/mail/pst/PstStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <optional>

#include "platform/errors/Faults.h"
#include "platform/files/FileApi.h"
#include "platform/mail/pst/MailCounters.h"
#include "platform/mail/pst/SqliteDatabase.h"
#include "platform/mail/pst/StoreFileLock.h"
#include "platform/mail/pst/StoreTables.h"
#include "platform/mail/pst/StoredValue.h"
#include "platform/process/RandomBytes.h"
#include "platform/text/Utf.h"
#include "platform/time/Clock.h"
#include "platform/time/FileTime.h"

namespace platform::pst {
namespace {

// The process id is part of the key, so a child process never reuses an object recorded before a
// fork.
struct FileKey {
    dev_t device;
    ino_t inode;
    pid_t process;
    auto operator<=>(const FileKey&) const = default;
};

// Held for the whole of each open, so two threads opening one file end up with the same object.
std::mutex registryMutex;
std::map<FileKey, std::weak_ptr<PstStore>>& openStores() {
    static std::map<FileKey, std::weak_ptr<PstStore>> stores;
    return stores;
}
// Counts constructed and not yet destroyed stores, registered or not.
std::atomic<size_t> liveStores{0};

HRESULT resultOfErrno(int err) {
    // ENOENT and ENOTDIR become NOT_FOUND; anything unlisted, such as EACCES or the ELOOP that
    // O_NOFOLLOW gives for a symbolic link, becomes NO_ACCESS.
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return MAPI_E_NOT_FOUND;
        case ENOMEM:
            return MAPI_E_NOT_ENOUGH_MEMORY;
        case EIO:
        case ENOSPC:
            return MAPI_E_DISK_ERROR;
        default:
            return MAPI_E_NO_ACCESS;
    }
}

}  // namespace

PstStore::PstStore(CString path, std::string native, int fd, std::unique_ptr<SqliteDatabase> db)
    : path_(std::move(path)), journal_(native + "-journal"), fd_(fd), db_(std::move(db)) {
    ++liveStores;
}

PstStore::~PstStore() {
    // The database is closed before the descriptor that the file locks are taken on.
    db_.reset();
    ::close(fd_);
    --liveStores;
}

size_t PstStore::openStoreCount() {
    return liveStores;
}

HRESULT PstStore::open(const CString& path, std::shared_ptr<PstStore>& store) {
    // Cleared first, so every failure leaves the output empty.
    store.reset();
    std::lock_guard guard(registryMutex);
    try {
        return openFile(path, store);
    } catch (const StoreError& e) {
        return e.result;
    } catch (const std::bad_alloc&) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
}

HRESULT PstStore::openFile(const CString& path, std::shared_ptr<PstStore>& store) {
    std::string native;
    if (!nativePath(path.GetString(), native)) return MAPI_E_NOT_FOUND;
    // O_NOFOLLOW refuses a symbolic link as the last component; O_NONBLOCK keeps the open from
    // waiting on a special file, which the S_ISREG test then turns away.
    const int fd = ::open(native.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return resultOfErrno(errno);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return MAPI_E_NO_ACCESS;
    }
    const FileKey key{st.st_dev, st.st_ino, getpid()};
    // Swept at each open so the map does not keep entries of stores already closed.
    std::erase_if(openStores(), [](const auto& entry) { return entry.second.expired(); });
    // operator[] inserts an empty entry for a new key; it is overwritten after a successful open
    // or swept at a later one.
    if (auto existing = openStores()[key].lock()) {
        ::close(fd);
        store = std::move(existing);
        return S_OK;
    }
    std::unique_ptr<SqliteDatabase> db;
    try {
        // Exclusive, so that a journal left by a crash is rolled back here.
        StoreFileLock lock(fd, true);
        db = std::make_unique<SqliteDatabase>(native, false);
        setPragmas(*db);
        db->exec("BEGIN");
        verify(*db);
        db->finishStatements();
        db->exec("COMMIT");
    } catch (...) {
        // On failure the database goes before the descriptor, and the error is rethrown for open
        // to turn into an HRESULT.
        db.reset();
        ::close(fd);
        throw;
    }
    std::shared_ptr<PstStore> opened(new PstStore(path, native, fd, std::move(db)));
    // Read in a read call; if it fails, opened is dropped, which closes database and descriptor,
    // and nothing is registered.
    const HRESULT hr = opened->run(false, [&opened] { opened->loadIdentity(); });
    if (FAILED(hr)) return hr;
    openStores()[key] = opened;
    store = std::move(opened);
    return S_OK;
}

void PstStore::loadIdentity() {
    Statement& s = db_->prepare("SELECT uid, display_name, format FROM store");
    // The store table needs a row, a uid of exactly the uid's size and a format of Ansi or
    // Unicode; anything else goes to corruptStore.
    if (!s.step()) corruptStore();
    const std::string_view uid = s.blob(0);
    if (uid.size() != uid_.size()) corruptStore();
    std::copy(uid.begin(), uid.end(), uid_.begin());
    displayName_ = textOf(s.blob(1));
    const int64_t format = s.integer(2);
    if (format != static_cast<int64_t>(StoreFormat::Ansi) && format != static_cast<int64_t>(StoreFormat::Unicode))
        corruptStore();
    format_ = static_cast<StoreFormat>(format);
}

HRESULT PstStore::createStore(const CString& path, StoreFormat format, const std::u16string& displayName) {
    if (format != StoreFormat::Ansi && format != StoreFormat::Unicode) return E_INVALIDARG;
    std::string native;
    if (!nativePath(path.GetString(), native)) return MAPI_E_NOT_FOUND;
    // For "/data/mail.pst" the folder is "/data" and the temporary "/data/.mail.pst.XXXXXX"; for
    // "/mail.pst" the slash is at 0 and the folder "/". Beside the target, the rename stays on one
    // filesystem.
    const size_t slash = native.rfind('/');
    const std::string folder = native.substr(0, slash == 0 ? 1 : slash);
    std::string temporary = native.substr(0, slash + 1) + "." + native.substr(slash + 1) + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return resultOfErrno(errno);
    HRESULT hr = S_OK;
    try {
        StoreUid uid;
        // The random uid is what resolve later matches entry ids against.
        if (!randomBytes(uid.data(), uid.size())) throw StoreError{MAPI_E_CALL_FAILED};
        SqliteDatabase db(temporary, false);
        setPragmas(db);
        db.exec("BEGIN IMMEDIATE");
        createSchema(db);
        const std::string name = bytesOf(displayName);
        db.prepare("INSERT INTO store(uid, display_name, format, next_node) VALUES(?, ?, ?, 1)")
            .bindBlob(1, uid.data(), uid.size())
            .bindBlob(2, name.data(), name.size())
            .bind(3, int64_t{static_cast<int32_t>(format)})
            .run();
        // Four folders: the root, the IPM subtree under it holding Deleted Items, and the search
        // root beside the subtree.
        StoreTables d{db};
        const NodeId root = d.insertFolder(0, FolderRole::Root, u"", u"");
        const NodeId top = d.insertFolder(root, FolderRole::IpmSubtree, u"Top of Personal Folders", u"");
        d.insertFolder(top, FolderRole::DeletedItems, u"Deleted Items", u"IPF.Note");
        d.insertFolder(root, FolderRole::SearchRoot, u"Search Root", u"");
        // A failure from faults::check here aborts before commit, so nothing ever appears under
        // the target name.
        if (const HRESULT fault = faults::check("PstStore.create"); FAILED(fault)) throw StoreError{fault};
        db.finishStatements();
        db.exec("COMMIT");
    } catch (const StoreError& e) {
        hr = e.result;
    } catch (const std::bad_alloc&) {
        hr = MAPI_E_NOT_ENOUGH_MEMORY;
    }
    // Flushed before the rename, so the target name never points at a partly written file; on any
    // failure the temporary is unlinked.
    if (SUCCEEDED(hr) && (fsync(fd) != 0 || ::rename(temporary.c_str(), native.c_str()) != 0))
        hr = resultOfErrno(errno);
    ::close(fd);
    if (FAILED(hr)) {
        ::unlink(temporary.c_str());
        return hr;
    }
    // The directory is flushed so the new name persists; if it cannot be opened this is skipped
    // and the result is still S_OK.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return S_OK;
}

HRESULT PstStore::createTemplateStore(const CString& path, StoreFormat format) {
    // Ansi and Unicode templates differ only in their display name.
    return createStore(path, format, format == StoreFormat::Ansi ? u"Brimvel" : u"Personal Folders");
}

// ---- calls ----------------------------------------------------------------

HRESULT PstStore::run(bool write, const std::function<void()>& body) {
    std::vector<StoreChange> changes;
    HRESULT hr = S_OK;
    {
        std::lock_guard guard(mutex_);
        // The lock is shared for reads and exclusive for writes, and it is released when this
        // block ends, before observers run.
        std::optional<StoreFileLock> lock;
        try {
            lock.emplace(fd_, write);
            // A journal seen under the shared lock was left by a writer that
            // died: rolling it back needs the exclusive lock.
            if (!write && ::access(journal_.c_str(), F_OK) == 0) lock->makeExclusive();
            // BEGIN IMMEDIATE makes a write take SQLite's write lock at the start rather than at
            // its first write.
            db_->exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
            body();
            if (write) {
                // A failure from faults::check aborts a write after its body but before commit.
                if (const HRESULT fault = faults::check("PstStore.commit"); FAILED(fault)) throw StoreError{fault};
            }
            // Statements are finished before COMMIT, as before ROLLBACK below, so none of the
            // body's statements stays open past the transaction.
            db_->finishStatements();
            db_->exec("COMMIT");
            // Changes are taken only after a successful commit; on failure pending_ is cleared, so
            // observers never hear of rolled-back work.
            changes.swap(pending_);
        } catch (const StoreError& e) {
            hr = e.result;
        } catch (const std::bad_alloc&) {
            hr = MAPI_E_NOT_ENOUGH_MEMORY;
        }
        if (FAILED(hr)) {
            pending_.clear();
            db_->finishStatements();
            if (db_->inTransaction()) {
                try {
                    db_->exec("ROLLBACK");
                } catch (const StoreError&) {
                    // The next call's BEGIN finds the hot journal and rolls back.
                }
            }
        }
    }
    if (!changes.empty()) {
        // Copied under their own mutex and called with no lock held, so an observer may add or
        // remove observers or call back into the store; one removed meanwhile still gets this
        // round.
        std::vector<Observer> observers;
        {
            std::lock_guard guard(observersMutex_);
            for (const auto& [id, observer] : observers_) observers.push_back(observer);
        }
        for (const StoreChange& change : changes)
            for (const Observer& observer : observers) observer(change);
    }
    return hr;
}

uint64_t PstStore::addObserver(Observer observer) {
    std::lock_guard guard(observersMutex_);
    // Ids grow with each addition and are not reused; removing an unknown id does nothing.
    observers_.emplace_back(nextObserver_, std::move(observer));
    return nextObserver_++;
}

void PstStore::removeObserver(uint64_t id) {
    std::lock_guard guard(observersMutex_);
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

HRESULT PstStore::check() {
    return run(false, [this] { quickCheck(*db_); });
}

HRESULT PstStore::roleFolder(FolderRole role, NodeId& node) {
    node = 0;
    return run(false, [&] {
        const auto found = StoreTables{*db_}.roleFolder(role);
        // A store without a folder of that role gives MAPI_E_NOT_FOUND, with node left 0.
        if (!found) throw StoreError{MAPI_E_NOT_FOUND};
        node = *found;
    });
}

HRESULT PstStore::createMailboxFolders() {
    struct Default {
        FolderRole role;
        const char16_t* name;
        const char16_t* cls;
    };
    static constexpr Default kDefaults[] = {
        {FolderRole::Inbox, u"Inbox", u"IPF.Note"},
        {FolderRole::Outbox, u"Outbox", u"IPF.Note"},
        {FolderRole::SentMail, u"Sent Items", u"IPF.Note"},
        {FolderRole::Drafts, u"Drafts", u"IPF.Note"},
        {FolderRole::Calendar, u"Calendar", u"IPF.Appointment"},
        {FolderRole::Contacts, u"Contacts", u"IPF.Contact"},
        {FolderRole::Journal, u"Journal", u"IPF.Journal"},
        {FolderRole::Notes, u"Notes", u"IPF.StickyNote"},
        {FolderRole::Tasks, u"Tasks", u"IPF.Task"},
    };
    return run(true, [&] {
        StoreTables d{*db_};
        const auto top = d.roleFolder(FolderRole::IpmSubtree);
        // A store without an IPM subtree is treated as corrupt.
        if (!top) corruptStore();
        for (const Default& f : kDefaults) {
            // Roles already present are skipped, so a second call creates nothing; each new folder
            // queues FolderCreated under the subtree.
            if (d.roleFolder(f.role)) continue;
            const NodeId node = d.insertFolder(*top, f.role, f.name, f.cls);
            pending_.push_back({StoreChange::Kind::FolderCreated, node, *top, *top});
        }
    });
}

HRESULT PstStore::resolve(const Binary& entryId, NodeKind& kind, NodeId& node) {
    node = 0;
    const auto id = EntryId::fromBytes(entryId);
    // Checked before any transaction: the id must parse, carry this store's uid and name a node
    // other than 0, else MAPI_E_INVALID_ENTRYID.
    if (!id || id->store != uid_ || id->node == 0) return MAPI_E_INVALID_ENTRYID;
    return run(false, [&] {
        kind = StoreTables{*db_}.existing(id->node);
        node = id->node;
    });
}

HRESULT PstStore::kindOf(NodeId node, NodeKind& kind) {
    return run(false, [&] { kind = StoreTables{*db_}.existing(node); });
}

HRESULT PstStore::createFolder(NodeId parent, const std::u16string& name, const std::u16string& containerClass,
                               NodeId& folder, bool* created, FolderRole role) {
    folder = 0;
    bool made = false;
    const HRESULT hr = run(true, [&] {
        StoreTables d{*db_};
        d.existingFolder(parent);
        const std::string nameBytes = bytesOf(name);
        // A folder with the same name under the parent is returned instead of a new one, the
        // oldest if several. Names compare as stored bytes, so the match is exact, and created
        // stays false.
        Statement& s = db_->prepare("SELECT node FROM folders WHERE parent = ? AND name = ? ORDER BY node");
        if (s.bind(1, int64_t{parent}).bindBlob(2, nameBytes.data(), nameBytes.size()).step()) {
            folder = static_cast<NodeId>(s.integer(0));
            return;
        }
        // A role already held by another folder is a collision, checked only when a new folder
        // would be made.
        if (role != FolderRole::None && d.roleFolder(role)) throw StoreError{MAPI_E_COLLISION};
        folder = d.insertFolder(parent, role, name, containerClass);
        made = true;
        pending_.push_back({StoreChange::Kind::FolderCreated, folder, parent, parent});
    });
    // Written even on failure, as false.
    if (created) *created = made;
    return hr;
}

HRESULT PstStore::folder(NodeId node, FolderInfo& info) {
    return run(false, [&] { info = StoreTables{*db_}.existingFolder(node); });
}

HRESULT PstStore::subfolders(NodeId parent, std::vector<FolderInfo>& folders) {
    folders.clear();
    return run(false, [&] {
        StoreTables d{*db_};
        d.existingFolder(parent);
        folders = d.subfolders(parent);
    });
}

HRESULT PstStore::messages(NodeId folderNode, std::vector<MessageInfo>& list) {
    list.clear();
    return run(false, [&] {
        StoreTables d{*db_};
        d.existingFolder(folderNode);
        list = d.messages(folderNode);
    });
}

HRESULT PstStore::message(NodeId node, MessageInfo& info) {
    return run(false, [&] { info = StoreTables{*db_}.existingMessage(node); });
}

HRESULT PstStore::saveMessage(NodeId& node, NodeId folderNode, const std::u16string& messageClass,
                              const PropertyBag& changes, const std::vector<ULONG>& removals) {
    NodeId saved = node;
    const HRESULT hr = run(true, [&] {
        StoreTables d{*db_};
        const FILETIME now = clock().now();
        StoreChange::Kind kind = StoreChange::Kind::MessageModified;
        // Node 0 means a new message in folderNode, of class IPM.Note if none is given; the
        // creation time is now unless changes carries one.
        if (saved == 0) {
            d.existingFolder(folderNode);
            saved = d.insertMessage(folderNode, messageClass.empty() ? u"IPM.Note" : messageClass);
            if (!changes.count(PR_CREATION_TIME)) d.put(saved, PR_CREATION_TIME, now);
            kind = StoreChange::Kind::MessageCreated;
        } else {
            // For an existing message, folderNode is replaced by its current folder, and an empty
            // class leaves the class as it is.
            folderNode = d.existingMessage(saved).folder;
            if (!messageClass.empty())
                d.setText("UPDATE messages SET message_class = ? WHERE node = ?", saved, messageClass);
        }
        applyProperties(d, saved, NodeKind::Message, changes, removals);
        // Written after the changes, so it overrides any modification time the caller supplied.
        d.put(saved, PR_LAST_MODIFICATION_TIME, now);
        pending_.push_back({kind, saved, folderNode, folderNode});
    });
    // node and the save counter change only after a commit.
    if (SUCCEEDED(hr)) {
        node = saved;
        ++mailCounters().saves;
    }
    return hr;
}

HRESULT PstStore::writeProperties(NodeId node, const PropertyBag& changes, const std::vector<ULONG>& removals) {
    return run(true, [&] {
        StoreTables d{*db_};
        const NodeKind kind = d.existing(node);
        applyProperties(d, node, kind, changes, removals);
        // Attachments queue no change here; folders and messages report against their parent.
        if (kind == NodeKind::Folder) {
            const NodeId parent = d.existingFolder(node).parent;
            pending_.push_back({StoreChange::Kind::FolderModified, node, parent, parent});
        } else if (kind == NodeKind::Message) {
            const NodeId parent = d.existingMessage(node).folder;
            pending_.push_back({StoreChange::Kind::MessageModified, node, parent, parent});
        }
    });
}

HRESULT PstStore::property(NodeId node, ULONG tag, PropValue& value) {
    return run(false, [&] {
        StoreTables d{*db_};
        // A PT_STRING8 request reads the PT_UNICODE copy. Computed tags come from the full bag of
        // allProperties, others straight from storage, and served gets the requested tag, not the
        // stored one.
        const ULONG stored = storedTag(tag);
        std::optional<PropValue> found;
        if (isComputed(d.existing(node), stored)) {
            PropertyBag bag = allProperties(d, uid_, node);
            if (const auto it = bag.find(stored); it != bag.end()) found = std::move(it->second);
        } else {
            found = d.storedValue(node, stored);
        }
        if (!found) throw StoreError{MAPI_E_NOT_FOUND};
        value = served(tag, std::move(*found));
    });
}

HRESULT PstStore::properties(NodeId node, PropertyBag& bag) {
    bag.clear();
    return run(false, [&] {
        StoreTables d{*db_};
        bag = allProperties(d, uid_, node);
    });
}

HRESULT PstStore::addAttachment(NodeId messageNode, const PropertyBag& props, NodeId& attachment) {
    attachment = 0;
    return run(true, [&] {
        StoreTables d{*db_};
        const NodeId folderNode = d.existingMessage(messageNode).folder;
        attachment = d.insertAttachment(messageNode);
        applyProperties(d, attachment, NodeKind::Attachment, props, {});
        // Adding an attachment is reported as a change of its message.
        pending_.push_back({StoreChange::Kind::MessageModified, messageNode, folderNode, folderNode});
    });
}

HRESULT PstStore::attachments(NodeId messageNode, std::vector<NodeId>& list) {
    list.clear();
    return run(false, [&] {
        StoreTables d{*db_};
        d.existingMessage(messageNode);
        list = d.attachments(messageNode);
    });
}

HRESULT PstStore::removeAttachment(NodeId attachment) {
    return run(true, [&] {
        StoreTables d{*db_};
        if (d.existing(attachment) != NodeKind::Attachment) throw StoreError{MAPI_E_INVALID_PARAMETER};
        // The owning message's node, read from the attachment's row.
        const NodeId owner = static_cast<NodeId>(d.count("SELECT message FROM attachments WHERE node = ?", attachment));
        const NodeId folderNode = d.existingMessage(owner).folder;
        d.dropNode("attachments", attachment);
        pending_.push_back({StoreChange::Kind::MessageModified, owner, folderNode, folderNode});
    });
}

HRESULT PstStore::copyMessage(NodeId messageNode, PstStore& target, NodeId folderNode, NodeId& copy) {
    copy = 0;
    MessageRecord record;
    // Two separate calls, a read of the source and a write of the target, so target may be this
    // same store. Only stored properties are copied, not computed ones.
    HRESULT hr = run(false, [&] {
        StoreTables d{*db_};
        record.messageClass = d.existingMessage(messageNode).messageClass;
        record.properties = d.stored(messageNode);
        for (const NodeId a : d.attachments(messageNode)) record.attachments.push_back(d.stored(a));
    });
    if (FAILED(hr)) return hr;
    NodeId made = 0;
    hr = target.run(true, [&] {
        StoreTables d{*target.db_};
        d.existingFolder(folderNode);
        made = d.insertMessage(folderNode, record.messageClass);
        for (const auto& [tag, value] : record.properties) d.put(made, tag, value);
        for (const PropertyBag& attachment : record.attachments) {
            const NodeId a = d.insertAttachment(made);
            for (const auto& [tag, value] : attachment) d.put(a, tag, value);
        }
        target.pending_.push_back({StoreChange::Kind::MessageCreated, made, folderNode, folderNode});
    });
    if (SUCCEEDED(hr)) copy = made;
    return hr;
}

HRESULT PstStore::moveMessage(NodeId messageNode, PstStore& target, NodeId folderNode, NodeId& moved) {
    moved = 0;
    // Across stores a move is a copy followed by destroying the source; moved is set only when
    // both succeed, and a failed destroy leaves the copy in the target.
    if (&target != this) {
        NodeId copy = 0;
        HRESULT hr = copyMessage(messageNode, target, folderNode, copy);
        if (SUCCEEDED(hr)) hr = destroy(messageNode);
        if (SUCCEEDED(hr)) moved = copy;
        return hr;
    }
    return run(true, [&] {
        StoreTables d{*db_};
        const NodeId from = d.existingMessage(messageNode).folder;
        d.existingFolder(folderNode);
        db_->prepare("UPDATE messages SET folder = ? WHERE node = ?")
            .bind(1, int64_t{folderNode})
            .bind(2, int64_t{messageNode})
            .run();
        moved = messageNode;
        // Within one store the node keeps its id; the record carries the new folder and then the
        // old one.
        pending_.push_back({StoreChange::Kind::MessageMoved, messageNode, folderNode, from});
    });
}

HRESULT PstStore::remove(NodeId node) {
    return run(true, [&] {
        StoreTables d{*db_};
        const NodeKind kind = d.existing(node);
        // Attachments are refused here; removeAttachment handles them.
        if (kind == NodeKind::Attachment) throw StoreError{MAPI_E_INVALID_PARAMETER};
        const auto deleted = d.roleFolder(FolderRole::DeletedItems);
        if (kind == NodeKind::Message) {
            const NodeId from = d.existingMessage(node).folder;
            // A message already inside Deleted Items, or in a store without one, is dropped; any
            // other is moved into Deleted Items.
            if (!deleted || d.inDeletedItems(from)) {
                d.dropMessage(node);
                pending_.push_back({StoreChange::Kind::MessageDeleted, node, from, from});
                return;
            }
            db_->prepare("UPDATE messages SET folder = ? WHERE node = ?")
                .bind(1, int64_t{*deleted})
                .bind(2, int64_t{node})
                .run();
            pending_.push_back({StoreChange::Kind::MessageMoved, node, *deleted, from});
            return;
        }
        const FolderInfo f = d.existingFolder(node);
        // Folders with a role cannot be removed; other folders follow the same rule as messages,
        // judged by their parent.
        if (f.role != FolderRole::None) throw StoreError{MAPI_E_NO_ACCESS};
        if (!deleted || d.inDeletedItems(f.parent)) {
            d.dropFolder(node);
            pending_.push_back({StoreChange::Kind::FolderDeleted, node, f.parent, f.parent});
            return;
        }
        db_->prepare("UPDATE folders SET parent = ? WHERE node = ?")
            .bind(1, int64_t{*deleted})
            .bind(2, int64_t{node})
            .run();
        pending_.push_back({StoreChange::Kind::FolderMoved, node, *deleted, f.parent});
    });
}

HRESULT PstStore::destroy(NodeId node) {
    // Unlike remove, destroy always drops the node and never moves it into Deleted Items.
    return run(true, [&] {
        StoreTables d{*db_};
        const NodeKind kind = d.existing(node);
        if (kind == NodeKind::Attachment) throw StoreError{MAPI_E_INVALID_PARAMETER};
        if (kind == NodeKind::Message) {
            const NodeId from = d.existingMessage(node).folder;
            d.dropMessage(node);
            pending_.push_back({StoreChange::Kind::MessageDeleted, node, from, from});
            return;
        }
        const FolderInfo f = d.existingFolder(node);
        if (f.role != FolderRole::None) throw StoreError{MAPI_E_NO_ACCESS};
        d.dropFolder(node);
        pending_.push_back({StoreChange::Kind::FolderDeleted, node, f.parent, f.parent});
    });
}

}  // namespace platform::pst
