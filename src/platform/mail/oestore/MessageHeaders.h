#pragma once
// Header fields of a mail message, read from its bytes alone: the header is
// the lines before the first empty line (CRLF or LF; without an empty line,
// all of it), looked at up to its first 1 MiB. Continuation lines (SP or HT
// first) are unfolded by dropping the line break and keeping the blank.
// Names match with A-Z folded and the first occurrence wins; the value is the
// raw bytes without leading and trailing SP/HT, so 8-bit bytes stay as they
// are and an empty value is present and empty.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::oestore {

inline constexpr size_t kHeaderLimit = size_t{1} << 20;

std::optional<std::string> headerField(std::string_view message, std::string_view name);

// Whether `bytes`, the start of a message, hold the empty line that ends its
// header: then headerField over them answers as over the whole message.
bool holdsHeaderEnd(std::string_view bytes);

}  // namespace platform::oestore
