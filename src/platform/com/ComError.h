#pragma once
// The exception that COM wrappers throw for a failed HRESULT.
#include "platform/com/ComVariant.h"
#include "platform/text/CString.h"

class _com_error {
public:
    explicit _com_error(HRESULT hr, const _bstr_t& description = _bstr_t());

    HRESULT Error() const { return hr_; }
    // The error's own description; empty when it came without one.
    _bstr_t Description() const { return description_; }
    // The standard text of the code from a small English table, else
    // "Unknown error 0x" and the code in hex.
    const char16_t* ErrorMessage() const { return message_.GetString(); }

private:
    HRESULT hr_;
    _bstr_t description_;
    CString message_;
};

[[noreturn]] void _com_issue_error(HRESULT hr);

namespace platform::com {
// The text ErrorMessage gives for a code.
CString errorMessage(HRESULT hr);
}  // namespace platform::com
