#pragma once
// printf-style formatting with the Windows conventions the program's texts are
// written in: "%s" is a string of the format's own width and "%S" one of the
// other width, "%I64d" a 64-bit integer, "%02X", "%c", "%f" and the rest.
//
// Message texts come from the dictionary and from stored data, so the format
// is untrusted: a missing argument prints nothing (its width included), an
// argument of another kind prints in its natural form, surplus arguments are
// ignored, and an unknown specifier, "%n" or a stray "%" stay as written.
#include <span>
#include <string>
#include <string_view>

#include "platform/text/FormatArg.h"

namespace platform {

std::u16string formatString(std::u16string_view format, std::span<const FormatArg> args);

template <class... Args>
std::u16string format(std::u16string_view fmt, const Args&... args) {
    const FormatArg packed[] = {FormatArg(args)..., FormatArg(0)};
    return formatString(fmt, std::span<const FormatArg>(packed, sizeof...(Args)));
}

}  // namespace platform
