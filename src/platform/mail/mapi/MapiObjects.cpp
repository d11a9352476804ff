/*
 * Implements the MAPI object tree over the store model. A Session made from a mail profile opens
 * MsgStore objects by entry id, and a store or folder opens Folder and Message objects by
 * resolving entry ids through its PstStore. Each object holds a shared_ptr to the same PstStore,
 * so the store stays open while any object opened from it lives. Property reads go through
 * per-node PropertySource functions and getProps, which fills MAPI buffers; tables are lists of
 * such sources with fixed default columns. Folder writes reach the store at once, while a Message
 * buffers its changes until SaveChanges. Many calls first pass a named faults::check point and
 * return its HRESULT when that fails.
 */
#include "platform/mail/mapi/MapiObjects.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/errors/Faults.h"
#include "platform/mail/mapi/MapiBuffers.h"
#include "platform/mail/mapi/MapiTable.h"
#include "platform/mail/mapi/MsgServiceAdmin.h"
#include "platform/mail/pst/MailCounters.h"
#include "platform/mail/pst/OutlookHost.h"
#include "platform/text/Utf.h"

namespace platform::mapi {
namespace {

using com::ComImpl;
using com::Threading;
using pst::Binary;
using pst::NodeId;
using pst::PropValue;
using pst::PstStore;

// Set by a successful MAPIInitialize and cleared nowhere in this code, so one success serves the
// whole process.
std::atomic<bool> initializedFlag{false};

// Every property of a bag, text in the form `flags` choose.
std::vector<ULONG> allTags(const pst::PropertyBag& bag, ULONG flags) {
    // Example: without MAPI_UNICODE, a stored PT_UNICODE subject is asked for, and reported, as
    // PT_STRING8. Tags follow the bag's order.
    std::vector<ULONG> tags;
    for (const auto& [tag, value] : bag)
        tags.push_back(PROP_TYPE(tag) == PT_UNICODE && !(flags & MAPI_UNICODE) ? CHANGE_PROP_TYPE(tag, PT_STRING8)
                                                                              : tag);
    return tags;
}

// With a tag list, only those tags are read. Without one, the tags come from `all`, and a null
// `all` is refused with MAPI_E_NO_SUPPORT.
HRESULT getProps(const PropertySource& source, const pst::PropertyBag* all, LPSPropTagArray tagArray, ULONG flags,
                 ULONG* count, LPSPropValue* props) {
    if (!count || !props) return MAPI_E_INVALID_PARAMETER;
    *count = 0;
    *props = nullptr;
    std::vector<ULONG> tags;
    if (!tagArray) {
        if (!all) return MAPI_E_NO_SUPPORT;
        tags = allTags(*all, flags);
    } else if (const HRESULT hr = readTags(tagArray, tags); FAILED(hr)) {
        return hr;
    }
    bool missing = false;
    // buildValues fills *props and flags whether any tag came back as an error; *count is set only
    // when it succeeds.
    if (const HRESULT hr = buildValues(source, tags, *props, missing); FAILED(hr)) return hr;
    *count = static_cast<ULONG>(tags.size());
    return missing ? MAPI_W_ERRORS_RETURNED : S_OK;
}

// Stops at the first bad value, and both callers then discard the partly filled bag. A tag given
// twice keeps its later value.
HRESULT readChanges(ULONG count, LPSPropValue props, pst::PropertyBag& bag) {
    if (!props || count == 0 || count > (1u << 16)) return MAPI_E_INVALID_PARAMETER;
    for (ULONG i = 0; i < count; ++i) {
        PropValue value;
        if (const HRESULT hr = fromSPropValue(props[i], value); FAILED(hr)) return hr;
        // Narrow text arrives as UTF-8 and is stored as UTF-16 under the tag pst::storedTag gives.
        bag[pst::storedTag(props[i].ulPropTag)] =
            PROP_TYPE(props[i].ulPropTag) == PT_STRING8 ? PropValue(utf8ToUtf16(std::get<std::string>(value)))
                                                        : std::move(value);
    }
    return S_OK;
}

HRESULT readEntryId(ULONG size, LPENTRYID entryId, Binary& bytes) {
    // Our entry ids have one size; any other is a caller's mistake, and
    // reading it would run past what the caller holds.
    if (!entryId || size != pst::EntryId::kSize) return MAPI_E_INVALID_PARAMETER;
    // The bytes are copied whole, so later use does not depend on the caller's buffer.
    const auto* data = reinterpret_cast<const uint8_t*>(entryId);
    bytes.assign(data, data + size);
    return S_OK;
}

// A fault point of its own for each entry id, so a single entry's open can be made to fail.
std::string entryIdPoint(const PstStore& store, NodeId node) {
    return "MAPI.OpenEntry." + store.entryId(node).text().toUtf8();
}

// ---------------------------------------------------------------- tables

const std::vector<ULONG> kHierarchyColumns{PR_ENTRYID, PR_DISPLAY_NAME_W, PR_CONTENT_COUNT, PR_SUBFOLDERS,
                                           PR_CONTAINER_CLASS_W};
// The default columns of contents tables.
const std::vector<ULONG> kContentsColumns{PR_ENTRYID, PR_MESSAGE_CLASS_W, PR_SUBJECT_W, PR_LAST_MODIFICATION_TIME,
                                          PR_CREATION_TIME};
// The default columns of the session's stores table.
const std::vector<ULONG> kStoresColumns{PR_ENTRYID, PR_DISPLAY_NAME_W, PR_DEFAULT_STORE, PR_SERVICE_UID,
                                        PR_RECORD_KEY};

// The lambda holds the shared_ptr, so a table row keeps the store open. Only PR_CONTENT_COUNT
// passes a fault check before the read.
PropertySource nodeSource(std::shared_ptr<PstStore> store, NodeId node) {
    return [store, node](ULONG tag, PropValue& value) {
        if (tag == PR_CONTENT_COUNT)
            if (const HRESULT hr = faults::check("MAPI.GetProps.ContentCount"); FAILED(hr)) return hr;
        return store->property(node, tag, value);
    };
}

// Without a tag list a node answers every property it holds.
HRESULT getNodeProps(const std::shared_ptr<PstStore>& store, NodeId node, LPSPropTagArray tags, ULONG flags,
                     ULONG* count, LPSPropValue* props) {
    // Loaded only when no tag list is given, since getProps needs it only then.
    pst::PropertyBag all;
    if (!tags)
        if (const HRESULT hr = store->properties(node, all); FAILED(hr)) return hr;
    return getProps(nodeSource(store, node), &all, tags, flags, count, props);
}

// ---------------------------------------------------------------- messages and folders

HRESULT openNode(const std::shared_ptr<PstStore>& store, ULONG size, LPENTRYID entryId, LPCIID iid, ULONG flags,
                 ULONG* objectType, IUnknown** object);

// Reads come straight from the store, so changes from SetProps stay unseen until SaveChanges
// writes them.
class Message final : public ComImpl<IMessage> {
public:
    Message(std::shared_ptr<PstStore> store, NodeId node)
        : ComImpl(Threading::Free), store_(std::move(store)), node_(node) {}

