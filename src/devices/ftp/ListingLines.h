#pragma once
// Reading an FTP listing: splitting the raw reply into lines and taking the
// folder mark, name and size out of one line.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/text/CString.h"

// Lines end at CR or LF; an LF right after either belongs to the same end.
// The first empty line ends the listing: whatever follows it is not read.
std::vector<CString> splitListing(std::string_view bytes);

// A UNIX long listing line starts with "d" (either case) for a folder; a
// DOS-style line holds "<DIR>" (any case).
bool isDirectoryLine(const CString& line, bool unixStyle);
// The text after the last space, else after the last tab, else the line.
CString nameFromLine(const CString& line);
// The fifth field of a UNIX line, the third of a DOS-style line (date, time,
// size), read as the decimal digits it starts with; 0 when there are none.
int64_t sizeFromLine(const CString& line, bool unixStyle);
// As sizeFromLine, with no size told apart from a size of 0.
std::optional<int64_t> listedSize(const CString& line, bool unixStyle);
