/*
 * Builds the message text of a COM error from a fixed English table of the codes Com.h names, with
 * a hex fallback for any other code, and raises _com_error for _com_issue_error.
 */
#include "platform/com/ComError.h"

#include <map>

#include "platform/text/CString.h"

namespace platform::com {

CString errorMessage(HRESULT hr) {
    // Built once, on first call, and only read afterwards.
    static const std::map<HRESULT, const char16_t*> texts = {
        {E_UNEXPECTED, u"Catastrophic failure"},
        {E_NOTIMPL, u"Not implemented"},
        {E_NOINTERFACE, u"No such interface supported"},
        {E_POINTER, u"Invalid pointer"},
        {E_FAIL, u"Unspecified error"},
        {E_ACCESSDENIED, u"Access is denied."},
        {E_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation."},
        {E_INVALIDARG, u"The parameter is incorrect."},
        {CLASS_E_NOAGGREGATION, u"Class does not support aggregation (or class object is remote)"},
        {REGDB_E_CLASSNOTREG, u"Class not registered"},
        {CO_E_NOTINITIALIZED, u"CoInitialize has not been called."},
        {CO_E_CLASSSTRING, u"Invalid class string"},
        {CO_E_SERVER_EXEC_FAILURE, u"Server execution failed"},
        {RPC_E_CHANGED_MODE, u"Cannot change thread mode after it is set."},
        {RPC_E_DISCONNECTED, u"The object invoked has disconnected from its clients."},
        {RPC_E_WRONG_THREAD, u"The application called an interface that was marshalled for a different thread."},
        {DISP_E_MEMBERNOTFOUND, u"Member not found."},
        {DISP_E_UNKNOWNNAME, u"Unknown name."},
        {DISP_E_BADVARTYPE, u"Bad variable type."},
    };
    const auto it = texts.find(hr);
    if (it != texts.end()) return it->second;
    // Codes not in the table fall back to a hex form; e.g. 0x80070002 gives "Unknown error
    // 0x80070002".
    return FormatString(u"Unknown error 0x%08X", static_cast<DWORD>(hr));
}

}  // namespace platform::com

_com_error::_com_error(HRESULT hr, const _bstr_t& description)
    : hr_(hr), description_(description), message_(platform::com::errorMessage(hr)) {}

void _com_issue_error(HRESULT hr) {
    throw _com_error(hr);
}
