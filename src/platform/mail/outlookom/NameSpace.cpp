// The "MAPI" namespace: the profile's stores, default folders, objects by
// entry id, and stores added and removed.
#include <algorithm>

#include "platform/mail/outlookom/ObjectModel.h"
#include "platform/mail/pst/OutlookHost.h"
#include "platform/text/Utf.h"

namespace platform::outlookom {
namespace {

using pst::NodeId;
using pst::NodeKind;

// The OlDefaultFolders values GetDefaultFolder accepts, one for each enumerator of that enum; any
// other number is refused before a store is touched.
constexpr std::array kDefaultFolders{3, 4, 5, 6, 9, 10, 11, 12, 13, 16};

// What find hands back: the store the entry id resolved in and the node within it.
struct Found {
    std::shared_ptr<StoreRef> store;
    NodeId node = 0;
};

// The profile's namespace: every member first passes enter with its own fault point, then builds
// folder or item objects over the profile's stores, sharing this object's connection and profile.
class NameSpace final : public OmObject<_NameSpace> {
public:
    NameSpace(std::shared_ptr<Connection> connection, pst::MailProfile profile)
        : OmObject(std::move(connection)), profile_(std::move(profile)) {}

    HRESULT get_Folders(_Folders** folders) override {
        if (!folders) return E_POINTER;
        *folders = nullptr;
        if (const HRESULT hr = enter("NameSpace.Folders"); FAILED(hr)) return hr;
        *folders = newStoreFolders(connection(), profile_);
        return S_OK;
    }

    HRESULT raw_GetDefaultFolder(OlDefaultFolders kind, MAPIFolder** folder) override {
        if (!folder) return E_POINTER;
        *folder = nullptr;
        if (const HRESULT hr = enter("NameSpace.GetDefaultFolder"); FAILED(hr)) return hr;
        if (std::find(kDefaultFolders.begin(), kDefaultFolders.end(), kind) == kDefaultFolders.end())
            return E_INVALIDARG;
        auto store = defaultStore(profile_);
        // No default store: no default folders, and no error.
        if (!store) return S_OK;
        NodeId node = 0;
        // The enum value reaches roleFolder by a plain cast to FolderRole; a store with no folder
        // for that role fails here, and its HRESULT is passed through.
        if (const HRESULT hr = store->file->roleFolder(static_cast<pst::FolderRole>(kind), node); FAILED(hr)) return hr;
        *folder = newFolder(connection(), FolderRef{std::move(store), node}, profile_);
        return S_OK;
    }

    HRESULT raw_GetFolderFromID(BSTR entryId, VARIANT storeId, MAPIFolder** folder) override {
        if (!folder) return E_POINTER;
        *folder = nullptr;
        if (const HRESULT hr = enter("NameSpace.GetFolderFromID"); FAILED(hr)) return hr;
        Found found;
        // Asking for the Folder kind means that a message's entry id yields MAPI_E_NOT_FOUND here
        // rather than a folder.
        if (const HRESULT hr = find(entryId, storeId, NodeKind::Folder, found); FAILED(hr)) return hr;
        *folder = newFolder(connection(), FolderRef{std::move(found.store), found.node}, profile_);
        return S_OK;
    }

    HRESULT raw_GetItemFromID(BSTR entryId, VARIANT storeId, IDispatch** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (const HRESULT hr = enter("NameSpace.GetItemFromID"); FAILED(hr)) return hr;
        Found found;
        if (const HRESULT hr = find(entryId, storeId, NodeKind::Message, found); FAILED(hr)) return hr;
        pst::MessageInfo info;
        // The message's class is read so that newItem can be given it; a failed read ends the call
        // with no item.
        if (const HRESULT hr = found.store->file->message(found.node, info); FAILED(hr)) return hr;
        *item = newItem(connection(), std::move(found.store), found.node, info.messageClass, profile_);
        return S_OK;
    }

