/*
 * Implements MAPI's C entry points over platform::mapi and publishes them in mapi32Symbols under
 * the names a caller resolves, with the signatures of Mapi.h's function pointer types. MAPILogonEx
 * needs a prior successful MAPIInitialize, which only sets a process-wide flag. The buffer and row
 * functions hand off to the chain allocator. The Hr helpers are thin layers over the interfaces'
 * own GetProps, SetProps and table calls. The second half reads the mail client registrations in
 * the registry to list the library paths they name.
 */
#include "platform/mail/mapi/Mapi32.h"

#include "platform/mail/mapi/MapiBuffers.h"
#include "platform/mail/mapi/MapiObjects.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"

namespace platform::mapi {
namespace {

// The only ulVersion MAPIInitialize accepts.
constexpr ULONG kMapiInitVersion = 0;
// With this bit MAPILogonEx ignores any profile name and logs on to the default profile.
constexpr ULONG MAPI_USE_DEFAULT = 0x00000040;

// A null init counts as success. A wrong version returns before the flag is set, so it does not
// make a later logon possible.
HRESULT MAPIInitialize(void* init) {
    // Called again and again by the backup: each call is fine.
    if (init) {
        const auto* options = static_cast<const MAPIINIT_0*>(init);
        if (options->ulVersion != kMapiInitVersion) return MAPI_E_UNKNOWN_FLAGS;
    }
    setInitialized();
    return S_OK;
}

// The uiParam and password arguments are not read.
HRESULT MAPILogonEx(uintptr_t, void* profileName, void*, ULONG flags, IMAPISession** session) {
    if (!session) return MAPI_E_INVALID_PARAMETER;
    *session = nullptr;
    if (!initialized()) return MAPI_E_NOT_INITIALIZED;
    std::optional<pst::MailProfile> profile;
    if (profileName && !(flags & MAPI_USE_DEFAULT)) {
        // Wide text with MAPI_UNICODE; otherwise the narrow name is read as UTF-8.
        const std::u16string name = (flags & MAPI_UNICODE) ? std::u16string(static_cast<const char16_t*>(profileName))
                                                           : utf8ToUtf16(static_cast<const char*>(profileName));
        profile.emplace(name);
    } else {
        profile = pst::MailProfile::defaultProfile();
    }
    // A missing default profile and a named profile that does not exist both end as
    // MAPI_E_LOGON_FAILED.
    if (!profile || !profile->exists()) return MAPI_E_LOGON_FAILED;
    return newSession(*profile, session);
}

SCODE MAPIAllocateBuffer(ULONG size, void** buffer) {
    return allocateBuffer(size, buffer);
}

SCODE MAPIAllocateMore(ULONG size, void* parent, void** buffer) {
    return allocateMore(size, parent, buffer);
}

ULONG MAPIFreeBuffer(void* buffer) {
    return freeBuffer(buffer);
}

void FreeProws(LPSRowSet rows) {
    freeRows(rows);
}

// Asks GetProps for the one tag. On success the caller owns *value and frees it with
// MAPIFreeBuffer.
HRESULT HrGetOneProp(IMAPIProp* prop, ULONG tag, LPSPropValue* value) {
    if (!prop || !value) return MAPI_E_INVALID_PARAMETER;
    *value = nullptr;
    SPropTagArray tags{1, {tag}};
    ULONG count = 0;
    LPSPropValue values = nullptr;
    const HRESULT hr = prop->GetProps(&tags, 0, &count, &values);
    if (FAILED(hr)) return hr;
    // A missing property comes back as one PT_ERROR value. Its SCODE, such as MAPI_E_NOT_FOUND, is
    // returned, the buffer is freed, and *value stays null.
    if (count != 1 || PROP_TYPE(values[0].ulPropTag) == PT_ERROR) {
        const HRESULT error = count == 1 ? values[0].Value.err : MAPI_E_NOT_FOUND;
        freeBuffer(values);
        return error;
    }
    *value = values;
    return S_OK;
}

// Passes no problem array, so a failure shows only in the returned code.
HRESULT HrSetOneProp(IMAPIProp* prop, LPSPropValue value) {
    if (!prop || !value) return MAPI_E_INVALID_PARAMETER;
    return prop->SetProps(1, value, nullptr);
}

// A sink that hands every notification to the caller's function.
class CallbackSink final : public com::ComImpl<IMAPIAdviseSink> {
public:
    // The context is kept as given and handed back on each notification.
    CallbackSink(LPNOTIFCALLBACK callback, void* context)
        : ComImpl(com::Threading::Free), callback_(callback), context_(context) {}
    // The callback's LONG result is returned bit for bit as a ULONG.
    ULONG OnNotify(ULONG count, NOTIFICATION* notifications) override {
        return static_cast<ULONG>(callback_(context_, count, notifications));
    }

private:
    const LPNOTIFCALLBACK callback_;
    void* const context_;
};

// A null callback is refused; a null context is passed through unchanged.
HRESULT HrAllocAdviseSink(LPNOTIFCALLBACK callback, void* context, IMAPIAdviseSink** sink) {
    if (!callback || !sink) return MAPI_E_INVALID_PARAMETER;
    *sink = new CallbackSink(callback, context);
    return S_OK;
}

// The outputs are cleared and never filled; the work happens in validateIpmSubtree, which accepts
// only this layer's MsgStore.
HRESULT HrValidateIPMSubtree(IMsgStore* store, ULONG flags, ULONG* count, LPSPropValue* props, MAPIERROR** error) {
    if (!store) return MAPI_E_INVALID_PARAMETER;
    if (count) *count = 0;
    if (props) *props = nullptr;
    if (error) *error = nullptr;
    return validateIpmSubtree(store, flags);
}

// Reads the whole table in one QueryRows. A restriction or sort order is refused with
// MAPI_E_INVALID_PARAMETER.
HRESULT HrQueryAllRows(IMAPITable* table, LPSPropTagArray tags, SRestriction* restriction, SSortOrderSet* sort,
                       LONG maxRows, LPSRowSet* rows) {
    if (!table || !rows || restriction || sort) return MAPI_E_INVALID_PARAMETER;
    *rows = nullptr;
    if (tags)
        if (const HRESULT hr = table->SetColumns(tags, 0); FAILED(hr)) return hr;
    // Rewinds, so the rows start at the first one wherever an earlier call left the cursor.
    if (const HRESULT hr = table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr); FAILED(hr)) return hr;
    ULONG total = 0;
    if (const HRESULT hr = table->GetRowCount(0, &total); FAILED(hr)) return hr;
    // maxRows of 0 or below means no limit. With maxRows 10 and 12 rows, the call fails with
    // MAPI_E_NOT_ENOUGH_MEMORY and reads nothing.
    if (maxRows > 0 && total > static_cast<ULONG>(maxRows)) return MAPI_E_NOT_ENOUGH_MEMORY;
    // Never asks QueryRows for zero rows: an empty table is still queried for 1.
    return table->QueryRows(static_cast<LONG>(std::max<ULONG>(total, 1)), 0, rows);
}

template <class F>
FARPROC symbol(F* function) {
    return reinterpret_cast<FARPROC>(function);
}

// Opened under HKEY_LOCAL_MACHINE; each subkey is one mail client.
constexpr const char16_t* kMailClientsKey = u"SOFTWARE\\Clients\\Mail";
// Registry key names are at most 255 characters.
constexpr DWORD kNameChars = 256;

// Owns an open registry key and closes it on destruction. get() is null when the open failed, and
// nothing is closed then.
class Key {
public:
    Key(HKEY root, const std::u16string& path) {
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// A REG_SZ or REG_EXPAND_SZ value as it is written; empty for anything else.
std::u16string readText(HKEY key, const char16_t* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    // size is in bytes and may lack a terminator. For 10 bytes, 6 zeroed characters are allocated,
    // so the text always ends in a null.
    std::u16string text(size / sizeof(char16_t) + 1, u'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
        return {};
    // Cuts at the first null, which drops the terminator and anything stored after an embedded
    // null.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

}  // namespace

// Built on the first call and kept for the process. Names with an @ suffix carry the 32-bit
// stdcall decoration, whose number is the bytes of arguments: three 4-byte arguments give @12.
const modules::SymbolTable& mapi32Symbols() {
    static const modules::SymbolTable symbols = {
        {"MAPIInitialize", symbol(&MAPIInitialize)},
        {"MAPILogonEx", symbol(&MAPILogonEx)},
        {"MAPIAllocateBuffer", symbol(&MAPIAllocateBuffer)},
        {"MAPIAllocateMore", symbol(&MAPIAllocateMore)},
        {"MAPIFreeBuffer", symbol(&MAPIFreeBuffer)},
        {"FreeProws@4", symbol(&FreeProws)},
        {"HrGetOneProp@12", symbol(&HrGetOneProp)},
        {"HrSetOneProp@8", symbol(&HrSetOneProp)},
        {"HrAllocAdviseSink@12", symbol(&HrAllocAdviseSink)},
        {"HrValidateIPMSubtree@20", symbol(&HrValidateIPMSubtree)},
        {"HrQueryAllRows@24", symbol(&HrQueryAllRows)},
    };
    return symbols;
}

// Returns an empty list when the Mail key cannot be opened; clients are listed in registry
// enumeration order.
std::vector<std::u16string> mailClientLibraryPaths() {
    std::vector<std::u16string> clients;
    {
        // The block closes the Mail key before any client's own key is opened.
        const Key mail(HKEY_LOCAL_MACHINE, kMailClientsKey);
        if (!mail.get()) return {};
        // Enumeration ends at the first index that fails, which normally means no more subkeys.
        for (DWORD index = 0;; ++index) {
            char16_t name[kNameChars];
            // In: the buffer's size in characters. Out: the name's length without its terminator,
            // which emplace_back then uses.
            DWORD length = kNameChars;
            if (RegEnumKeyExW(mail.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            clients.emplace_back(name, length);
        }
    }
    std::vector<std::u16string> paths;
    for (const std::u16string& client : clients) {
        const Key key(HKEY_LOCAL_MACHINE, std::u16string(kMailClientsKey) + u"\\" + client);
        if (!key.get()) continue;
        // A client without a DLLPathEx text value, or with an empty one, adds no path.
        if (std::u16string path = readText(key.get(), u"DLLPathEx"); !path.empty()) paths.push_back(std::move(path));
    }
    return paths;
}

}  // namespace platform::mapi
