#pragma once
// How one value type is written into the profile text and read back.
#include <any>
#include <cstdint>
#include <string>
#include <string_view>

#include <xercesc/dom/DOMNode.hpp>

#include "platform/text/CString.h"

namespace settings {

// The profile text as it is written: UTF-16 code units.
class ProfileTextOutput {
public:
    // Markup, written as it is.
    void markup(std::u16string_view text) { text_ += text; }
    // Text inside an element or a single-quoted attribute: & < > ' are
    // escaped, and in attributes the line breaks and tabs that reading would
    // turn into blanks.
    void content(std::u16string_view text, bool attribute = false);

    const std::u16string& text() const { return text_; }

private:
    std::u16string text_;
};

class TypeSerializer {
public:
    virtual ~TypeSerializer() = default;
    // Appends the text of `value`, which holds this serializer's type.
    virtual void write(const std::any& value, ProfileTextOutput& output, int64_t version) const = 0;
    // `node` is the first child of the value's element, null when it is empty.
    virtual std::any read(const xercesc::DOMNode* node, int64_t version) const = 0;
};

}  // namespace settings
