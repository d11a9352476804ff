/*
 * Builds the program's exceptions and turns them into text. Each constructor traces the message
 * and details at once, so an exception is logged even when it is later caught, and GetText formats
 * only on demand.
 */
#include "EasyException.h"

#include "ApiErrorText.h"
#include "Trace.h"
#include "platform/errors/LastError.h"
#include "platform/text/TextTranslator.h"

CEasyException::CEasyException(const CString& message, bool translate) : message_(message), translate_(translate) {
    trace(u">>Exception: %s", message);
}

CEasyException::CEasyException(const CString& message, const CString& detail1, bool translate)
    : detail1_(detail1), message_(message), translate_(translate) {
    trace(u">>Exception: %s, %s", message, detail1);
}

CEasyException::CEasyException(const CString& message, const CString& detail1, const CString& detail2, bool translate)
    : detail1_(detail1), detail2_(detail2), message_(message), translate_(translate) {
    trace(u">>Exception: %s, %s, %s", message, detail1, detail2);
}

// A literal detail becomes a CString here, so it cannot bind to the bool flag.
CEasyException::CEasyException(const CString& message, const char16_t* detail1, bool translate)
    : CEasyException(message, CString(detail1), translate) {}

CString CEasyException::GetText(bool translate) const {
    const CString format = (translate && translate_) ? platform::translateText(message_) : message_;
    return FormatString(format, detail1_, detail2_);
}

// Reads the last error during construction, so it must be created before any other call can change
// that code.
ApiException::ApiException() : CEasyException(u"ErrSystem", getApiErrorText(GetLastError()), true) {}
