#pragma once
// UTF-8 <-> UTF-16 at the library boundaries. Bytes that are not valid UTF-8
// become U+DC80+byte and convert back to the same byte, so every file name the
// OS hands us survives a round trip unchanged.
#include <string>
#include <string_view>

namespace platform {

std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace platform
