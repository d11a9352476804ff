#pragma once
// The small part of COM the program relies on: result codes, GUIDs,
// interfaces with their ids, apartments and creating registered classes.
// Objects that the layer emulates derive from platform/com/ComObject.h.
#include <functional>

#include "platform/text/WinTypes.h"

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
inline constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = static_cast<HRESULT>(0x80080005);
inline constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);
inline constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108);
inline constexpr HRESULT RPC_E_WRONG_THREAD = static_cast<HRESULT>(0x8001010E);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
inline constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008);
inline constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000A);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);

// A Win32 error code as an HRESULT of facility 7; 0 stays S_OK.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
    return static_cast<HRESULT>(error) <= 0 ? static_cast<HRESULT>(error)
                                            : static_cast<HRESULT>((error & 0x0000FFFF) | (7u << 16) | 0x80000000u);
}

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

struct GUID {
    DWORD Data1 = 0;
    WORD Data2 = 0;
    WORD Data3 = 0;
    BYTE Data4[8] = {};
};

inline bool operator==(const GUID& a, const GUID& b) {
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3;
}

inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

inline constexpr GUID GUID_NULL{};

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;
using LPOLESTR = char16_t*;
using LPCOLESTR = const char16_t*;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case digits; the
// length written with its terminator, 0 when `size` is below 39.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int size);
// The braced form, any case; CO_E_CLASSSTRING for anything else.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);

inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The base of every interface: reference counting and asking for another
// interface of the same object. The object deletes itself when the last
// reference is released.
class IUnknown {
public:
    // S_OK with a new reference in *object when the object speaks `iid`;
    // E_NOINTERFACE with *object null when it does not; E_POINTER for a null
    // out pointer.
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

inline constexpr IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Makes objects of one class, as an in-process library hands it out.
class IClassFactory : public IUnknown {
public:
    // A new object asked for `iid`; CLASS_E_NOAGGREGATION with an outer
    // object.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    // Keeps the library loaded while locked (counted).
    virtual HRESULT LockServer(BOOL lock) = 0;
};

namespace platform::com {

// The id of an interface type, declared next to the interface. An interface
// without one cannot be asked for by type (it does not compile).
template <class Interface>
struct InterfaceId;

template <>
struct InterfaceId<IUnknown> {
    static constexpr IID value = IID_IUnknown;
};

template <>
struct InterfaceId<IClassFactory> {
    static constexpr IID value = IID_IClassFactory;
};

template <class Interface>
constexpr const IID& iidOf() {
    return InterfaceId<Interface>::value;
}

}  // namespace platform::com

// Holds one reference to an interface: copying adds a reference, destruction
// releases it.
template <class T>
class CComPtr {
public:
    CComPtr() = default;
    CComPtr(const CComPtr& other) : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    CComPtr& operator=(const CComPtr& other) {
        // Read before releasing: `other` may be this pointer itself.
        T* const p = other.p_;
        if (p) p->AddRef();
        Release();
        p_ = p;
        return *this;
    }
    ~CComPtr() { Release(); }

    // Takes over a reference the caller owns.
    void Attach(T* p) {
        Release();
        p_ = p;
    }
    void Release() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    // For an out parameter; must be empty.
    T** operator&() { return &p_; }
    T* operator->() const { return p_; }
    operator T*() const { return p_; }

    // Another interface of the same object, by the interface's id.
    template <class Q>
    HRESULT QueryInterface(Q** object) const {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!p_) return E_POINTER;
        return p_->QueryInterface(platform::com::iidOf<Q>(), reinterpret_cast<void**>(object));
    }

private:
    T* p_ = nullptr;
};

// A new random (version 4) GUID from the kernel's random source; E_FAIL with
// the last error set when none can be had.
HRESULT CoCreateGuid(GUID* guid);

// Apartments: COM is set up per thread and counted. The first call of a
// thread answers S_OK, later calls with the same model S_FALSE, a call with
// the other model RPC_E_CHANGED_MODE (and does not count). Every call that
// succeeded (S_OK or S_FALSE) is paired with one CoUninitialize.
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();
// Single-threaded, as OLE needs.
HRESULT OleInitialize(void* reserved);
void OleUninitialize();

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_ALL = 0x17;

// A new object of a class that is both in the class table and registered in
// HKCR ("CLSID\{...}"), asked for `iid`. CO_E_NOTINITIALIZED on a thread
// without COM, REGDB_E_CLASSNOTREG for a class missing from either,
// CLASS_E_NOAGGREGATION with an outer object, else the class's or
// QueryInterface's answer.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
// The class id that HKCR\<progId>\CLSID names. CO_E_NOTINITIALIZED on a
// thread without COM; REGDB_E_CLASSNOTREG when the ProgID is not registered or
// names no valid class id.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);

namespace platform::com {

// Whether COM is set up on the calling thread.
bool comInitialized();

// Makes one reference to a new object of the class, or fails with its HRESULT.
using ClassFactory = std::function<HRESULT(IUnknown** object)>;
// The class table is filled in code by the emulations; a class is only
// created once its keys are in the registry as well.
void registerClass(REFCLSID clsid, ClassFactory factory);
void unregisterClass(REFCLSID clsid);

}  // namespace platform::com