    HRESULT SaveChanges(ULONG) override {
        std::lock_guard lock(mutex_);
        // saveMessage gets a local copy of the node, so nothing it does to that argument reaches
        // node_.
        NodeId node = node_;
        const HRESULT hr = store_->saveMessage(node, 0, {}, pending_);
        // pending_ is cleared only on success, so a failed save can be retried with the same
        // changes.
        if (SUCCEEDED(hr)) pending_.clear();
        return hr;
    }
    HRESULT GetProps(LPSPropTagArray tags, ULONG flags, ULONG* count, LPSPropValue* props) override {
        return getNodeProps(store_, node_, tags, flags, count, props);
    }
    HRESULT SetProps(ULONG count, LPSPropValue props, void** problems) override {
        if (problems) *problems = nullptr;
        pst::PropertyBag changes;
        if (const HRESULT hr = readChanges(count, props, changes); FAILED(hr)) return hr;
        std::lock_guard lock(mutex_);
        // Later changes to a tag replace earlier ones; all of them wait in pending_.
        for (auto& [tag, value] : changes) pending_[tag] = std::move(value);
        return S_OK;
    }

private:
    const std::shared_ptr<PstStore> store_;
    const NodeId node_;
    std::mutex mutex_;
    pst::PropertyBag pending_;
};

class Folder final : public ComImpl<IMAPIFolder> {
public:
    Folder(std::shared_ptr<PstStore> store, NodeId node)
        : ComImpl(Threading::Free), store_(std::move(store)), node_(node) {}

