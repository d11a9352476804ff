#pragma once
// Mail messages for the store tests, as bytes: header fields, then an empty
// line, then the body. Message-ID and Date can each be present, absent,
// present and empty, or folded (the value on a continuation line).
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class MessageBuilder {
public:
    enum class Form { Present, Absent, Empty, Folded };

    // Both fields absent, no other field, an empty body.
    MessageBuilder() = default;

    MessageBuilder& messageId(std::string value, Form form = Form::Present);
    MessageBuilder& date(std::string value, Form form = Form::Present);
    MessageBuilder& header(std::string name, std::string value);
    MessageBuilder& subject(std::string value) { return header("Subject", std::move(value)); }
    // A body of exactly `size` bytes of a fixed pattern that varies with `seed`.
    MessageBuilder& bodyOfSize(size_t size, unsigned seed = 0);
    MessageBuilder& body(std::string bytes);

    std::string build() const;

private:
    struct Field {
        std::string name;
        std::string value;
        Form form = Form::Present;
    };
    MessageBuilder& set(const std::string& name, std::string value, Form form);

    std::vector<Field> fields_;
    std::string body_;
};

}  // namespace testsupport
