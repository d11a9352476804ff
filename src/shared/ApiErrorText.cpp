/*
 * Asks the platform for the code's message text, else formats a fallback with the code.
 */
#include "ApiErrorText.h"

#include "platform/errors/LastError.h"

CString getApiErrorText(DWORD code) {
    std::u16string text;
    if (platform::systemMessageText(code, text)) return CString(std::move(text));
    return FormatString(u"Unknown API error. Error code is: %d", static_cast<int32_t>(code));
}