    // Nothing is pending here, since SetProps writes to the store at once.
    HRESULT SaveChanges(ULONG) override { return S_OK; }
    HRESULT GetProps(LPSPropTagArray tags, ULONG flags, ULONG* count, LPSPropValue* props) override {
        return getNodeProps(store_, node_, tags, flags, count, props);
    }
    HRESULT SetProps(ULONG count, LPSPropValue props, void** problems) override {
        if (problems) *problems = nullptr;
        pst::PropertyBag changes;
        if (const HRESULT hr = readChanges(count, props, changes); FAILED(hr)) return hr;
        return store_->writeProperties(node_, changes);
    }
    HRESULT GetContentsTable(ULONG, IMAPITable** table) override {
        if (!table) return MAPI_E_INVALID_PARAMETER;
        *table = nullptr;
        // The fault check comes before any message is listed.
        if (const HRESULT hr = faults::check("MAPI.GetContentsTable"); FAILED(hr)) return hr;
        std::vector<pst::MessageInfo> messages;
        if (const HRESULT hr = store_->messages(node_, messages); FAILED(hr)) return hr;
        std::vector<PropertySource> rows;
        for (const auto& m : messages) rows.push_back(nodeSource(store_, m.node));
        *table = newTable(std::move(rows), kContentsColumns);
        return S_OK;
    }
    HRESULT GetHierarchyTable(ULONG, IMAPITable** table) override {
        if (!table) return MAPI_E_INVALID_PARAMETER;
        *table = nullptr;
        std::vector<pst::FolderInfo> folders;
        if (const HRESULT hr = store_->subfolders(node_, folders); FAILED(hr)) return hr;
        std::vector<PropertySource> rows;
        for (const auto& f : folders) rows.push_back(nodeSource(store_, f.node));
        *table = newTable(std::move(rows), kHierarchyColumns);
        return S_OK;
    }
    HRESULT OpenEntry(ULONG size, LPENTRYID entryId, LPCIID iid, ULONG flags, ULONG* objectType,
                      IUnknown** object) override {
        return openNode(store_, size, entryId, iid, flags, objectType, object);
    }
    HRESULT CreateFolder(ULONG folderType, void* name, void*, LPCIID, ULONG flags, IMAPIFolder** folder) override {
        if (!folder || !name || folderType != FOLDER_GENERIC) return MAPI_E_INVALID_PARAMETER;
        *folder = nullptr;
        const std::u16string text = (flags & MAPI_UNICODE) ? std::u16string(static_cast<const char16_t*>(name))
                                                           : utf8ToUtf16(static_cast<const char*>(name));
        if (text.empty()) return MAPI_E_INVALID_PARAMETER;
        NodeId node = 0;
        bool created = false;
        // createFolder reports whether the folder is new; an existing one comes back in node with
        // created false.
        if (const HRESULT hr = store_->createFolder(node_, text, u"IPF.Note", node, &created); FAILED(hr)) return hr;
        // An existing name without OPEN_IF_EXISTS fails with MAPI_E_COLLISION, even though the
        // folder exists.
        if (!created && !(flags & OPEN_IF_EXISTS)) return MAPI_E_COLLISION;
        *folder = new Folder(store_, node);
        return S_OK;
    }
    HRESULT CopyMessages(LPENTRYLIST messages, LPCIID, void* destination, uintptr_t, void*, ULONG flags) override;

