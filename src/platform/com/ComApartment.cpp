// Apartments per thread and the class table behind CoCreateInstance.
#include <map>
#include <mutex>

#include "platform/com/Com.h"
#include "platform/errors/Faults.h"
#include "platform/errors/LastError.h"
#include "platform/mail/oestore/StoreInterfaces.h"
#include "platform/mail/outlookom/OutlookApplication.h"
#include "platform/registry/Registry.h"

namespace {

// A thread's COM initialisation count and the model fixed by its first successful call.
struct Apartment {
    int count = 0;
    DWORD model = COINIT_MULTITHREADED;
};

// One per thread, so each thread's initialisation is counted separately.
thread_local Apartment apartment;

std::mutex classesMutex;

struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const {
        if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
        if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
        if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
        return false;
    }
};

// The platform's own classes are in the table from the start; whether one
// is installed is up to its key in HKCR.
std::map<CLSID, platform::com::ClassFactory, GuidLess>& classes() {
    // The function-local static is built on first use; later changes come only from registerClass
    // and unregisterClass.
    static std::map<CLSID, platform::com::ClassFactory, GuidLess> table{
        {CLSID_StoreNamespace, platform::oestore::storeNamespaceFactory()},
        {CLSID_OutlookApplication, platform::outlookom::createApplication},
    };
    return table;
}

std::u16string guidText(REFGUID guid) {
    char16_t text[39];
    StringFromGUID2(guid, text, 39);
    return text;
}

// The class's HKCR key must exist as well as its factory; the key is only opened to test that it
// is there.
bool classKeyExists(REFCLSID clsid) {
    const std::u16string path = u"CLSID\\" + guidText(clsid);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

}  // namespace

HRESULT CoInitializeEx(void*, DWORD coInit) {
    // A fault armed for this name makes the call fail with its code before the apartment changes.
    if (const HRESULT armed = platform::faults::check("CoInitializeEx"); armed != S_OK) return armed;
    // Only the apartment-threaded bit picks the model; e.g. OleInitialize followed by
    // CoInitializeEx(COINIT_MULTITHREADED) answers RPC_E_CHANGED_MODE and leaves the count as it
    // was.
    const DWORD model = coInit & COINIT_APARTMENTTHREADED;
    if (apartment.count > 0) {
        if (apartment.model != model) return RPC_E_CHANGED_MODE;
        ++apartment.count;
        return S_FALSE;
    }
    apartment.model = model;
    apartment.count = 1;
    return S_OK;
}

void CoUninitialize() {
    // Unpaired calls are ignored; the model is set again by the next first initialisation.
    if (apartment.count > 0) --apartment.count;
}

HRESULT OleInitialize(void*) {
    return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void OleUninitialize() {
    CoUninitialize();
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** object) {
    // *object is cleared before any check, so every failure leaves it null.
    if (!object) return E_POINTER;
    *object = nullptr;
    if (const HRESULT armed = platform::faults::check("CoCreateInstance"); armed != S_OK) return armed;
    if (!platform::com::comInitialized()) return CO_E_NOTINITIALIZED;
    if (outer) return CLASS_E_NOAGGREGATION;
    platform::com::ClassFactory factory;
    {
        std::lock_guard lock(classesMutex);
        const auto it = classes().find(clsid);
        // The factory is copied out so it runs without classesMutex held, and may itself register
        // or create classes.
        if (it != classes().end()) factory = it->second;
    }
    if (!factory || !classKeyExists(clsid)) return REGDB_E_CLASSNOTREG;
    IUnknown* made = nullptr;
    const HRESULT hr = factory(&made);
    if (FAILED(hr)) return hr;
    if (!made) return E_UNEXPECTED;
    // QueryInterface adds its own reference for the caller, so the factory's reference is released
    // whatever it answers.
    const HRESULT asked = made->QueryInterface(iid, object);
    made->Release();
    return asked;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
    if (!progId || !clsid) return E_INVALIDARG;
    if (!platform::com::comInitialized()) return CO_E_NOTINITIALIZED;
    const std::u16string path = std::u16string(progId) + u"\\CLSID";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return REGDB_E_CLASSNOTREG;
    char16_t text[64] = {};
    DWORD type = 0;
    // One character is held back so the terminator can be added after a value that fills the
    // buffer.
    DWORD size = sizeof text - sizeof(char16_t);
    const LONG read = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_SZ) return REGDB_E_CLASSNOTREG;
    // Terminates after exactly the bytes read, since a stored string may lack its own terminator.
    text[size / sizeof(char16_t)] = 0;
    CLSID parsed;
    if (FAILED(CLSIDFromString(text, &parsed))) return REGDB_E_CLASSNOTREG;
    *clsid = parsed;
    return S_OK;
}

namespace platform::com {

bool comInitialized() {
    return apartment.count > 0;
}

void registerClass(REFCLSID clsid, ClassFactory factory) {
    std::lock_guard lock(classesMutex);
    // Registering a class already in the table replaces its factory.
    classes()[clsid] = std::move(factory);
}

void unregisterClass(REFCLSID clsid) {
    std::lock_guard lock(classesMutex);
    classes().erase(clsid);
}

}  // namespace platform::com
