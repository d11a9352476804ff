/*
 * Writes a parameter map as the profile text and reads it back through the XML layer. For writing,
 * each value's serializer is looked up by its runtime type, and its output is wrapped in a param
 * element carrying the registered type name and the format version. For reading, the serializer is
 * found by that name and given the element's first child and the version. Both entry points first
 * make sure the basic serializers are registered. readParam counts its depth per thread, so nested
 * parameter lists read through it stay under one limit.
 */
#include "ProfileText.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include "SerializerRegistry.h"
#include "shared/StringUtils.h"
#include "shared/TextEncodings.h"
#include "shared/Trace.h"
#include "xml/XmlDocument.h"

namespace settings {

namespace {

// Null for a character written as it is.
const char16_t* escapeOf(char16_t ch, bool attribute) {
    // Only the apostrophe among quotes is escaped, since attributes are written between
    // apostrophes. A carriage return is always escaped, because XML line-end handling would turn
    // it into a line feed. Tab and line feed stay literal in element text but are escaped in
    // attributes, where attribute-value normalization would turn them into spaces.
    switch (ch) {
        case u'&':
            return u"&amp;";
        case u'<':
            return u"&lt;";
        case u'>':
            return u"&gt;";
        case u'\'':
            return u"&apos;";
        case u'\r':
            return u"&#13;";
        case u'\t':
            return attribute ? u"&#9;" : nullptr;
        case u'\n':
            return attribute ? u"&#10;" : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace

// Appends character by character, e.g. "a<b" becomes "a&lt;b".
void ProfileTextOutput::content(std::u16string_view text, bool attribute) {
    for (char16_t ch : text) {
        if (const char16_t* escaped = escapeOf(ch, attribute)) {
            text_ += escaped;
        } else {
            text_ += ch;
        }
    }
}

namespace details {

namespace {

// Nested parameter lists deeper than this are not read, so a crafted text
// cannot exhaust the stack.
constexpr int kMaxNesting = 64;
// One count per thread, so a save on the save thread and a read on another thread do not share it.
thread_local int nesting = 0;

std::string typeName(const std::type_info& type) {
    int status = 0;
    // The unique_ptr frees the buffer __cxa_demangle allocates; a failed demangle falls back to
    // the mangled name.
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                          &std::free);
    return status == 0 && demangled ? demangled.get() : type.name();
}

CString attribute(const xercesc::DOMElement* element, const char16_t* name) {
    const XMLCh* value = element->getAttribute(name);
    // A null attribute value becomes an empty text.
    return value ? CString(value) : CString();
}

}  // namespace

void writeParam(ProfileTextOutput& output, const CString& key, const std::any& value) {
    // The lookup goes by the value's runtime type, so an empty std::any, whose type is void,
    // throws here too.
    const auto registered = findSerializer(std::type_index(value.type()));
    if (!registered) throw std::logic_error("failed to serialize: " + typeName(value.type()));
    output.markup(u"<param name='");
    // The key and the type name go through attribute escaping; the version is plain digits and is
    // written as markup.
    output.content(key.view(), true);
    output.markup(u"' type='");
    output.content(registered->name.view(), true);
    output.markup(u"' fver='");
    output.markup(int64ToString(kFormatVersion).view());
    output.markup(u"'>");
    registered->serializer->write(value, output, kFormatVersion);
    output.markup(u"</param>\n");
}

void writeParams(ProfileTextOutput& output, const std::map<CString, std::any>& params) {
    output.markup(u"<params>");
    // std::map iteration yields the key order the text format promises.
    for (const auto& [key, value] : params) writeParam(output, key, value);
    output.markup(u"</params>");
}

CString serializeParams(const std::map<CString, std::any>& params) {
    // Makes sure the basic serializers are registered before any lookup.
    getSerializerRegistry();
    ProfileTextOutput output;
    writeParams(output, params);
    return CString(output.text());
}

bool readParams(const CString& text, std::map<CString, std::any>& target, bool clear) {
    getSerializerRegistry();
    // With `clear` false, keys absent from the text keep their old values.
    if (clear) target.clear();
    // The UTF-16 text is handed to the parser as little-endian bytes; a null document or a missing
    // root yields false rather than an exception.
    const xml::DocumentPtr document = xml::parseBuffer(utf16LeBytes(text));
    if (!document || !document->getDocumentElement()) return false;
    return readParam(document->getDocumentElement(), target);
}

bool readParam(const xercesc::DOMNode* node, std::map<CString, std::any>& target) {
    // Up to 64 levels are read; the 65th call returns false without reading anything.
    if (nesting >= kMaxNesting) {
        trace(u"[ readParam ] <error> parameters nested too deeply");
        return false;
    }
    // The guard restores the count on return and also when a serializer throws.
    struct Level {
        Level() { ++nesting; }
        ~Level() { --nesting; }
    } level;
    bool complete = true;
    for (const xercesc::DOMNode* child = node->getFirstChild(); child; child = child->getNextSibling()) {
        // Text, comments and other non-element nodes between parameters are skipped.
        if (child->getNodeType() != xercesc::DOMNode::ELEMENT_NODE) continue;
        const auto* element = static_cast<const xercesc::DOMElement*>(child);
        const int64_t version = toInt64(attribute(element, u"fver"));
        const CString type = attribute(element, u"type");
        const auto registered = findSerializer(type);
        if (!registered) {
            // One unknown value must not cost the values after it.
            trace(u"unable to deserialize %s", type);
            complete = false;
            continue;
        }
        // When a key occurs twice, the last value wins. The serializer gets the element's first
        // child, which is null for an empty element.
        target.insert_or_assign(attribute(element, u"name"),
                                registered->serializer->read(child->getFirstChild(), version));
    }
    return complete;
}

}  // namespace details

}  // namespace settings