    const std::shared_ptr<PstStore>& store() const { return store_; }
    NodeId node() const { return node_; }

private:
    const std::shared_ptr<PstStore> store_;
    const NodeId node_;
};

HRESULT Folder::CopyMessages(LPENTRYLIST messages, LPCIID, void* destination, uintptr_t, void*, ULONG flags) {
    if (!messages || !destination || flags != 0) return MAPI_E_INVALID_PARAMETER;
    // Up to 1 << 20 entries, which is 1048576; a non-zero count needs an array.
    if (messages->cValues > (1u << 20) || (messages->cValues && !messages->lpbin)) return MAPI_E_INVALID_PARAMETER;
    if (const HRESULT hr = faults::check("MAPI.CopyMessages"); FAILED(hr)) return hr;
    // Only our own folders can be targets: anything else is refused rather
    // than cast blindly.
    auto* target = dynamic_cast<Folder*>(static_cast<IMAPIFolder*>(destination));
    if (!target) return MAPI_E_INVALID_PARAMETER;
    std::vector<NodeId> nodes;
    // Every id is checked and resolved before anything is copied, so a bad id leaves the target
    // untouched.
    for (ULONG i = 0; i < messages->cValues; ++i) {
        const SBinary& bin = messages->lpbin[i];
        if (!bin.lpb || bin.cb != pst::EntryId::kSize) return MAPI_E_INVALID_PARAMETER;
        pst::NodeKind kind;
        NodeId node = 0;
        if (const HRESULT hr = store_->resolve(Binary(bin.lpb, bin.lpb + bin.cb), kind, node); FAILED(hr)) return hr;
        if (kind != pst::NodeKind::Message) return MAPI_E_INVALID_ENTRYID;
        nodes.push_back(node);
    }
    // A copy that fails stops the loop; messages already copied stay in the target.
    for (const NodeId node : nodes) {
        NodeId copy = 0;
        if (const HRESULT hr = store_->copyMessage(node, *target->store(), target->node(), copy); FAILED(hr))
            return hr;
    }
    return S_OK;
}

// flags is not read. The fault check comes only after the id resolves, since its name is built
// from the node.
HRESULT openNode(const std::shared_ptr<PstStore>& store, ULONG size, LPENTRYID entryId, LPCIID iid, ULONG,
                 ULONG* objectType, IUnknown** object) {
    if (!object) return MAPI_E_INVALID_PARAMETER;
    *object = nullptr;
    Binary bytes;
    if (const HRESULT hr = readEntryId(size, entryId, bytes); FAILED(hr)) return hr;
    pst::NodeKind kind;
    NodeId node = 0;
    if (const HRESULT hr = store->resolve(bytes, kind, node); FAILED(hr)) return hr;
    if (kind == pst::NodeKind::Attachment) return MAPI_E_INVALID_ENTRYID;
    if (const HRESULT hr = faults::check(entryIdPoint(*store, node)); FAILED(hr)) return hr;
    const bool isFolder = kind == pst::NodeKind::Folder;
    // A null iid accepts either kind. Otherwise the iid must match the node's kind, or be
    // IMAPIProp or IUnknown: a folder's id asked for as IID_IMessage fails with
    // MAPI_E_INTERFACE_NOT_SUPPORTED.
    if (iid && *iid != (isFolder ? IID_IMAPIFolder : IID_IMessage) && *iid != IID_IMAPIProp &&
        *iid != IID_IUnknown)
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
    if (objectType) *objectType = isFolder ? MAPI_FOLDER : MAPI_MESSAGE;
    if (isFolder)
        *object = static_cast<IMAPIFolder*>(new Folder(store, node));
    else
        *object = static_cast<IMessage*>(new Message(store, node));
    return S_OK;
}

// ---------------------------------------------------------------- stores

class MsgStore final : public ComImpl<IMsgStore> {
public:
    // entryId is the id the store was opened with and is answered back as PR_ENTRYID. displayName,
    // when present, comes from the profile.
    MsgStore(std::shared_ptr<PstStore> store, Binary entryId, std::optional<std::u16string> displayName)
        : ComImpl(Threading::Free),
          store_(std::move(store)),
          entryId_(std::move(entryId)),
          displayName_(std::move(displayName)) {}

    HRESULT SaveChanges(ULONG) override { return S_OK; }
    // Only listed tags are served, and flags is not read: the store has no bag of its own to list.
    HRESULT GetProps(LPSPropTagArray tags, ULONG, ULONG* count, LPSPropValue* props) override {
        if (!tags) return MAPI_E_NO_SUPPORT;
        return getProps([this](ULONG tag, PropValue& value) { return property(tag, value); }, nullptr, tags, 0,
                        count, props);
    }
    HRESULT SetProps(ULONG, LPSPropValue, void** problems) override {
        if (problems) *problems = nullptr;
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT OpenEntry(ULONG size, LPENTRYID entryId, LPCIID iid, ULONG flags, ULONG* objectType,
                      IUnknown** object) override {
        return openNode(store_, size, entryId, iid, flags, objectType, object);
    }
    HRESULT StoreLogoff(ULONG* flags) override {
        if (flags) *flags &= LOGOFF_PURGE;
        return S_OK;
    }
    const std::shared_ptr<PstStore>& store() const { return store_; }

private:
    HRESULT property(ULONG tag, PropValue& value) {
        // Answers a role tag with the entry id bytes of that role's folder, or with the store's
        // error when the role cannot be found.
        const auto role = [&](pst::FolderRole r) -> HRESULT {
            NodeId node = 0;
            if (const HRESULT hr = store_->roleFolder(r, node); FAILED(hr)) return hr;
            value = store_->entryId(node).bytes();
            return S_OK;
        };
        switch (tag) {
        case PR_ENTRYID: value = entryId_; return S_OK;
        case PR_STORE_ENTRYID: value = entryId_; return S_OK;
        case PR_RECORD_KEY:
        // Both record keys are the store's uid bytes.
        case PR_STORE_RECORD_KEY: value = Binary(store_->uid().begin(), store_->uid().end()); return S_OK;
        // The profile's name wins over the file's.
        case PR_DISPLAY_NAME_W: value = displayName_.value_or(store_->displayName()); return S_OK;
        case PR_IPM_SUBTREE_ENTRYID: return role(pst::FolderRole::IpmSubtree);
        case PR_IPM_WASTEBASKET_ENTRYID: return role(pst::FolderRole::DeletedItems);
        case PR_FINDER_ENTRYID: return role(pst::FolderRole::SearchRoot);
        // One of the tags read from this switch rather than from stored properties, like every
        // case here.
        case PR_OBJECT_TYPE: value = int32_t{MAPI_STORE}; return S_OK;
        default: return MAPI_E_NOT_FOUND;
        }
    }

    const std::shared_ptr<PstStore> store_;
    const Binary entryId_;
    const std::optional<std::u16string> displayName_;
};

// ---------------------------------------------------------------- sessions

class Session final : public ComImpl<IMAPISession> {
public:
    explicit Session(pst::MailProfile profile) : ComImpl(Threading::Free), profile_(std::move(profile)) {}

