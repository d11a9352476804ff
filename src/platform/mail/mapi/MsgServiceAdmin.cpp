/*
 * Serves IMsgServiceAdmin over its own copy of a mail profile: it lists the services as a fixed
 * table, adds, deletes and configures store services, and builds the rows of the session's stores
 * feed. A provider is known by its exact name in a list of three, which also sets the store format
 * that configuring requires. Profile texts may be held wide or narrow; text and givenText read
 * either form and return UTF-16. Configuring opens or creates the store file before the profile is
 * written, and both deleting and configuring refresh OutlookHost afterwards.
 */
#include "platform/mail/mapi/MsgServiceAdmin.h"

#include <array>

#include "platform/errors/Faults.h"
#include "platform/mail/mapi/MapiBuffers.h"
#include "platform/mail/pst/OutlookHost.h"
#include "platform/mail/pst/PstStore.h"
#include "platform/text/Utf.h"

namespace platform::mapi {
namespace {

using pst::Binary;
using pst::MailService;
using pst::PropertyBag;
using pst::PropValue;
using pst::PstStore;
using pst::ServiceUid;
using pst::StoreFormat;

struct Provider {
    const char16_t* name;
    StoreFormat format;
};
// The store format each known provider name requires.
constexpr std::array<Provider, 3> kProviders{{
    {u"MSUPST MS", StoreFormat::Unicode},
    {u"MSPST MS", StoreFormat::Ansi},
    {u"INTERSTOR", StoreFormat::Unicode},
}};
// Used wherever no display name is given or stored.
constexpr const char16_t* kDefaultDisplayName = u"Personal Folders";

// The narrow name columns are filled by lookUp from the wide values; PR_PST_PATH_A is stored
// directly as UTF-8.
const std::vector<ULONG> kServiceColumns{PR_SERVICE_UID,    PR_SERVICE_NAME_W, PR_SERVICE_NAME_A,
                                         PR_DISPLAY_NAME_W, PR_DISPLAY_NAME_A, PR_PST_PATH_A};

const Provider* provider(const std::u16string& name) {
    // An exact, case-sensitive match; an unknown name gives nullptr.
    for (const Provider& p : kProviders)
        if (name == p.name) return &p;
    return nullptr;
}

// A text property the profile may hold in either form.
std::optional<std::u16string> text(const PropertyBag& bag, ULONG wideTag) {
    // The wide form wins when both are present.
    if (const auto w = bag.find(wideTag); w != bag.end()) return std::get<std::u16string>(w->second);
    if (const auto a = bag.find(CHANGE_PROP_TYPE(wideTag, PT_STRING8)); a != bag.end())
        return utf8ToUtf16(std::get<std::string>(a->second));
    return std::nullopt;
}

std::u16string serviceName(const MailService& service) {
    // Empty when the service has neither form.
    return text(service.properties, PR_SERVICE_NAME_W).value_or(u"");
}

// What the profile keeps: texts as read, a caller's text as either form.
std::optional<std::u16string> givenText(ULONG count, LPSPropValue props, ULONG wideTag) {
    // The first matching entry in array order wins, wide or narrow; an entry that fails to convert
    // is skipped.
    for (ULONG i = 0; i < count; ++i) {
        PropValue value;
        if (props[i].ulPropTag == wideTag && SUCCEEDED(fromSPropValue(props[i], value)))
            return std::get<std::u16string>(value);
        if (props[i].ulPropTag == CHANGE_PROP_TYPE(wideTag, PT_STRING8) && SUCCEEDED(fromSPropValue(props[i], value)))
            return utf8ToUtf16(std::get<std::string>(value));
    }
    return std::nullopt;
}

Binary uidBytes(const ServiceUid& uid) {
    return Binary(uid.begin(), uid.end());
}

class ServiceAdmin final : public com::ComImpl<IMsgServiceAdmin> {
public:
    explicit ServiceAdmin(pst::MailProfile profile) : ComImpl(com::Threading::Free), profile_(std::move(profile)) {}

    HRESULT GetMsgServiceTable(ULONG, IMAPITable** table) override {
        if (!table) return MAPI_E_INVALID_PARAMETER;
        std::vector<PropertySource> rows;
        // Each call builds a fixed table that does not follow later profile changes.
        for (const MailService& service : profile_.services()) {
            PropertyBag bag{{PR_SERVICE_UID, uidBytes(service.uid)}};
            // Properties are set only when present, so a missing one comes back as a PT_ERROR
            // column.
            if (const std::u16string name = serviceName(service); !name.empty()) bag[PR_SERVICE_NAME_W] = name;
            if (const auto name = displayName(service)) bag[PR_DISPLAY_NAME_W] = *name;
            if (const auto path = storePath(service)) bag[PR_PST_PATH_A] = path->toUtf8();
            rows.push_back(bagSource(std::move(bag)));
        }
        *table = newTable(std::move(rows), kServiceColumns);
        return S_OK;
    }

    HRESULT CreateMsgService(const void* serviceName, const void* displayName, uintptr_t, ULONG flags) override {
        if (!serviceName) return MAPI_E_INVALID_PARAMETER;
        if (const HRESULT hr = faults::check("MAPI.CreateMsgService"); FAILED(hr)) return hr;
        // MAPI_UNICODE selects char16_t text; otherwise the text is read as UTF-8.
        const auto read = [flags](const void* text) {
            return (flags & MAPI_UNICODE) ? std::u16string(static_cast<const char16_t*>(text))
                                          : utf8ToUtf16(static_cast<const char*>(text));
        };
        const std::u16string name = read(serviceName);
        // An unknown provider is rejected before its own fault point is asked.
        if (!provider(name)) return MAPI_E_NOT_FOUND;
        if (const HRESULT hr = faults::check("MAPI.Provider." + utf16ToUtf8(name)); FAILED(hr)) return hr;
        ServiceUid uid{};
        // The service name is stored narrow and the display name wide.
        const PropertyBag section{{PR_SERVICE_NAME_A, utf16ToUtf8(name)},
                                  {PR_DISPLAY_NAME_W, displayName ? read(displayName) : kDefaultDisplayName}};
        return profile_.addService(section, uid) == ERROR_SUCCESS ? S_OK : MAPI_E_CALL_FAILED;
    }

