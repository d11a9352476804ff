/*
 * Converts each value type between its std::any form and the profile text. Numbers and bools are
 * written as plain markup, byte strings and version-1 texts as base64, and texts of other versions
 * as escaped content. Reading takes the first child node of the value's element, where null stands
 * for an empty element, and parses its text content. toUInt32 is the lenient parser behind the
 * DWORD and size_t reads.
 */
#include "ValueSerializers.h"

#include "Base64.h"
#include "ProfileText.h"
#include "shared/StringUtils.h"
#include "shared/TextEncodings.h"

namespace settings {

namespace {

// Decimal digits and a minus sign need no escaping, so they go out as markup.
void writeDecimal(ProfileTextOutput& output, const std::string& digits) {
    output.markup(CString::fromUtf8(digits).view());
}

// Treats space, tab, line feed, vertical tab, form feed and carriage return as blank.
bool isBlank(char16_t ch) {
    return ch == u' ' || (ch >= u'\t' && ch <= u'\r');
}

}  // namespace

// A null node and a null text content both give the empty CString.
CString nodeText(const xercesc::DOMNode* node) {
    if (!node) return CString();
    const XMLCh* text = node->getTextContent();
    return text ? CString(text) : CString();
}

// Skips leading blanks, takes one optional sign, then the digits up to the first other character;
// a negative value wraps modulo 2^32. Examples: " 42x" gives 42, "-1" gives 4294967295 and empty
// gives 0. Any magnitude above 4294967295 gives 4294967295 whatever the sign.
uint32_t toUInt32(const CString& text) {
    std::u16string_view rest = text.view();
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
    bool negative = false;
    if (!rest.empty() && (rest.front() == u'-' || rest.front() == u'+')) {
        negative = rest.front() == u'-';
        rest.remove_prefix(1);
    }
    uint64_t magnitude = 0;
    for (; !rest.empty() && rest.front() >= u'0' && rest.front() <= u'9'; rest.remove_prefix(1)) {
        magnitude = magnitude * 10 + (rest.front() - u'0');
        // The check after each digit keeps the 64-bit magnitude from ever overflowing.
        if (magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    const auto value = static_cast<uint32_t>(magnitude);
    return negative ? static_cast<uint32_t>(0u - value) : value;
}

void int64Serializer::write(const std::any& value, ProfileTextOutput& output, int64_t) const {
    output.markup(int64ToString(std::any_cast<int64_t>(value)).view());
}

std::any int64Serializer::read(const xercesc::DOMNode* node, int64_t) const {
    return toInt64(nodeText(node));
}

void CStringSerializer::write(const std::any& value, ProfileTextOutput& output, int64_t version) const {
    const CString& text = std::any_cast<const CString&>(value);
    // Version 1 writes the UTF-16LE bytes plus a two-byte zero terminator in base64, so "A"
    // becomes the bytes 41 00 00 00. Other versions escape the text as element content.
    if (version == 1) {
        output.markup(details::base64Encode(utf16LeBytes(text) + std::string(2, '\0')).view());
    } else {
        output.content(text.view());
    }
}

// Version 1 rebuilds little-endian units from byte pairs and stops at the first zero unit. So the
// written terminator and anything after it are dropped, and an odd last byte is ignored.
std::any CStringSerializer::read(const xercesc::DOMNode* node, int64_t version) const {
    if (!node) return CString();
    const CString text = nodeText(node);
    if (version != 1) return text;
    const std::string bytes = details::base64Decode(text);
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit =
            static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
        if (unit == 0) break;
        units += unit;
    }
    return CString(std::move(units));
}

void boolSerializer::write(const std::any& value, ProfileTextOutput& output, int64_t) const {
    output.markup(std::any_cast<bool>(value) ? u"1" : u"0");
}

// Only the exact text "1" reads as true; empty, "0" and "true" all read as false.
std::any boolSerializer::read(const xercesc::DOMNode* node, int64_t) const {
    return nodeText(node) == u"1";
}

void DWORDSerializer::write(const std::any& value, ProfileTextOutput& output, int64_t) const {
    writeDecimal(output, std::to_string(std::any_cast<uint32_t>(value)));
}

std::any DWORDSerializer::read(const xercesc::DOMNode* node, int64_t) const {
    return toUInt32(nodeText(node));
}

void size_tSerializer::write(const std::any& value, ProfileTextOutput& output, int64_t) const {
    writeDecimal(output, std::to_string(std::any_cast<size_t>(value)));
}

// Read through toUInt32, so values above 32 bits saturate even where size_t is wider.
std::any size_tSerializer::read(const xercesc::DOMNode* node, int64_t) const {
    return static_cast<size_t>(toUInt32(nodeText(node)));
}

void intSerializer::write(const std::any& value, ProfileTextOutput& output, int64_t) const {
    writeDecimal(output, std::to_string(std::any_cast<int>(value)));
}

std::any intSerializer::read(const xercesc::DOMNode* node, int64_t) const {
    return toInt(nodeText(node));
}

// Written as the seconds from GetTime and read back through the CTime constructor.
void CTimeSerializer::write(const std::any& value, ProfileTextOutput& output, int64_t) const {
    writeDecimal(output, std::to_string(static_cast<int64_t>(std::any_cast<CTime>(value).GetTime())));
}

std::any CTimeSerializer::read(const xercesc::DOMNode* node, int64_t) const {
    return CTime(static_cast<time_t>(toInt64(nodeText(node))));
}

void ParamMapSerializer::write(const std::any& value, ProfileTextOutput& output, int64_t) const {
    details::writeParams(output, std::any_cast<const ParamMap&>(value));
}

// A null node, meaning an empty element, gives an empty map.
std::any ParamMapSerializer::read(const xercesc::DOMNode* node, int64_t) const {
    ParamMap params;
    if (node) details::readParam(node, params);
    return params;
}

namespace details {

// Raw bytes, zeros included, survive the round trip as base64.
void std_string_serializer::write(const std::any& value, ProfileTextOutput& output, int64_t) const {
    output.markup(base64Encode(std::any_cast<const std::string&>(value)).view());
}

std::any std_string_serializer::read(const xercesc::DOMNode* node, int64_t) const {
    return node ? base64Decode(nodeText(node)) : std::string();
}

}  // namespace details

}  // namespace settings
