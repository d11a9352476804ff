#pragma once
// The profile text: "<params>", one "<param name='key' type='name'
// fver='1'>value</param>" and a line feed per value in key order, then
// "</params>", as UTF-16 without declaration or byte-order mark.
#include <any>
#include <map>

#include <xercesc/dom/DOMNode.hpp>

#include "TypeSerializer.h"
#include "platform/text/CString.h"

namespace settings::details {

// The only format version written.
inline constexpr int64_t kFormatVersion = 1;

// Throws std::logic_error "failed to serialize: <type>" for a value type
// without a serializer.
void writeParam(ProfileTextOutput& output, const CString& key, const std::any& value);
void writeParams(ProfileTextOutput& output, const std::map<CString, std::any>& params);
CString serializeParams(const std::map<CString, std::any>& params);

// Reads the parameters of the text's document element into `target`,
// replacing values of the same keys. A parameter whose type has no
// serializer is skipped and makes the result false. Malformed XML throws the
// XML layer's CEasyException.
bool readParams(const CString& text, std::map<CString, std::any>& target, bool clear);
// Reads every parameter element under `node`.
bool readParam(const xercesc::DOMNode* node, std::map<CString, std::any>& target);

}  // namespace settings::details
