// The application object and how the class table makes it.
#include <vector>

#include "platform/files/FileApi.h"
#include "platform/mail/mapi/Mapi.h"
#include "platform/mail/outlookom/Events.h"
#include "platform/mail/outlookom/ObjectModel.h"
#include "platform/mail/outlookom/OutlookApplication.h"
#include "platform/registry/Registry.h"

namespace platform::outlookom {
namespace {

// The server program the class registration names must be there: the
// registration alone is no installation.
bool serverInstalled() {
    HKEY key = nullptr;
    // A missing or unreadable class registration means Outlook is not there, so the caller reports
    // the class as not registered.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{0006F03A-0000-0000-C000-000000000046}\\LocalServer32", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    std::vector<BYTE> data;
    // The first query passes no buffer and only learns the type and the byte size. Only a string
    // value is accepted.
    bool found = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ;
    if (found) {
        // One spare UTF-16 unit gives room for a terminator, in case the stored bytes lack one.
        data.resize(size + sizeof(char16_t));
        found = RegQueryValueExW(key, nullptr, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    if (!found) return false;
    std::u16string path;
    // Bytes are paired little-endian into UTF-16 units. Reading stops at the first null or at the
    // reported byte count, whichever comes first; an odd last byte is ignored.
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (!c) break;
        path += c;
    }
    // An empty path, or one naming no existing file, counts as not installed.
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class Application final : public OmObject<_Application, IConnectionPointContainer> {
public:
    explicit Application(std::shared_ptr<Connection> connection)
        : OmObject(std::move(connection)), events_(EventSource::make(DIID_ApplicationEvents)) {}
    // Releases every advised sink now, without waiting for the source's own destructor.
    ~Application() override { events_->clear(); }

    HRESULT FindConnectionPoint(REFIID events, IConnectionPoint** point) override {
        if (const HRESULT hr = enter(nullptr); FAILED(hr)) return hr;
        return findConnectionPoint(events_, this, events, point);
    }

    HRESULT raw_GetNamespace(BSTR type, _NameSpace** ns) override {
        if (!ns) return E_POINTER;
        *ns = nullptr;
        if (const HRESULT hr = enter("Application.GetNamespace"); FAILED(hr)) return hr;
        // Only the exact, case-sensitive type "MAPI" is accepted.
        if (fromBstr(type) != u"MAPI") return E_INVALIDARG;
        auto profile = pst::MailProfile::defaultProfile();
        // Without a default profile that exists, logon fails, as a real logon would.
        if (!profile || !profile->exists()) return MAPI_E_LOGON_FAILED;
        *ns = newNameSpace(connection(), std::move(*profile));
        return S_OK;
    }

protected:
    bool knows(std::u16string_view name) const override { return namedAs(name, u"Class"); }
    // Reached only for names that knows admits, which is only "Class", so every answer is
    // olApplication.
    HRESULT property(std::u16string_view, _variant_t& value) override {
        value = _variant_t(INT{olApplication});
        return S_OK;
    }

private:
    const std::shared_ptr<EventSource> events_;
};

}  // namespace

HRESULT createApplication(IUnknown** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The fault check runs before the install check, so an injected failure shows even where the
    // server is missing.
    if (const HRESULT hr = faults::check("Outlook.Start"); FAILED(hr)) return hr;
    if (!serverInstalled()) return REGDB_E_CLASSNOTREG;
    *object = static_cast<_Application*>(new Application(Connection::acquire()));
    return S_OK;
}

}  // namespace platform::outlookom
