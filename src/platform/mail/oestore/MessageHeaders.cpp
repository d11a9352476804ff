/*
 * Scans the header line by line and collects one field at a time in `field`, with its continuation
 * lines appended. A finished field is tested against the wanted name only when the next field
 * starts or the header ends, so the first matching field wins. holdsHeaderEnd gives
 * MessageFile::head its stopping test.
 */
#include "platform/mail/oestore/MessageHeaders.h"

#include "platform/mail/oestore/StoreTables.h"

namespace platform::oestore {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The value of an unfolded field when its name is `name`.
std::optional<std::string> valueIfNamed(std::string_view field, std::string_view name) {
    const size_t colon = field.find(':');
    // sameFolderName gives the case folding of names. A field without a colon never matches.
    if (colon == std::string_view::npos || !sameFolderName(field.substr(0, colon), name)) return std::nullopt;
    std::string_view value = field.substr(colon + 1);
    while (!value.empty() && isBlank(value.front())) value.remove_prefix(1);
    while (!value.empty() && isBlank(value.back())) value.remove_suffix(1);
    return std::string(value);
}

}  // namespace

std::optional<std::string> headerField(std::string_view message, std::string_view name) {
    const std::string_view head = message.substr(0, kHeaderLimit);
    std::string field;
    bool inField = false;
    for (size_t pos = 0; pos < head.size();) {
        const size_t end = head.find('\n', pos);
        std::string_view line = head.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? head.size() : end + 1;
        // A CR is stripped only before a found LF. A CR at the end of the bounded header with no
        // LF after it is kept.
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) break;
        if (isBlank(line.front())) {
            // Continuation lines before any field are dropped.
            if (inField) field.append(line);
            continue;
        }
        if (inField)
            if (auto value = valueIfNamed(field, name)) return value;
        field.assign(line);
        inField = true;
    }
    if (inField) return valueIfNamed(field, name);
    return std::nullopt;
}

bool holdsHeaderEnd(std::string_view bytes) {
    return bytes.starts_with('\n') || bytes.starts_with("\r\n") || bytes.find("\n\n") != std::string_view::npos ||
           bytes.find("\n\r\n") != std::string_view::npos;
}

}  // namespace platform::oestore
