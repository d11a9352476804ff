// The automation's hold on the emulated Outlook, the profile's stores, the
// DISPIDs and the value turns the objects share.
#include <array>
#include <mutex>

#include "platform/mail/outlookom/Events.h"
#include "platform/mail/outlookom/ObjectModel.h"
#include "platform/mail/pst/OutlookHost.h"
#include "platform/mail/pst/PropertyMap.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/text/Utf.h"

namespace platform::outlookom {
namespace {

// Guards current, so acquire and quit never race over which connection is live.
std::mutex connectionMutex;
// Held weakly: the connection lasts only as long as some object model object holds it.
std::weak_ptr<Connection> current;

// Names beyond the mapped properties that objects answer by IDispatch.
constexpr std::array<const char16_t*, 3> kObjectNames{u"Class", u"DefaultItemType", u"Count"};

// Folds only ASCII a–z, so name matching is case-insensitive for ASCII letters only.
char16_t foldAZ(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool equalFolded(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldAZ(a[i]) != foldAZ(b[i])) return false;
    return true;
}

// The ANSI path property is preferred and read as UTF-8. The wide one is the fallback. A service
// with neither holds no store file.
std::optional<CString> servicePath(const pst::MailService& service) {
    if (const auto it = service.properties.find(PR_PST_PATH_A); it != service.properties.end())
        return CString(utf8ToUtf16(std::get<std::string>(it->second)).c_str());
    if (const auto it = service.properties.find(PR_PST_PATH_W); it != service.properties.end())
        return CString(std::get<std::u16string>(it->second).c_str());
    return std::nullopt;
}

}  // namespace

// Every object made while the connection lives shares it. After a quit, or once all holders are
// gone, the next call makes a fresh one and attaches automation again.
std::shared_ptr<Connection> Connection::acquire() {
    std::lock_guard lock(connectionMutex);
    if (auto live = current.lock(); live && live->connected()) return live;
    std::shared_ptr<Connection> made(new Connection);
    pst::OutlookHost::instance().attachAutomation();
    current = made;
    return made;
}

// Marks the live connection disconnected and detaches it at once, even though objects may still
// hold it. Resetting current makes the next acquire start over.
void Connection::quit() {
    std::lock_guard lock(connectionMutex);
    const auto live = current.lock();
    current.reset();
    if (!live) return;
    live->connected_ = false;
    live->detach();
}

Connection::~Connection() {
    detach();
}

// The exchange lets only the first of quit and the destructor call detachAutomation, so each
// attach is matched by at most one detach.
void Connection::detach() {
    if (attached_.exchange(false)) pst::OutlookHost::instance().detachAutomation();
}

void quitOutlook() {
    // One step on the UI thread: work that a Quit handler posts there runs
    // once Outlook is gone, as it would after the real process ended. The
    // gone server holds no sink any more.
    const auto quit = [] {
        fireQuit();
        Connection::quit();
        dropAllSinks();
    };
    UiDispatcher* ui = uiDispatcher();
    // Without a dispatcher, or when sendSync does not run the step, the step runs on the calling
    // thread.
    if (!ui || !ui->sendSync(quit)) quit();
}

// Each store file is opened anew on every call. Services without a path, or whose file fails to
// open, are skipped. The service's display name wins over the file's own.
std::vector<std::shared_ptr<StoreRef>> profileStores(const pst::MailProfile& profile) {
    std::vector<std::shared_ptr<StoreRef>> stores;
    for (const pst::MailService& service : profile.services()) {
        const auto path = servicePath(service);
        if (!path) continue;
        std::shared_ptr<pst::PstStore> file;
        // A store whose file is gone or damaged shows no folders.
        if (FAILED(pst::PstStore::open(*path, file))) continue;
        auto store = std::make_shared<StoreRef>();
        store->file = std::move(file);
        store->service = service.uid;
        const auto name = service.properties.find(PR_DISPLAY_NAME_W);
        store->displayName =
            name != service.properties.end() ? std::get<std::u16string>(name->second) : store->file->displayName();
        stores.push_back(std::move(store));
    }
    return stores;
}

// The first service flagged as the default store is the one wanted. Null is returned when no
// service is flagged or its file does not open.
std::shared_ptr<StoreRef> defaultStore(const pst::MailProfile& profile) {
    std::optional<pst::ServiceUid> wanted;
    for (const pst::MailService& service : profile.services()) {
        const auto it = service.properties.find(PR_DEFAULT_STORE);
        if (it != service.properties.end() && std::holds_alternative<bool>(it->second) && std::get<bool>(it->second)) {
            wanted = service.uid;
            break;
        }
    }
    if (!wanted) return nullptr;
    for (auto& store : profileStores(profile))
        if (store->service == *wanted) return store;
    return nullptr;
}

std::optional<CString> profilePath(const pst::MailProfile& profile, const pst::ServiceUid& service) {
    for (const pst::MailService& s : profile.services())
        if (s.uid == service) return servicePath(s);
    return std::nullopt;
}

bool profileHasPath(const pst::MailProfile& profile, const CString& path) {
    for (const pst::MailService& s : profile.services())
        if (servicePath(s) == path) return true;
    return false;
}

// Mapped properties get their index plus one. The extra names follow them. With a 40-entry map,
// "Class" is 41, "DefaultItemType" is 42 and "Count" is 43, and an unknown name is 0.
DISPID dispatchIdOf(std::u16string_view name) {
    const auto& map = pst::propertyMap();
    for (size_t i = 0; i < map.size(); ++i)
        if (equalFolded(map[i].name, name)) return static_cast<DISPID>(i + 1);
    for (size_t i = 0; i < kObjectNames.size(); ++i)
        if (equalFolded(kObjectNames[i], name)) return static_cast<DISPID>(map.size() + i + 1);
    return 0;
}

std::u16string_view dispatchNameOf(DISPID id) {
    const auto& map = pst::propertyMap();
    if (id >= 1 && static_cast<size_t>(id) <= map.size()) return map[id - 1].name;
    // For id 0 or below the unsigned subtraction wraps, which is why id >= 1 is checked again.
    // With a 40-entry map, id 43 gives extra 2, which is "Count".
    const size_t extra = static_cast<size_t>(id) - map.size() - 1;
    if (id >= 1 && extra < kObjectNames.size()) return kObjectNames[extra];
    return {};
}

// Every name is still given an id. A name the object does not know, or one without a DISPID, gets
// -1 and makes the whole call return DISP_E_UNKNOWNNAME.
HRESULT dispatchIds(LPOLESTR* names, UINT count, DISPID* ids, const std::function<bool(std::u16string_view)>& known) {
    if (!names || !ids) return E_POINTER;
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
        const std::u16string_view name = names[i] ? std::u16string_view(names[i]) : std::u16string_view();
        ids[i] = known(name) ? dispatchIdOf(name) : 0;
        if (ids[i] == 0) {
            ids[i] = -1;
            result = DISP_E_UNKNOWNNAME;
        }
    }
    return result;
}

