#pragma once
// Windows wildcard rules for file-name patterns: "*" any run of characters,
// "?" one character, A-Z folded; "*" and "*.*" match every name, a pattern
// ending in ".*" also matches the name without that extension ("a.*" matches
// "a"), and one ending in a single "." matches names without a dot.
#include <string_view>

namespace platform {

bool hasWildcard(std::u16string_view pattern);
bool matchesWildcard(std::u16string_view pattern, std::u16string_view name);

}  // namespace platform
