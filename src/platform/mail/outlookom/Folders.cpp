// Folders and folder collections: the namespace's top folders (one per store
// of the profile) and every folder's subfolders.
#include "platform/mail/outlookom/Events.h"
#include "platform/mail/outlookom/ObjectModel.h"
#include "platform/mail/pst/PropertyMap.h"

namespace platform::outlookom {
namespace {

using pst::NodeId;

// A folder object: one node in one store's file, plus the profile needed to build its parent
// namespace, its subfolders and its items.
class Folder final : public OmObject<MAPIFolder> {
public:
    Folder(std::shared_ptr<Connection> connection, FolderRef ref, pst::MailProfile profile)
        : OmObject(std::move(connection)), ref_(std::move(ref)), profile_(std::move(profile)) {}

    const FolderRef& ref() const { return ref_; }

    HRESULT get_Parent(IDispatch** parent) override {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        if (const HRESULT hr = enter("Folder.Parent"); FAILED(hr)) return hr;
        pst::FolderInfo info;
        if (const HRESULT hr = ref_.store->file->folder(ref_.node, info); FAILED(hr)) return hr;
        // A store's top folder hangs below the namespace.
        if (info.role == pst::FolderRole::IpmSubtree || info.parent == 0) {
            *parent = newNameSpace(connection(), profile_);
            return S_OK;
        }
        *parent = newFolder(connection(), FolderRef{ref_.store, info.parent}, profile_);
        return S_OK;
    }
    HRESULT get_EntryID(BSTR* id) override {
        return text(id, "Folder.EntryID", [this](std::u16string& out) {
            out = ref_.store->file->entryId(ref_.node).text().GetString();
            return S_OK;
        });
    }
    HRESULT get_StoreID(BSTR* id) override {
        return text(id, "Folder.StoreID", [this](std::u16string& out) {
            out = ref_.store->storeId().GetString();
            return S_OK;
        });
    }
    HRESULT get_Name(BSTR* name) override {
        return text(name, "Folder.Name", [this](std::u16string& out) { return readName(out); });
    }
    HRESULT get_Folders(_Folders** folders) override {
        if (!folders) return E_POINTER;
        *folders = nullptr;
        if (const HRESULT hr = enter("Folder.Folders"); FAILED(hr)) return hr;
        *folders = newSubfolders(connection(), ref_, profile_);
        return S_OK;
    }
    HRESULT get_Items(_Items** items) override {
        if (!items) return E_POINTER;
        *items = nullptr;
        if (const HRESULT hr = enter("Folder.Items"); FAILED(hr)) return hr;
        // The fault point names the folder by its entry id, so Items can be failed for one folder
        // alone.
        const std::string point = "Outlook.Folder.Items." + ref_.store->file->entryId(ref_.node).text().toUtf8();
        if (const HRESULT hr = faults::check(point); FAILED(hr)) return hr;
        *items = newItems(connection(), ref_, profile_);
        return S_OK;
    }
    HRESULT get_DefaultItemType(OlItemType* type) override {
        if (!type) return E_POINTER;
        if (const HRESULT hr = enter("Folder.DefaultItemType"); FAILED(hr)) return hr;
        pst::FolderInfo info;
        if (const HRESULT hr = ref_.store->file->folder(ref_.node, info); FAILED(hr)) return hr;
        *type = static_cast<OlItemType>(pst::defaultItemTypeOf(info.containerClass));
        return S_OK;
    }

protected:
    // These are the only names its IDispatch answers. property relies on this list.
    bool knows(std::u16string_view name) const override {
        for (const char16_t* known : {u"Class", u"Name", u"EntryID", u"StoreID", u"DefaultItemType"})
            if (namedAs(name, known)) return true;
        return false;
    }
    HRESULT property(std::u16string_view name, _variant_t& value) override {
        if (namedAs(name, u"Class")) {
            value = _variant_t(INT{olFolder});
            return S_OK;
        }
        if (namedAs(name, u"DefaultItemType")) {
            OlItemType type = olMailItem;
            if (const HRESULT hr = get_DefaultItemType(&type); FAILED(hr)) return hr;
            value = _variant_t(INT{type});
            return S_OK;
        }
        BSTR text = nullptr;
        // Any other name knows admits is StoreID, so that branch catches whatever is left.
        const HRESULT hr = namedAs(name, u"Name")      ? get_Name(&text)
                           : namedAs(name, u"EntryID") ? get_EntryID(&text)
                                                       : get_StoreID(&text);
        if (FAILED(hr)) return hr;
        value = _variant_t(takeText(text));
        return S_OK;
    }

private:
    // The shared path for text getters: check the pointer, run enter with the fault point, then
    // read. Only a successful read yields a BSTR, which the caller then owns.
    HRESULT text(BSTR* out, const char* point, const std::function<HRESULT(std::u16string&)>& read) {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (const HRESULT hr = enter(point); FAILED(hr)) return hr;
        std::u16string value;
        if (const HRESULT hr = read(value); FAILED(hr)) return hr;
        *out = toBstr(value).Detach();
        return S_OK;
    }
    HRESULT readName(std::u16string& name) {
        pst::FolderInfo info;
        if (const HRESULT hr = ref_.store->file->folder(ref_.node, info); FAILED(hr)) return hr;
        // The IPM subtree is named after its store, not after the folder's stored name.
        name = info.role == pst::FolderRole::IpmSubtree ? ref_.store->displayName : info.name;
        return S_OK;
    }

