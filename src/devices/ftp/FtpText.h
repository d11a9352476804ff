#pragma once
// Text that goes to an FTP server: command arguments travel raw on the
// control connection, so a line break or NUL in them would start a command of
// its own; file URLs carry each path segment percent-encoded.
#include <string>
#include <string_view>

namespace FTP {

// False when the text holds a CR, LF or NUL.
bool isSafeArgument(std::string_view text);

// Every byte outside A-Z a-z 0-9 "-._~" percent-encoded; "/" separates the
// segments and stays.
std::string encodePath(std::string_view path);

}  // namespace FTP
