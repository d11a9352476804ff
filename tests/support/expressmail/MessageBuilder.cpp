/*
 * Assembles a message from an ordered list of header fields plus a body, and renders the bytes
 * only when build() is called. Setting a field removes any earlier field with exactly that name
 * and appends the new one, so the last setting wins and moves to the end of the header order.
 */
#include "MessageBuilder.h"

#include <algorithm>

namespace testsupport {

MessageBuilder& MessageBuilder::set(const std::string& name, std::string value, Form form) {
    // The name comparison is exact and case-sensitive, so "subject" and "Subject" are kept as two
    // separate fields.
    std::erase_if(fields_, [&](const Field& field) { return field.name == name; });
    fields_.push_back(Field{name, std::move(value), form});
    return *this;
}

MessageBuilder& MessageBuilder::messageId(std::string value, Form form) {
    return set("Message-ID", std::move(value), form);
}

MessageBuilder& MessageBuilder::date(std::string value, Form form) {
    return set("Date", std::move(value), form);
}

MessageBuilder& MessageBuilder::header(std::string name, std::string value) {
    return set(name, std::move(value), Form::Present);
}

MessageBuilder& MessageBuilder::bodyOfSize(size_t size, unsigned seed) {
    body_.resize(size);
    // The letters follow (i*7 + seed) % 26; seed 0 gives "ahovc...". Because 7 and 26 share no
    // factor, every letter appears once in each run of 26 bytes.
    for (size_t i = 0; i < size; ++i) body_[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
    return *this;
}

MessageBuilder& MessageBuilder::body(std::string bytes) {
    body_ = std::move(bytes);
    return *this;
}

std::string MessageBuilder::build() const {
    std::string out;
    for (const Field& field : fields_) {
        switch (field.form) {
            case Form::Absent:
                // An absent field stays in the list but writes nothing, so setting it again with
                // another form brings it back.
                continue;
            case Form::Present:
                out += field.name + ": " + field.value + "\r\n";
                break;
            case Form::Empty:
                out += field.name + ":\r\n";
                break;
            case Form::Folded:
                // The value goes on a continuation line that starts with a space.
                out += field.name + ":\r\n " + field.value + "\r\n";
                break;
        }
    }
    // The empty line always separates header and body, so a default builder yields just "\r\n".
    return out + "\r\n" + body_;
}

}  // namespace testsupport