    const FolderRef ref_;
    const pst::MailProfile profile_;
};

// A folder collection. list_ runs on every Count and GetFirst, so each sees the store as it is
// then. parent_ is empty for the namespace's store list, which takes no Add and raises no events.
class Folders final : public OmObject<_Folders, IConnectionPointContainer> {
public:
    using Lister = std::function<HRESULT(std::vector<FolderRef>&)>;

    Folders(std::shared_ptr<Connection> connection, Lister list, std::optional<FolderRef> parent,
            pst::MailProfile profile)
        : OmObject(std::move(connection)),
          list_(std::move(list)),
          parent_(std::move(parent)),
          profile_(std::move(profile)),
          events_(EventSource::make(DIID_FoldersEvents)) {}
    ~Folders() override {
        // An observer exists only if watch ran, and watch needs parent_, so the dereference has a
        // parent behind it.
        if (observer_) parent_->store->file->removeObserver(*observer_);
        events_->clear();
    }

    HRESULT FindConnectionPoint(REFIID events, IConnectionPoint** point) override {
        if (const HRESULT hr = enter(nullptr); FAILED(hr)) return hr;
        // The store is watched only once someone looks for a connection point. Collections nobody
        // listens to never observe the store.
        watch();
        return findConnectionPoint(events_, this, events, point);
    }

    HRESULT get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        if (const HRESULT hr = enter("Folders.Count"); FAILED(hr)) return hr;
        std::vector<FolderRef> folders;
        if (const HRESULT hr = list_(folders); FAILED(hr)) return hr;
        *count = static_cast<LONG>(folders.size());
        return S_OK;
    }
    // The walk goes over the folders as they were at GetFirst, so removing
    // one meanwhile neither ends nor derails it.
    HRESULT raw_GetFirst(MAPIFolder** folder) override {
        if (!folder) return E_POINTER;
        *folder = nullptr;
        if (const HRESULT hr = enter("Folders.GetFirst"); FAILED(hr)) return hr;
        std::vector<FolderRef> folders;
        if (const HRESULT hr = list_(folders); FAILED(hr)) return hr;
        walk_ = std::move(folders);
        next_ = 0;
        // An empty list still succeeds, with a null folder, which marks the end.
        return step(folder);
    }
    HRESULT raw_GetNext(MAPIFolder** folder) override {
        if (!folder) return E_POINTER;
        *folder = nullptr;
        if (const HRESULT hr = enter("Folders.GetNext"); FAILED(hr)) return hr;
        return step(folder);
    }
    HRESULT raw_Add(BSTR name, VARIANT type, MAPIFolder** folder) override {
        if (!folder) return E_POINTER;
        *folder = nullptr;
        if (const HRESULT hr = enter("Folders.Add"); FAILED(hr)) return hr;
        // The namespace's collection holds stores, which AddStore makes.
        if (!parent_) return MAPI_E_NO_SUPPORT;
        const std::u16string text = fromBstr(name);
        if (text.empty()) return E_INVALIDARG;
        std::u16string containerClass;
        // A missing type inherits the parent's container class. A parent without a class gives
        // "IPF.Note".
        if (type.vt == VT_EMPTY) {
            pst::FolderInfo info;
            if (const HRESULT hr = parent_->store->file->folder(parent_->node, info); FAILED(hr)) return hr;
            containerClass = info.containerClass.empty() ? u"IPF.Note" : info.containerClass;
        } else {
            // Only VT_INT and VT_I4 carry a kind. Any other variant type passes -1, and a kind
            // with no container class is rejected.
            const LONG kind = type.vt == VT_INT ? type.intVal : type.vt == VT_I4 ? type.lVal : -1;
            const auto cls = pst::containerClassOfKind(kind);
            if (!cls) return E_INVALIDARG;
            containerClass = *cls;
        }
        NodeId node = 0;
        bool created = false;
        if (const HRESULT hr = parent_->store->file->createFolder(parent_->node, text, containerClass, node, &created);
            FAILED(hr))
            return hr;
        // createFolder succeeding without creating anything means the name is taken, which reports
        // as a collision.
        if (!created) return MAPI_E_COLLISION;
        *folder = newFolder(connection(), FolderRef{parent_->store, node}, profile_);
        return S_OK;
    }

protected:
    bool knows(std::u16string_view name) const override { return namedAs(name, u"Class") || namedAs(name, u"Count"); }
    HRESULT property(std::u16string_view name, _variant_t& value) override {
        // The Class value olFolders is the default. It is replaced only when the name is Count.
        LONG count = olFolders;
        if (namedAs(name, u"Count"))
            if (const HRESULT hr = get_Count(&count); FAILED(hr)) return hr;
        value = _variant_t(INT{count});
        return S_OK;
    }

private:
    HRESULT step(MAPIFolder** folder) {
        // Past the end it returns S_OK with the folder left null, which is how callers see the
        // walk finish.
        if (next_ < walk_.size()) *folder = newFolder(connection(), walk_[next_++], profile_);
        return S_OK;
    }

