#pragma once
// What the object model's objects share: the connection to the emulated
// Outlook, the stores as the profile names them, and the base that answers
// IUnknown, IDispatch, the thread rule, the disconnection and the fault
// points.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/ComObject.h"
#include "platform/errors/Faults.h"
#include "platform/mail/outlookom/OutlookInterfaces.h"
#include "platform/mail/pst/MailProfile.h"
#include "platform/mail/pst/PstStore.h"

namespace platform::outlookom {

// One start of Outlook by the automation, shared by every object made while
// it lasts; it ends with the last object or when Outlook quits.
class Connection {
public:
    // The current connection, or a new one that starts Outlook unless it runs.
    static std::shared_ptr<Connection> acquire();
    static void quit();

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    bool connected() const { return connected_; }

private:
    Connection() = default;
    void detach();

    std::atomic<bool> connected_{true};
    std::atomic<bool> attached_{true};
};

// A store of the profile: its file, its service and the name its top folder
// shows.
struct StoreRef {
    std::shared_ptr<pst::PstStore> file;
    pst::ServiceUid service{};
    std::u16string displayName;

    // The text of the store's entry id (its service UID with node 0).
    CString storeId() const { return pst::EntryId{service, 0}.text(); }
};

struct FolderRef {
    std::shared_ptr<StoreRef> store;
    pst::NodeId node = 0;
};

// The profile's stores whose files open, in profile order.
std::vector<std::shared_ptr<StoreRef>> profileStores(const pst::MailProfile& profile);
// The store with `default` set; null when there is none.
std::shared_ptr<StoreRef> defaultStore(const pst::MailProfile& profile);

// The path of a profile service's store file; whether a service names `path`.
std::optional<CString> profilePath(const pst::MailProfile& profile, const pst::ServiceUid& service);
bool profileHasPath(const pst::MailProfile& profile, const CString& path);

// Names compare as the object model's look-up does (A-Z folded).
bool namedAs(std::u16string_view name, std::u16string_view wanted);

// The DISPIDs of the names an object knows (A-Z folded); DISP_E_UNKNOWNNAME
// with -1 for any other. And the name behind a DISPID (empty for none).
HRESULT dispatchIds(LPOLESTR* names, UINT count, DISPID* ids, const std::function<bool(std::u16string_view)>& known);
std::u16string_view dispatchNameOf(DISPID id);

// The base of every object: the interfaces it speaks (IUnknown and IDispatch
// are the first one's), checks before each call and property reads by name.
template <class First, class... Rest>
class OmObject : public First, public Rest..., public com::ComObject {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch)
            *object = static_cast<First*>(this);
        else
            *object = interfaceFor(iid);
        if (!*object) return E_NOINTERFACE;
        addReference();
        return S_OK;
    }
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }

    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (const HRESULT hr = enter(nullptr); FAILED(hr)) return hr;
        return dispatchIds(names, count, ids, [this](std::u16string_view name) { return knows(name); });
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result, EXCEPINFO*,
                   UINT*) override {
        if (const HRESULT hr = enter(nullptr); FAILED(hr)) return hr;
        const std::u16string_view name = dispatchNameOf(id);
        if (name.empty() || !knows(name) || !(flags & DISPATCH_PROPERTYGET) || (parameters && parameters->cArgs != 0))
            return DISP_E_MEMBERNOTFOUND;
        _variant_t value;
        if (const HRESULT hr = property(name, value); FAILED(hr)) return hr;
        if (result) {
            *result = static_cast<VARIANT&>(value);
            value.vt = VT_EMPTY;
        }
        return S_OK;
    }

protected:
    explicit OmObject(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

    // What every call asks first: the owning thread, a live connection, then
    // the member's fault point ("Outlook.<point>") when one is named.
    HRESULT enter(const char* point) const {
        if (const HRESULT hr = checkThread(); FAILED(hr)) return hr;
        if (!connection_->connected()) return RPC_E_DISCONNECTED;
        return point ? faults::check(std::string("Outlook.") + point) : S_OK;
    }
    // The listed interfaces; items answer only the one of their class.
    virtual void* interfaceFor(REFIID iid) {
        if (iid == com::iidOf<First>()) return static_cast<First*>(this);
        void* found = nullptr;
        (void)((iid == com::iidOf<Rest>() && (found = static_cast<Rest*>(this))) || ...);
        return found;
    }
    // The properties IDispatch reads by name.
    virtual bool knows(std::u16string_view name) const = 0;
    virtual HRESULT property(std::u16string_view name, _variant_t& value) = 0;

    const std::shared_ptr<Connection>& connection() const { return connection_; }

private:
    const std::shared_ptr<Connection> connection_;
};

// Makers of the objects; each hands back one reference.
_NameSpace* newNameSpace(std::shared_ptr<Connection> connection, pst::MailProfile profile);
MAPIFolder* newFolder(std::shared_ptr<Connection> connection, FolderRef folder, pst::MailProfile profile);
_Folders* newStoreFolders(std::shared_ptr<Connection> connection, pst::MailProfile profile);
_Folders* newSubfolders(std::shared_ptr<Connection> connection, FolderRef parent, pst::MailProfile profile);
_Items* newItems(std::shared_ptr<Connection> connection, FolderRef folder, pst::MailProfile profile);
IDispatch* newItem(std::shared_ptr<Connection> connection, std::shared_ptr<StoreRef> store, pst::NodeId node,
                   const std::u16string& messageClass, pst::MailProfile profile);

RecurrencePattern* newRecurrencePattern(std::shared_ptr<Connection> connection, LONG type);
Links* newLinks(std::shared_ptr<Connection> connection, std::vector<pst::Binary> entryIds, pst::MailProfile profile);

// The folder behind one of our MAPIFolder objects; nothing for another object.
std::optional<FolderRef> folderOf(MAPIFolder* folder);

// Turns between the store's values and variants.
_variant_t toVariant(const std::optional<pst::PropValue>& value, ULONG tag);
_bstr_t toBstr(const std::u16string& text);
std::u16string fromBstr(BSTR text);

}  // namespace platform::outlookom
