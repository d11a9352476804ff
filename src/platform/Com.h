#pragma once
// The small part of COM the program relies on: result codes and GUIDs.
#include "WinTypes.h"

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

// The base of every interface: reference counting. The object deletes itself
// when the last reference is released.
class IUnknown {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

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
        if (other.p_) other.p_->AddRef();
        Release();
        p_ = other.p_;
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

private:
    T* p_ = nullptr;
};

// A new random (version 4) GUID from the kernel's random source; E_FAIL with
// the last error set when none can be had.
HRESULT CoCreateGuid(GUID* guid);