    HRESULT GetMsgStoresTable(ULONG, IMAPITable** table) override {
        if (!table) return MAPI_E_INVALID_PARAMETER;
        *table = newTable(TableFeed::create([profile = profile_] { return storeRows(profile); }), kStoresColumns);
        return S_OK;
    }

    HRESULT OpenMsgStore(uintptr_t, ULONG size, LPENTRYID entryId, LPCIID iid, ULONG,
                         IMsgStore** store) override {
        if (!store) return MAPI_E_INVALID_PARAMETER;
        *store = nullptr;
        if (iid && *iid != IID_IMsgStore) return MAPI_E_INTERFACE_NOT_SUPPORTED;
        Binary bytes;
        if (const HRESULT hr = readEntryId(size, entryId, bytes); FAILED(hr)) return hr;
        const auto id = pst::EntryId::fromBytes(bytes);
        // A store's id is one whose node part is 0; any other id names something inside a store.
        if (!id || id->node != 0) return MAPI_E_INVALID_ENTRYID;
        // The fault check comes after the id is validated and before any store file is opened.
        if (const HRESULT hr = faults::check("MAPI.OpenMsgStore"); FAILED(hr)) return hr;
        for (const pst::MailService& service : profile_.services()) {
            if (service.uid != id->store) continue;
            // A matching service with no store path ends the search with MAPI_E_NOT_FOUND instead
            // of trying further services.
            const auto path = storePath(service);
            if (!path) return MAPI_E_NOT_FOUND;
            std::shared_ptr<PstStore> opened;
            // Each call opens the store file anew; a later open of the same id gets a PstStore of
            // its own.
            if (const HRESULT hr = PstStore::open(*path, opened); FAILED(hr)) return hr;
            *store = new MsgStore(std::move(opened), bytes, displayName(service));
            ++pst::mailCounters().storeOpens;
            return S_OK;
        }
        return MAPI_E_NOT_FOUND;
    }

    HRESULT Logoff(uintptr_t, ULONG flags, ULONG) override {
        if (const HRESULT hr = faults::check("MAPI.Logoff"); FAILED(hr)) return hr;
        // Without MAPI_LOGOFF_SHARED the call only passes its fault check.
        if (flags & MAPI_LOGOFF_SHARED) pst::OutlookHost::instance().sharedLogoff();
        return S_OK;
    }

    HRESULT AdminServices(ULONG, IMsgServiceAdmin** admin) override {
        if (!admin) return MAPI_E_INVALID_PARAMETER;
        *admin = nullptr;
        if (const HRESULT hr = faults::check("MAPI.AdminServices"); FAILED(hr)) return hr;
        *admin = newServiceAdmin(profile_);
        return S_OK;
    }

private:

    // A copy of the profile the session was made from, shared with the tables and admin objects it
    // creates.
    const pst::MailProfile profile_;
};

}  // namespace

void setInitialized() {
    initializedFlag = true;
}

bool initialized() {
    return initializedFlag;
}

// The fault point runs before the Session is made, so a failed logon leaves *session null.
HRESULT newSession(const pst::MailProfile& profile, IMAPISession** session) {
    if (!session) return MAPI_E_INVALID_PARAMETER;
    *session = nullptr;
    if (const HRESULT hr = faults::check("MAPI.Logon"); FAILED(hr)) return hr;
    *session = new Session(profile);
    return S_OK;
}

// Only this layer's MsgStore is accepted. Without MAPI_FULL_IPM_TREE the call succeeds and touches
// nothing; with it, the store creates its mailbox folders.
HRESULT validateIpmSubtree(IMsgStore* store, ULONG flags) {
    auto* ours = dynamic_cast<MsgStore*>(store);
    if (!ours) return MAPI_E_INVALID_PARAMETER;
    if (!(flags & MAPI_FULL_IPM_TREE)) return S_OK;
    return ours->store()->createMailboxFolders();
}

}  // namespace platform::mapi
