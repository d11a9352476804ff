#pragma once
// Automation types: owned UTF-16 strings (BSTR, _bstr_t), variants of the
// kinds the mail facades pass (VARIANT, _variant_t), IDispatch with its call
// parameters, and the connection-point interfaces that events are advised
// through (declared only; the object models implement them).
#include "platform/com/Com.h"
#include "platform/time/OleDate.h"

// A counted UTF-16 string; null is the empty string.
using BSTR = char16_t*;

// A new string with a copy of the text (up to its terminator); null for a
// null text.
BSTR SysAllocString(const char16_t* text);
// A new string of `length` code units copied from `text` (zeros without one).
BSTR SysAllocStringLen(const char16_t* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

// Owns one BSTR; copies are deep.
class _bstr_t {
public:
    _bstr_t() = default;
    _bstr_t(const char16_t* text) : text_(SysAllocString(text)) {}
    _bstr_t(const _bstr_t& other) : text_(other.copy()) {}
    _bstr_t(_bstr_t&& other) noexcept : text_(other.Detach()) {}
    _bstr_t& operator=(const _bstr_t& other);
    _bstr_t& operator=(_bstr_t&& other) noexcept;
    ~_bstr_t() { SysFreeString(text_); }

    // Null for the empty string.
    operator const char16_t*() const { return text_; }
    BSTR GetBSTR() const { return text_; }
    UINT length() const { return SysStringLen(text_); }
    // A new string the caller owns.
    BSTR copy() const { return SysAllocStringLen(text_, length()); }
    void Attach(BSTR text);
    BSTR Detach();
    bool operator==(const _bstr_t& other) const;

private:
    BSTR text_ = nullptr;
};

using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_INT = 22,
};

class IDispatch;

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    WORD wReserved1 = 0;
    WORD wReserved2 = 0;
    WORD wReserved3 = 0;
    union {
        LONG lVal;
        INT intVal;
        VARIANT_BOOL boolVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
    };
};

void VariantInit(VARIANT* variant);
// Frees what the variant holds (the string, the interface reference) and
// leaves it VT_EMPTY; DISP_E_BADVARTYPE for a kind this layer does not know.
HRESULT VariantClear(VARIANT* variant);
// Clears `destination` first, then copies: strings are duplicated and
// interfaces get a reference of their own. DISP_E_BADVARTYPE for an unknown
// kind of source, E_OUTOFMEMORY when the string cannot be copied.
HRESULT VariantCopy(VARIANT* destination, const VARIANT* source);

// A VARIANT that owns what it holds.
class _variant_t : public VARIANT {
public:
    _variant_t() = default;
    _variant_t(const VARIANT& other);
    _variant_t(const _variant_t& other) : _variant_t(static_cast<const VARIANT&>(other)) {}
    _variant_t(bool value);
    // VT_I4 or VT_INT.
    _variant_t(INT value, VARTYPE kind = VT_I4);
    // VT_DATE is the only kind of double the layer passes.
    _variant_t(DATE value, VARTYPE kind);
    _variant_t(const char16_t* text);
    _variant_t(const _bstr_t& text);
    _variant_t(IDispatch* object, bool addReference = true);
    _variant_t(IUnknown* object, bool addReference = true);
    ~_variant_t() { VariantClear(this); }

    _variant_t& operator=(const _variant_t& other);
    _variant_t& operator=(const VARIANT& other);
    void Clear() { VariantClear(this); }
};

using DISPID = LONG;
using LCID = DWORD;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;

// Arguments in reverse order, as Invoke receives them.
struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    UINT cArgs = 0;
    UINT cNamedArgs = 0;
};

struct EXCEPINFO;
class ITypeInfo;

class IDispatch : public IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
    // DISP_E_UNKNOWNNAME for a name the object does not have.
    virtual HRESULT GetIDsOfNames(REFIID reserved, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) = 0;
    // DISP_E_MEMBERNOTFOUND for an id the object does not have.
    virtual HRESULT Invoke(DISPID id, REFIID reserved, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                           EXCEPINFO* exception, UINT* argumentError) = 0;
};

class IConnectionPoint;

class IConnectionPointContainer : public IUnknown {
public:
    virtual HRESULT FindConnectionPoint(REFIID events, IConnectionPoint** point) = 0;
};

class IConnectionPoint : public IUnknown {
public:
    virtual HRESULT GetConnectionInterface(IID* events) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
};

inline constexpr IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IConnectionPointContainer{
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPoint{0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

template <>
struct platform::com::InterfaceId<IDispatch> {
    static constexpr IID value = IID_IDispatch;
};
template <>
struct platform::com::InterfaceId<IConnectionPointContainer> {
    static constexpr IID value = IID_IConnectionPointContainer;
};
template <>
struct platform::com::InterfaceId<IConnectionPoint> {
    static constexpr IID value = IID_IConnectionPoint;
};
