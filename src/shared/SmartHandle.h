#pragma once
// The owner of one handle together with the function that closes it.
#include "Assertion.h"
#include "platform/errors/LastError.h"
#include "platform/process/Handles.h"

template <class H, BOOL (*CloseFun)(H)>
class SmartHandle {
public:
    SmartHandle() = default;
    explicit SmartHandle(H handle) : handle_(handle) {}
    // The copy holds a duplicate of the handle; copying an invalid holder
    // gives a null handle.
    SmartHandle(const SmartHandle& other) : handle_(duplicate(other.handle_)) {}
    SmartHandle& operator=(const SmartHandle& other) {
        if (this != &other) {
            close();
            handle_ = duplicate(other.handle_);
        }
        return *this;
    }
    ~SmartHandle() { close(); }

    // Closes a valid handle. A handle the close function does not know is a
    // fatal assertion; any other failure (an I/O error reported while
    // flushing or closing) gives false with the last error set, and the
    // handle is gone all the same.
    bool close() {
        if (isInvalid()) {
            handle_ = invalid();
            return true;
        }
        const BOOL closed = (*CloseFun)(handle_);
        const DWORD error = closed ? ERROR_SUCCESS : GetLastError();
        if (!closed && error == ERROR_INVALID_HANDLE &&
            !CheckAssertion(0, "Assertion condition ((*CloseFun)(handle_)) failed in the file \"" __FILE__ "\" at line ",
                            __LINE__))
            ExitProcess(static_cast<UINT>(-1));
        handle_ = invalid();
        if (!closed) SetLastError(error);
        return closed != FALSE;
    }
    void reset(H handle) {
        close();
        handle_ = handle;
    }
    // Takes the handle without closing the one held.
    void set(H handle) { handle_ = handle; }
    bool isInvalid() const { return handle_ == H() || handle_ == invalid(); }
    H get() const { return handle_; }
    operator H() const { return handle_; }

private:
    static H invalid() { return reinterpret_cast<H>(INVALID_HANDLE_VALUE); }
    static H duplicate(H handle) {
        if (handle == H() || handle == invalid()) return H();
        HANDLE res = nullptr;
        if (!CheckAssertion(::DuplicateHandle(::GetCurrentProcess(), reinterpret_cast<HANDLE>(handle),
                                              ::GetCurrentProcess(), &res, 0, TRUE, DUPLICATE_SAME_ACCESS),
                            "Assertion condition (::DuplicateHandle(::GetCurrentProcess(), reinterpret_cast<HANDLE>(handle_), "
                            "::GetCurrentProcess(), &res, 0, TRUE, DUPLICATE_SAME_ACCESS)) failed in the file \"" __FILE__
                            "\" at line ",
                            __LINE__))
            ExitProcess(static_cast<UINT>(-1));
        return reinterpret_cast<H>(res);
    }

    H handle_ = invalid();
};