    HRESULT raw_AddStore(VARIANT store) override {
        if (const HRESULT hr = enter("NameSpace.AddStore"); FAILED(hr)) return hr;
        if (store.vt != VT_BSTR) return E_INVALIDARG;
        const CString path(fromBstr(store.bstrVal).c_str());
        // Only absolute paths: a relative one would depend on the current
        // directory of whoever asks.
        if (path.IsEmpty() || path.GetString()[0] != u'/') return E_INVALIDARG;
        // A path already in the profile makes AddStore succeed without change, so adding the same
        // file twice leaves one service.
        if (profileHasPath(profile_, path)) return S_OK;
        std::shared_ptr<pst::PstStore> file;
        HRESULT hr = pst::PstStore::open(path, file);
        // MAPI_E_NOT_FOUND from open means there is no file yet, so a Unicode store is created and
        // opened again; any other open failure, or a failed create or second open, is returned.
        if (hr == MAPI_E_NOT_FOUND) {
            if (hr = pst::PstStore::createStore(path, pst::StoreFormat::Unicode, u"Personal Folders"); FAILED(hr))
                return hr;
            hr = pst::PstStore::open(path, file);
        }
        if (FAILED(hr)) return hr;
        pst::ServiceUid service{};
        const pst::StoreUid& uid = file->uid();
        // The record key is the file's store uid, the same value find matches an entry id's store
        // part against; PR_DEFAULT_STORE false leaves defaultStore, and so GetDefaultFolder, on
        // the store that was default before.
        const LONG error = pst::MailProfile(profile_).addService({{PR_SERVICE_NAME_A, std::string("MSUPST MS")},
                                                                  {PR_DISPLAY_NAME_W, file->displayName()},
                                                                  {PR_PST_PATH_A, path.toUtf8()},
                                                                  {PR_RECORD_KEY, pst::Binary(uid.begin(), uid.end())},
                                                                  {PR_DEFAULT_STORE, false}},
                                                                 service);
        // A nonzero Win32 error from the profile becomes an HRESULT, and the host is then not
        // refreshed.
        if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(error));
        pst::OutlookHost::instance().refresh();
        return S_OK;
    }

    HRESULT raw_RemoveStore(MAPIFolder* folder) override {
        if (const HRESULT hr = enter("NameSpace.RemoveStore"); FAILED(hr)) return hr;
        // folderOf yields nothing for a folder that was not made by this object model.
        const auto ref = folderOf(folder);
        if (!ref) return E_INVALIDARG;
        NodeId top = 0;
        // Only the store's IPM subtree folder names the store: any subfolder, or a store without
        // that role, gives E_INVALIDARG.
        if (FAILED(ref->store->file->roleFolder(pst::FolderRole::IpmSubtree, top)) || top != ref->node)
            return E_INVALIDARG;
        pst::MailProfile profile(profile_);
        // The service must still have a path in the profile, so removing the same store a second
        // time fails with E_INVALIDARG instead of reaching removeService.
        if (!profilePath(profile, ref->store->service)) return E_INVALIDARG;
        if (const LONG error = profile.removeService(ref->store->service); error != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(static_cast<DWORD>(error));
        // Outlook lets go of the file after its disconnect delay.
        pst::OutlookHost::instance().refresh();
        return S_OK;
    }

protected:
    bool knows(std::u16string_view name) const override { return namedAs(name, u"Class"); }
    HRESULT property(std::u16string_view, _variant_t& value) override {
        value = _variant_t(INT{olNamespace});
        return S_OK;
    }

private:
    // An object by the text of its entry id, in the store the optional store
    // id names: E_INVALIDARG for text that is no entry id, MAPI_E_NOT_FOUND
    // for one that names nothing of that kind in the profile's stores.
    HRESULT find(BSTR entryId, const VARIANT& storeId, NodeKind kind, Found& found) const {
        const auto id = pst::EntryId::fromText(CString(fromBstr(entryId).c_str()));
        // Both the parse and an exact length of 2 * kSize characters must hold, and the length is
        // taken from the BSTR itself.
        if (!id || SysStringLen(entryId) != 2 * pst::EntryId::kSize) return E_INVALIDARG;
        std::optional<pst::ServiceUid> service;
        // An empty variant searches every store; a text store id must be a store entry id (node 0)
        // of full length and limits the search to that service; any other variant type is refused.
        if (storeId.vt == VT_BSTR) {
            const auto store = pst::EntryId::fromText(CString(fromBstr(storeId.bstrVal).c_str()));
            if (!store || store->node != 0 || SysStringLen(storeId.bstrVal) != 2 * pst::EntryId::kSize)
                return E_INVALIDARG;
            service = store->store;
        } else if (storeId.vt != VT_EMPTY) {
            return E_INVALIDARG;
        }
        for (auto& store : profileStores(profile_)) {
            // A store qualifies when its file uid equals the id's store part and, if a store id
            // was given, its service is that one.
            if (store->file->uid() != id->store || (service && *service != store->service)) continue;
            NodeKind actual;
            NodeId node = 0;
            // The first qualifying store decides: a resolve failure or the wrong kind, such as a
            // folder id given to GetItemFromID, ends the search with MAPI_E_NOT_FOUND.
            if (FAILED(store->file->resolve(id->bytes(), actual, node)) || actual != kind) return MAPI_E_NOT_FOUND;
            found = Found{std::move(store), node};
            return S_OK;
        }
        return MAPI_E_NOT_FOUND;
    }

    // Kept for the object's life and handed to each folder and item object it makes.
    const pst::MailProfile profile_;
};

}  // namespace

_NameSpace* newNameSpace(std::shared_ptr<Connection> connection, pst::MailProfile profile) {
    return new NameSpace(std::move(connection), std::move(profile));
}

}  // namespace platform::outlookom
