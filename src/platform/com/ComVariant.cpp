/*
 * Implements the automation strings and variants over the C heap. Each BSTR is one malloc block: a
 * 32-bit byte length, the code units, then a zero terminator, and the pointer handed out points
 * just past the length. _bstr_t owns one such block and gives out deep copies. VariantClear and
 * VariantCopy free or duplicate what a VARIANT holds according to its kind. _variant_t builds on
 * them and turns their failure codes into throws through _com_issue_error.
 */
#include "platform/com/ComVariant.h"

#include <cstdlib>
#include <cstring>

#include "platform/com/ComError.h"

namespace {

// The code units follow a 32-bit byte length, as in the system's layout, so a
// BSTR may hold zeros.
constexpr size_t kPrefix = sizeof(uint32_t);

// Reads the length word kPrefix bytes before the pointer, so it must only be given a non-null BSTR
// made by SysAllocStringLen.
uint32_t& byteLength(BSTR text) {
    return *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - kPrefix);
}

// The kinds VariantClear and VariantCopy accept; any other kind gets DISP_E_BADVARTYPE from them.
bool knownKind(VARTYPE kind) {
    switch (kind) {
        case VT_EMPTY:
        case VT_I4:
        case VT_INT:
        case VT_BOOL:
        case VT_DATE:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return true;
        default:
            return false;
    }
}

}  // namespace

BSTR SysAllocStringLen(const char16_t* text, UINT length) {
    // Caps the length so that prefix, code units and terminator fit the 32-bit length and the size
    // sum cannot overflow; with a 32-bit UINT the limit is (4294967295 - 4) / 2 - 1 = 2147483644
    // code units.
    if (length > (UINT32_MAX - kPrefix) / sizeof(char16_t) - 1) return nullptr;
    const size_t bytes = size_t{length} * sizeof(char16_t);
    char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(char16_t)));
    if (!block) return nullptr;
    BSTR result = reinterpret_cast<BSTR>(block + kPrefix);
    byteLength(result) = static_cast<uint32_t>(bytes);
    // A null text gives `length` zero code units rather than a failure.
    if (text)
        std::memcpy(result, text, bytes);
    else
        std::memset(result, 0, bytes);
    // The terminator lies past the counted bytes, so the text also reads as a zero-terminated
    // string; SysStringLen does not count it.
    result[length] = 0;
    return result;
}

BSTR SysAllocString(const char16_t* text) {
    if (!text) return nullptr;
    // Counts up to the first zero, so a source with embedded zeros is copied only up to that zero.
    UINT length = 0;
    while (text[length]) ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
    // Steps back over the length prefix to free the whole malloc block; a null string is a no-op.
    if (text) std::free(reinterpret_cast<char*>(text) - kPrefix);
}

UINT SysStringLen(BSTR text) {
    // Halves the byte length, so a string of 3 code units stores 6 and answers 3; null counts as
    // empty.
    return text ? byteLength(text) / sizeof(char16_t) : 0;
}

_bstr_t& _bstr_t::operator=(const _bstr_t& other) {
    // The copy is made before Attach frees the old text.
    if (this != &other) Attach(other.copy());
    return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& other) noexcept {
    if (this != &other) Attach(other.Detach());
    return *this;
}

void _bstr_t::Attach(BSTR text) {
    SysFreeString(text_);
    text_ = text;
}

BSTR _bstr_t::Detach() {
    BSTR text = text_;
    text_ = nullptr;
    return text;
}

bool _bstr_t::operator==(const _bstr_t& other) const {
    const UINT n = length();
    // Null and an allocated empty string both have length 0 and compare equal; memcmp is skipped
    // then, so it never sees a null pointer.
    return n == other.length() && (n == 0 || std::memcmp(text_, other.text_, n * sizeof(char16_t)) == 0);
}