    HRESULT DeleteMsgService(LPMAPIUID uid) override {
        if (!uid) return MAPI_E_INVALID_PARAMETER;
        if (const HRESULT hr = faults::check("MAPI.DeleteMsgService"); FAILED(hr)) return hr;
        const auto service = find(*uid);
        if (!service) return MAPI_E_NOT_FOUND;
        if (profile_.removeService(service->uid) != ERROR_SUCCESS) return MAPI_E_CALL_FAILED;
        // A running Outlook keeps the file for its disconnect delay.
        pst::OutlookHost::instance().refresh();
        return S_OK;
    }

    HRESULT ConfigureMsgService(LPMAPIUID uid, uintptr_t, ULONG, ULONG count, LPSPropValue props) override;

private:
    std::optional<MailService> find(const MAPIUID& uid) const {
        // Yields the first service whose uid bytes equal the given MAPIUID.
        for (MailService& service : profile_.services())
            if (std::equal(service.uid.begin(), service.uid.end(), uid.ab)) return std::move(service);
        return std::nullopt;
    }

    pst::MailProfile profile_;
};

HRESULT ServiceAdmin::ConfigureMsgService(LPMAPIUID uid, uintptr_t, ULONG, ULONG count, LPSPropValue props) {
    // At most 65536 properties are accepted, and a nonzero count needs an array.
    if (!uid || (count && !props) || count > (1u << 16)) return MAPI_E_INVALID_PARAMETER;
    if (const HRESULT hr = faults::check("MAPI.ConfigureMsgService"); FAILED(hr)) return hr;
    const auto service = find(*uid);
    if (!service) return MAPI_E_NOT_FOUND;
    const Provider* kind = provider(serviceName(*service));
    // A service whose name is not a known provider cannot be configured.
    if (!kind) return MAPI_E_NO_SUPPORT;
    const auto given = givenText(count, props, PR_PST_PATH_W);
    // A given path overrides the stored one.
    const std::optional<CString> path = given ? std::optional<CString>(CString(given->c_str())) : storePath(*service);
    if (!path || path->IsEmpty()) return MAPI_E_UNCONFIGURED;
    const std::u16string name =
        givenText(count, props, PR_DISPLAY_NAME_W).value_or(displayName(*service).value_or(kDefaultDisplayName));

    // The file is checked (or made) before the profile changes, so a file
    // that is no store leaves the service as it was.
    std::shared_ptr<PstStore> store;
    HRESULT hr = PstStore::open(*path, store);
    // Only MAPI_E_NOT_FOUND leads to creating the file; any other open failure is returned as is.
    if (hr == MAPI_E_NOT_FOUND) {
        if (FAILED(hr = PstStore::createStore(*path, kind->format, name))) return hr;
        hr = PstStore::open(*path, store);
    }
    if (FAILED(hr)) return hr;
    // An ANSI provider requires an ANSI file; the Unicode providers accept either format.
    if (kind->format == StoreFormat::Ansi && store->format() != StoreFormat::Ansi) return MAPI_E_VERSION;
    // The store's uid becomes the service's PR_RECORD_KEY.
    const PropertyBag section{{PR_PST_PATH_A, path->toUtf8()},
                              {PR_DISPLAY_NAME_W, name},
                              {PR_RECORD_KEY, Binary(store->uid().begin(), store->uid().end())}};
    store.reset();
    if (profile_.setServiceProperties(service->uid, section) != ERROR_SUCCESS) return MAPI_E_CALL_FAILED;
    // A running Outlook takes hold of the new store as it does of every one.
    pst::OutlookHost::instance().refresh();
    return S_OK;
}

}  // namespace

IMsgServiceAdmin* newServiceAdmin(const pst::MailProfile& profile) {
    // The admin object keeps its own copy of the profile.
    return new ServiceAdmin(profile);
}

std::optional<CString> storePath(const MailService& service) {
    // Either form of the path is accepted; nullopt when the service has neither.
    const auto path = text(service.properties, PR_PST_PATH_W);
    if (!path) return std::nullopt;
    return CString(path->c_str());
}

std::optional<std::u16string> displayName(const MailService& service) {
    return text(service.properties, PR_DISPLAY_NAME_W);
}

std::vector<FeedRow> storeRows(const pst::MailProfile& profile) {
    std::vector<FeedRow> rows;
    for (const MailService& service : profile.services()) {
        // Only services that have a path or a known provider name become store rows.
        if (!storePath(service) && !provider(serviceName(service))) continue;
        PropertyBag bag = service.properties;
        bag[PR_ENTRYID] = pst::EntryId{service.uid, 0}.bytes();
        bag[PR_SERVICE_UID] = uidBytes(service.uid);
        // try_emplace adds the default-store flag and display name only when the profile lacks
        // them.
        bag.try_emplace(PR_DEFAULT_STORE, false);
        bag.try_emplace(PR_DISPLAY_NAME_W, std::u16string(kDefaultDisplayName));
        // The uid bytes are the feed key, so a service is followed across reloads even when its
        // properties change.
        rows.push_back({uidBytes(service.uid), std::move(bag)});
    }
    return rows;
}

}  // namespace platform::mapi
