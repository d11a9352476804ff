#pragma once
// The smart interface pointer of compiler-generated type-library wrappers:
// `XPtr` for an interface X. Constructing one from a pointer of another
// interface asks that object for X and leaves the pointer null when it does
// not speak it; any other failure of that question throws _com_error.
#include <utility>

#include "platform/com/ComError.h"

template <class I>
class _com_ptr_t {
public:
    _com_ptr_t() = default;
    _com_ptr_t(std::nullptr_t) {}
    // Adds a reference unless told it takes over the caller's.
    _com_ptr_t(I* p, bool addReference = true) : p_(p) {
        if (p_ && addReference) p_->AddRef();
    }
    _com_ptr_t(const _com_ptr_t& other) : _com_ptr_t(other.p_) {}
    _com_ptr_t(_com_ptr_t&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    template <class Other>
    _com_ptr_t(const _com_ptr_t<Other>& other) {
        ask(other.GetInterfacePtr());
    }
    template <class Other>
    explicit _com_ptr_t(Other* other) {
        ask(other);
    }
    ~_com_ptr_t() { Release(); }

    _com_ptr_t& operator=(const _com_ptr_t& other) {
        _com_ptr_t(other).swap(*this);
        return *this;
    }
    _com_ptr_t& operator=(_com_ptr_t&& other) noexcept {
        _com_ptr_t(std::move(other)).swap(*this);
        return *this;
    }
    _com_ptr_t& operator=(I* p) {
        _com_ptr_t(p).swap(*this);
        return *this;
    }

    // The class of `progId`, created and asked for I; the HRESULT, never a throw.
    HRESULT CreateInstance(LPCOLESTR progId, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) {
        Release();
        CLSID clsid;
        if (const HRESULT hr = CLSIDFromProgID(progId, &clsid); FAILED(hr)) return hr;
        return CoCreateInstance(clsid, outer, context, platform::com::iidOf<I>(), reinterpret_cast<void**>(&p_));
    }

    void Attach(I* p) {
        Release();
        p_ = p;
    }
    I* Detach() {
        I* const p = p_;
        p_ = nullptr;
        return p;
    }
    void Release() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    I* GetInterfacePtr() const { return p_; }
    I* operator->() const {
        if (!p_) _com_issue_error(E_POINTER);
        return p_;
    }
    operator I*() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For an out parameter: what the pointer held is released first.
    I** operator&() {
        Release();
        return &p_;
    }

private:
    template <class Other>
    void ask(Other* other) {
        if (!other) return;
        const HRESULT hr = other->QueryInterface(platform::com::iidOf<I>(), reinterpret_cast<void**>(&p_));
        if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
    }
    void swap(_com_ptr_t& other) noexcept { std::swap(p_, other.p_); }

    I* p_ = nullptr;
};

using IUnknownPtr = _com_ptr_t<IUnknown>;
using IDispatchPtr = _com_ptr_t<IDispatch>;
