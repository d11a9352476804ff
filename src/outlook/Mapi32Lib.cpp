/*
 * Finds, loads and fronts the MAPI library of the machine's mail client. FindMailClients reads the
 * clients from the machine's registry. GetMapiDllPath picks Outlook's library, else the first one
 * listed, else mapi32.dll. Initialize loads that library and fetches its nine entry points through
 * GetProcAddress. Only an object whose load and lookups all succeed becomes registeredLibrary,
 * which each IMapi32Lib picks up when it is built. Shutdown frees the library and clears the
 * registration so that a new CMapi32Lib can register, and each IMapi32Lib call checks both the
 * library and its pointer before calling through.
 */
#include "Mapi32Lib.h"

#include <cstring>
#include <utility>

#include "OutlookErrors.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "shared/Paths.h"

namespace {

// The library every IMapi32Lib reaches; one at a time, like the MAPI
// session it serves.
CMapi32Lib* registeredLibrary = nullptr;

constexpr const char16_t* kOutlookClient = u"Microsoft Outlook";
constexpr const char16_t* kDefaultDll = u"mapi32.dll";
constexpr const char16_t* kMailClientsKey = u"SOFTWARE\\Clients\\Mail";
constexpr const char16_t* kMessagingKey = u"SOFTWARE\\Microsoft\\Windows Messaging Subsystem";
constexpr const char16_t* kMapiAppsKey = u"SOFTWARE\\Microsoft\\Windows Messaging Subsystem\\MSMapiApps";
// Read limit for the MAPIX value in characters, terminator included; a longer value fails the read
// and so counts as no default client.
constexpr DWORD kMapixChars = 20;
// Buffer for one subkey name in characters; a longer name makes RegEnumKeyExW fail, which ends the
// listing in subkeyNames.
constexpr DWORD kClientNameChars = 1024;

// Owns one opened registry key and closes it when destroyed. A failed open leaves it null and
// testing false, so callers test it before get(); copying is deleted so that the handle is closed
// only once.
class Key {
public:
    Key(HKEY root, const char16_t* path, REGSAM access) {
        if (RegOpenKeyExW(root, path, 0, access, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    explicit operator bool() const { return key_ != nullptr; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// The first call asks for the size, terminator counted, and the second fills the buffer. A result
// of 0, or one larger than the buffer, returns the text unexpanded.
CString expand(const CString& text) {
    const DWORD needed = ExpandEnvironmentStringsW(text, nullptr, 0);
    if (needed == 0) return text;
    std::u16string buffer(needed, u'\0');
    const DWORD written = ExpandEnvironmentStringsW(text, buffer.data(), needed);
    if (written == 0 || written > needed) return text;
    // The count includes the terminator: written 12 leaves 11 characters.
    buffer.resize(written - 1);
    return CString(buffer);
}

// A REG_SZ, or a REG_EXPAND_SZ with its variables expanded, of at most
// `maxChars` characters with its terminator (0: any length). Any other type
// or a failed read is empty.
CString readString(HKEY key, const char16_t* name, DWORD maxChars) {
    DWORD type = 0;
    DWORD size = 0;
    // With a limit there is a single read into a buffer of that size, and a larger value fails
    // with ERROR_MORE_DATA and gives empty. Without a limit, a first query learns the byte size.
    if (maxChars != 0) {
        size = maxChars * sizeof(char16_t);
    } else if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        return {};
    }
    std::vector<BYTE> bytes(size + sizeof(char16_t));
    if (RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS) return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
    // Cut at the first NUL, because the stored size usually counts the terminator: 10 bytes for
    // "abcd" plus its terminator give 5 characters, then length 4.
    std::u16string text(size / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return type == REG_EXPAND_SZ ? expand(CString(text)) : CString(text);
}

// Lists subkeys by index until RegEnumKeyExW stops succeeding, ERROR_NO_MORE_ITEMS at the end.
// `length` is reset each round because the call overwrites it with the name's length, terminator
// excluded.
std::vector<CString> subkeyNames(HKEY key) {
    std::vector<CString> names;
    std::u16string name(kClientNameChars, u'\0');
    for (DWORD index = 0;; ++index) {
        DWORD length = kClientNameChars;
        if (RegEnumKeyExW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name.substr(0, length));
    }
    return names;
}

// Outlook without a MAPI path of its own: MAPI's stub library serves the
// program as Outlook's when the program is listed under MSMapiApps. Opening
// the machine's registry does not check write access here (it is a file of
// root's), so it is the write that tells whether the entry is there.
bool registerAsOutlookApplication() {
    const Key apps(HKEY_LOCAL_MACHINE, kMapiAppsKey, KEY_SET_VALUE);
    if (!apps) return false;
    // The value is named after the running module's file name, and its data is the Outlook client
    // name.
    const CString valueName = extractFileName(getModulePath());
    const std::u16string data = kOutlookClient;
    // Size in bytes with the terminator: the 17 characters of the client name give (17 + 1) * 2 =
    // 36.
    const DWORD size = static_cast<DWORD>((data.size() + 1) * sizeof(char16_t));
    return RegSetValueExW(apps.get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), size) ==
           ERROR_SUCCESS;
}

// Casts the FARPROC to the field's own pointer type. A missing export leaves the field null, and
// GetProcAddress has already written its line.
template <class F>
void take(CMapi32Lib& library, F& field, const char* name) {
    field = reinterpret_cast<F>(library.GetProcAddress(name));
}

// Turns a function pointer into an integer for the %x dumps.
uintptr_t address(auto function) {
    return reinterpret_cast<uintptr_t>(function);
}

}  // namespace

// Loading happens at construction. A second object while one is registered only logs and stays
// without a library.
CMapi32Lib::CMapi32Lib() {
    Initialize();
}

std::vector<MailClientEntry> CMapi32Lib::FindMailClients() {
    std::vector<MailClientEntry> clients;
    std::vector<CString> names;
    {
        // The block closes the Clients\Mail key once its subkey names are read, before any client
        // key is opened.
        const Key mail(HKEY_LOCAL_MACHINE, kMailClientsKey, KEY_READ);
        if (!mail) {
            const Key messaging(HKEY_LOCAL_MACHINE, kMessagingKey, KEY_READ);
            // Only the first character of MAPIX is tested. A "1" yields the single Default entry
            // on mapi32.dll, and anything else yields an empty list.
            if (messaging && readString(messaging.get(), u"MAPIX", kMapixChars).Left(1) == u"1")
                clients.push_back({u"Default", kDefaultDll});
            return clients;
        }
        names = subkeyNames(mail.get());
    }
    bool outlookRegistered = false;
    bool outlookHasPath = false;
    for (const CString& name : names) {
        // Client names compare without case, so "microsoft outlook" also counts as Outlook.
        const bool isOutlook = name.CompareNoCase(kOutlookClient) == 0;
        outlookRegistered = outlookRegistered || isOutlook;
        const Key client(HKEY_LOCAL_MACHINE, CString(kMailClientsKey) + u"\\" + name, KEY_READ);
        if (!client) continue;
        const CString path = readString(client.get(), u"DLLPathEx", 0);
        // A client without a DLLPathEx value is left out of the list.
        if (path.IsEmpty()) continue;
        clients.push_back({name, path});
        outlookHasPath = outlookHasPath || isOutlook;
    }
    // Outlook listed without a DLLPathEx value gets mapi32.dll, but only if the MSMapiApps entry
    // could be written.
    if (outlookRegistered && !outlookHasPath && registerAsOutlookApplication())
        clients.push_back({kOutlookClient, kDefaultDll});
    return clients;
}

// Outlook wins wherever it sits: for clients [A, Outlook] Outlook's path is used, for [A, B] A's
// path, and for none mapi32.dll.
CString CMapi32Lib::GetMapiDllPath() {
    const std::vector<MailClientEntry> clients = FindMailClients();
    for (const MailClientEntry& client : clients)
        if (client.clientName.CompareNoCase(kOutlookClient) == 0) return client.dllPath;
    return clients.empty() ? CString(kDefaultDll) : clients.front().dllPath;
}

void CMapi32Lib::Initialize() {
    // A second object does not replace the registered one; its module stays null.
    if (registeredLibrary) {
        addOutlookError(u"[ CMapi32Lib::Initialize ] wrong using pattern, one object already exists");
        return;
    }
    const CString path = GetMapiDllPath();
    module = LoadLibraryW(path);
    // A library that loads but lacks an entry point stays loaded without being registered;
    // Shutdown frees it.
    if (module && LoadMAPIFunctions()) {
        registeredLibrary = this;
        return;
    }
    addOutlookError(u"[ CMapi32Lib::Initialize ] can't load library: path=%s", path.GetString());
}

// All nine are looked up even after a miss, so that the dump below shows every pointer.
bool CMapi32Lib::LoadMAPIFunctions() {
    take(*this, m_pfnMAPIInitialize, "MAPIInitialize");
    take(*this, m_pfnMAPILogonEx, "MAPILogonEx");
    take(*this, m_pfnFreeProws, "FreeProws@4");
    take(*this, m_pfnHrGetOneProp, "HrGetOneProp@12");
    take(*this, m_pfnHrSetOneProp, "HrSetOneProp@8");
    take(*this, m_pfnHrAllocAdviseSink, "HrAllocAdviseSink@12");
    take(*this, m_pfnMAPIFreeBuffer, "MAPIFreeBuffer");
    take(*this, m_pfnHrValidateIPMSubtree, "HrValidateIPMSubtree@20");
    take(*this, m_pfnHrQueryAllRows, "HrQueryAllRows@24");
    if (m_pfnMAPIInitialize && m_pfnMAPILogonEx && m_pfnFreeProws && m_pfnHrGetOneProp && m_pfnHrSetOneProp &&
        m_pfnHrAllocAdviseSink && m_pfnMAPIFreeBuffer && m_pfnHrValidateIPMSubtree && m_pfnHrQueryAllRows)
        return true;
    // The dump shows 0 for each entry point that was not found.
    addOutlookError(u"[ CMapi32Lib::LoadMAPIFunctions ] can't load all MAPI functions, pointers: <hr>");
    addOutlookError(u"m_pfnMAPIInitialize         = %x <hr>", address(m_pfnMAPIInitialize));
    addOutlookError(u"m_pfnMAPILogonEx            = %x <hr>", address(m_pfnMAPILogonEx));
    addOutlookError(u"m_pfnFreeProws              = %x <hr>", address(m_pfnFreeProws));
    addOutlookError(u"m_pfnHrGetOneProp           = %x <hr>", address(m_pfnHrGetOneProp));
    addOutlookError(u"m_pfnHrSetOneProp           = %x <hr>", address(m_pfnHrSetOneProp));
    addOutlookError(u"m_pfnHrAllocAdviseSink      = %x <hr>", address(m_pfnHrAllocAdviseSink));
    addOutlookError(u"m_pfnMAPIFreeBuffer         = %x <hr>", address(m_pfnMAPIFreeBuffer));
    addOutlookError(u"m_pfnHrValidateIPMSubtree   = %x <hr>", address(m_pfnHrValidateIPMSubtree));
    addOutlookError(u"m_pfnHrQueryAllRows\t\t\t= %x <hr>", address(m_pfnHrQueryAllRows));
    return false;
}

// Without a module the answer is null, with no line written.
FARPROC CMapi32Lib::GetProcAddress(const char* name) {
    if (!module) return nullptr;
    const FARPROC function = ::GetProcAddress(module, name);
    if (!function) {
        addOutlookError(u"[ CMapi32Lib::GetProcAddress ] can't load proc, name = ");
        // %S prints the narrow export name.
        addOutlookError(u"%S", name);
    }
    return function;
}

BOOL CMapi32Lib::Shutdown() {
    if (registeredLibrary == this) {
        // The module handle is cleared before freeing, so a second Shutdown finds nothing to free.
        const BOOL freed = FreeLibrary(std::exchange(module, nullptr));
        m_pfnMAPIInitialize = nullptr;
        m_pfnMAPILogonEx = nullptr;
        m_pfnFreeProws = nullptr;
        m_pfnHrGetOneProp = nullptr;
        m_pfnHrSetOneProp = nullptr;
        m_pfnHrAllocAdviseSink = nullptr;
        m_pfnMAPIFreeBuffer = nullptr;
        m_pfnHrValidateIPMSubtree = nullptr;
        m_pfnHrQueryAllRows = nullptr;
        registeredLibrary = nullptr;
        return freed;
    }
    // The line is written only when no object is registered at all.
    if (!registeredLibrary) addOutlookError(u"[ CMapi32Lib::Shutdown ] wrong using pattern, object not found");
    // Another object's library is not ours to free; a library of our own that
    // lacked an entry point was never registered and is freed here.
    const HMODULE own = std::exchange(module, nullptr);
    return own ? FreeLibrary(own) : FALSE;
}

// The registered library is captured when the handle is built. A handle made before Initialize
// succeeds keeps null and fails every call, which is why handles are built around single calls.
IMapi32Lib::IMapi32Lib() : m_pLibrary(registeredLibrary) {}

template <class F>
F IMapi32Lib::function(F CMapi32Lib::*field, const char16_t* tag) const {
    if (!m_pLibrary) {
        addOutlookError(tag);
        addOutlookError(u"m_pLibrary member pointer is NULL");
        return nullptr;
    }
    F f = m_pLibrary->*field;
    if (!f) {
        addOutlookError(tag);
        addOutlookError(u"function pointer is NULL");
    }
    return f;
}

HRESULT IMapi32Lib::MAPIInitialize(MAPIINIT_0* init) {
    const auto f = function(&CMapi32Lib::m_pfnMAPIInitialize, u"[ IMapi32Lib::MAPIInitialize ]");
    return f ? f(init) : E_FAIL;
}

HRESULT IMapi32Lib::MAPILogonEx(uintptr_t uiParam, void* profileName, void* password, ULONG flags,
                                IMAPISession** session) {
    const auto f = function(&CMapi32Lib::m_pfnMAPILogonEx, u"[ IMapi32Lib::MAPILogonEx ]");
    return f ? f(uiParam, profileName, password, flags, session) : E_FAIL;
}

// FreeProws has no result to report; when the function is missing, the rows are left as they are.
void IMapi32Lib::FreeProws(LPSRowSet rows) {
    if (const auto f = function(&CMapi32Lib::m_pfnFreeProws, u"[ IMapi32Lib::FreeProws ]")) f(rows);
}

HRESULT IMapi32Lib::HrGetOneProp(IMAPIProp* prop, ULONG tag, LPSPropValue* value) {
    const auto f = function(&CMapi32Lib::m_pfnHrGetOneProp, u"[ IMapi32Lib::HrGetOneProp ]");
    return f ? f(prop, tag, value) : E_FAIL;
}

HRESULT IMapi32Lib::HrSetOneProp(IMAPIProp* prop, LPSPropValue value) {
    const auto f = function(&CMapi32Lib::m_pfnHrSetOneProp, u"[ IMapi32Lib::HrSetOneProp ]");
    return f ? f(prop, value) : E_FAIL;
}

HRESULT IMapi32Lib::HrAllocAdviseSink(LPNOTIFCALLBACK callback, void* context, IMAPIAdviseSink** sink) {
    const auto f = function(&CMapi32Lib::m_pfnHrAllocAdviseSink, u"[ IMapi32Lib::HrAllocAdviseSink ]");
    return f ? f(callback, context, sink) : E_FAIL;
}

HRESULT IMapi32Lib::MAPIFreeBuffer(void* buffer) {
    const auto f = function(&CMapi32Lib::m_pfnMAPIFreeBuffer, u"[ IMapi32Lib::MAPIFreeBuffer ]");
    // MAPIFreeBuffer answers a ULONG, which is passed on as the HRESULT.
    return f ? static_cast<HRESULT>(f(buffer)) : E_FAIL;
}

HRESULT IMapi32Lib::HrValidateIPMSubtree(IMsgStore* store, ULONG flags, ULONG* count, LPSPropValue* values,
                                         MAPIERROR** error) {
    const auto f = function(&CMapi32Lib::m_pfnHrValidateIPMSubtree, u"[ IMapi32Lib::HrValidateIPMSubtree ]");
    return f ? f(store, flags, count, values, error) : E_FAIL;
}

HRESULT IMapi32Lib::HrQueryAllRows(IMAPITable* table, LPSPropTagArray tags, SRestriction* restriction,
                                   SSortOrderSet* sort, LONG maxRows, LPSRowSet* rows) {
    const auto f = function(&CMapi32Lib::m_pfnHrQueryAllRows, u"[ IMapi32Lib::HrQueryAllRows ]");
    return f ? f(table, tags, restriction, sort, maxRows, rows) : E_FAIL;
}