    // Changes of the subfolders, from whichever thread made them: a folder
    // added, removed or moved in or out, and a subfolder renamed or its item
    // count changed.
    void watch() {
        // Only one observer is registered per collection, and only when there is a parent to
        // watch.
        if (observer_ || !parent_) return;
        // Weak, so the store's observer does not keep the source alive after the collection is
        // gone.
        std::weak_ptr<EventSource> weak = events_;
        const FolderRef parent = *parent_;
        // Builds the deferred event argument. The Folder object is made on the UI thread at
        // delivery, from the node the change named.
        const auto made = [connection = connection(), parent, profile = profile_](NodeId node) {
            return [connection, parent, profile, node]() -> IDispatch* {
                return newFolder(connection, FolderRef{parent.store, node}, profile);
            };
        };
        observer_ = parent.store->file->addObserver([weak, parent, made](const pst::StoreChange& c) {
            const auto events = weak.lock();
            // Changes are dropped until a sink is advised.
            if (!events || !events->advised()) return;
            using Kind = pst::StoreChange::Kind;
            const bool here = c.folder == parent.node;
            const bool before = c.previousFolder == parent.node;
            switch (c.kind) {
                case Kind::FolderCreated:
                    if (here) events->fire(DISPID_Add, made(c.node));
                    break;
                case Kind::FolderModified:
                    if (here) events->fire(DISPID_Change, made(c.node));
                    break;
                case Kind::FolderDeleted:
                    if (here) events->fire(DISPID_Remove);
                    break;
                case Kind::FolderMoved:
                    // A move within the same parent fires nothing. Leaving the parent fires
                    // Remove, and arriving fires Add.
                    if (before && !here) events->fire(DISPID_Remove);
                    if (here && !before) events->fire(DISPID_Add, made(c.node));
                    break;
                case Kind::MessageCreated:
                case Kind::MessageDeleted:
                case Kind::MessageMoved:
                    // A message change touches the item count of the folder it happened in and,
                    // for moves, of the folder it left. Whichever of those is a direct child fires
                    // Change.
                    for (const NodeId folder : {c.folder, c.previousFolder}) {
                        pst::FolderInfo info;
                        if (SUCCEEDED(parent.store->file->folder(folder, info)) && info.parent == parent.node)
                            events->fire(DISPID_Change, made(folder));
                        // When both ids are equal, the folder is checked only once.
                        if (c.previousFolder == c.folder) break;
                    }
                    break;
                default:
                    break;
            }
        });
    }

    const Lister list_;
    const std::optional<FolderRef> parent_;
    const pst::MailProfile profile_;
    const std::shared_ptr<EventSource> events_;
    // The id addObserver returned, kept for removeObserver in the destructor.
    std::optional<uint64_t> observer_;
    // A snapshot taken at GetFirst; next_ indexes the next folder GetNext returns.
    std::vector<FolderRef> walk_;
    size_t next_ = 0;
};

}  // namespace

MAPIFolder* newFolder(std::shared_ptr<Connection> connection, FolderRef folder, pst::MailProfile profile) {
    return new Folder(std::move(connection), std::move(folder), std::move(profile));
}

_Folders* newStoreFolders(std::shared_ptr<Connection> connection, pst::MailProfile profile) {
    // A store whose IPM subtree cannot be found is left out of the list. The stores are reopened
    // on each listing.
    auto list = [profile](std::vector<FolderRef>& folders) {
        for (auto& store : profileStores(profile)) {
            NodeId top = 0;
            if (SUCCEEDED(store->file->roleFolder(pst::FolderRole::IpmSubtree, top)))
                folders.push_back(FolderRef{std::move(store), top});
        }
        return S_OK;
    };
    return new Folders(std::move(connection), std::move(list), std::nullopt, std::move(profile));
}

_Folders* newSubfolders(std::shared_ptr<Connection> connection, FolderRef parent, pst::MailProfile profile) {
    auto list = [parent](std::vector<FolderRef>& folders) {
        std::vector<pst::FolderInfo> infos;
        // A failure to read the parent's subfolders fails Count or GetFirst with the same result.
        if (const HRESULT hr = parent.store->file->subfolders(parent.node, infos); FAILED(hr)) return hr;
        for (const auto& info : infos) folders.push_back(FolderRef{parent.store, info.node});
        return S_OK;
    };
    return new Folders(std::move(connection), std::move(list), parent, std::move(profile));
}

std::optional<FolderRef> folderOf(MAPIFolder* folder) {
    // Only Folder objects made here are recognised. Any other MAPIFolder yields nothing.
    const auto* ours = dynamic_cast<Folder*>(folder);
    if (!ours) return std::nullopt;
    return ours->ref();
}

}  // namespace platform::outlookom