void VariantInit(VARIANT* variant) {
    if (variant) variant->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* variant) {
    if (!variant) return E_INVALIDARG;
    switch (variant->vt) {
        case VT_BSTR:
            SysFreeString(variant->bstrVal);
            break;
        case VT_DISPATCH:
            if (variant->pdispVal) variant->pdispVal->Release();
            break;
        case VT_UNKNOWN:
            if (variant->punkVal) variant->punkVal->Release();
            break;
        default:
            // Kinds with nothing to free reach here; an unknown kind returns early and leaves the
            // variant as it was.
            if (!knownKind(variant->vt)) return DISP_E_BADVARTYPE;
    }
    variant->vt = VT_EMPTY;
    return S_OK;
}

HRESULT VariantCopy(VARIANT* destination, const VARIANT* source) {
    if (!destination || !source) return E_INVALIDARG;
    // Self-copy returns here, before the clear would free the source's own string or reference.
    if (destination == source) return S_OK;
    if (!knownKind(source->vt)) return DISP_E_BADVARTYPE;
    // The destination is cleared before the string is duplicated, so on E_OUTOFMEMORY it is left
    // VT_EMPTY, not as it was.
    if (const HRESULT hr = VariantClear(destination); FAILED(hr)) return hr;
    // A bitwise copy of the kind and union; the branches below give the copy its own string or an
    // extra reference, and a null string or interface stays null.
    VARIANT copy = *source;
    if (source->vt == VT_BSTR && source->bstrVal) {
        copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if (source->vt == VT_DISPATCH && source->pdispVal) {
        source->pdispVal->AddRef();
    } else if (source->vt == VT_UNKNOWN && source->punkVal) {
        source->punkVal->AddRef();
    }
    *destination = copy;
    return S_OK;
}

_variant_t::_variant_t(const VARIANT& other) {
    // The base's default initializers leave vt at VT_EMPTY, so the clear inside VariantCopy frees
    // nothing.
    if (const HRESULT hr = VariantCopy(this, &other); FAILED(hr)) _com_issue_error(hr);
}

_variant_t::_variant_t(bool value) {
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

_variant_t::_variant_t(INT value, VARTYPE kind) {
    // Any other kind throws E_INVALIDARG before anything is stored.
    if (kind != VT_I4 && kind != VT_INT) _com_issue_error(E_INVALIDARG);
    vt = kind;
    lVal = value;
}

_variant_t::_variant_t(DATE value, VARTYPE kind) {
    if (kind != VT_DATE) _com_issue_error(E_INVALIDARG);
    vt = VT_DATE;
    date = value;
}

_variant_t::_variant_t(const char16_t* text) : _variant_t(_bstr_t(text)) {}

_variant_t::_variant_t(const _bstr_t& text) {
    vt = VT_BSTR;
    bstrVal = text.copy();
    // When an empty text's copy fails, the null BSTR is kept, and this layer reads null as the
    // empty string; only a non-empty text throws.
    if (text.length() > 0 && !bstrVal) {
        vt = VT_EMPTY;
        _com_issue_error(E_OUTOFMEMORY);
    }
}

_variant_t::_variant_t(IDispatch* object, bool addReference) {
    vt = VT_DISPATCH;
    pdispVal = object;
    // With addReference false, the variant takes over the caller's reference, and VariantClear
    // releases it later.
    if (object && addReference) object->AddRef();
}

_variant_t::_variant_t(IUnknown* object, bool addReference) {
    vt = VT_UNKNOWN;
    punkVal = object;
    if (object && addReference) object->AddRef();
}

_variant_t& _variant_t::operator=(const _variant_t& other) {
    // Goes through VariantCopy, which returns early on self-assignment and clears the old content.
    return *this = static_cast<const VARIANT&>(other);
}

_variant_t& _variant_t::operator=(const VARIANT& other) {
    // On E_OUTOFMEMORY the old content is already cleared; on DISP_E_BADVARTYPE it is kept.
    if (const HRESULT hr = VariantCopy(this, &other); FAILED(hr)) _com_issue_error(hr);
    return *this;
}
