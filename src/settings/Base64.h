#pragma once
// Base64 of the profile text: standard alphabet, "=" padding, no line breaks.
#include <string>
#include <string_view>

#include "platform/text/CString.h"

namespace settings::details {

CString base64Encode(const std::string& bytes);
// Skips every character outside the alphabet (padding and white space
// included), stops at a zero character, and turns a final incomplete group
// into as many whole bytes as its bits allow.
std::string base64Decode(const CString& text);

}  // namespace settings::details