bool namedAs(std::u16string_view name, std::u16string_view wanted) {
    return equalFolded(name, wanted);
}

_bstr_t toBstr(const std::u16string& text) {
    _bstr_t owned;
    // The explicit length keeps embedded nulls. Attach hands the new string to the _bstr_t without
    // copying it.
    owned.Attach(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    return owned;
}

std::u16string fromBstr(BSTR text) {
    // The length comes from the BSTR itself, so embedded nulls survive. A null BSTR reads as
    // empty.
    return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

// The type is taken from the tag, not the value. A missing value becomes that type's default (an
// empty string, 0, false, or localOleDate of nothing). Types not listed give an empty variant.
_variant_t toVariant(const std::optional<pst::PropValue>& value, ULONG tag) {
    switch (PROP_TYPE(tag)) {
        case PT_SYSTIME:
            return _variant_t(pst::localOleDate(value ? std::optional(std::get<FILETIME>(*value)) : std::nullopt),
                              VT_DATE);
        case PT_UNICODE:
            return _variant_t(toBstr(value ? std::get<std::u16string>(*value) : std::u16string()));
        case PT_LONG:
            return _variant_t(static_cast<INT>(value ? std::get<int32_t>(*value) : 0));
        case PT_BOOLEAN:
            return _variant_t(value ? std::get<bool>(*value) : false);
        default:
            return _variant_t();
    }
}

}  // namespace platform::outlookom
