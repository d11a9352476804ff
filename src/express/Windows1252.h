#pragma once
// Names inside mail-store files are in the code page of the machine that
// wrote them; the old mail client's machines mostly used Windows-1252.
#include <string_view>

#include "platform/text/CString.h"

namespace OutlookX {

CString FromWindows1252(std::string_view text);

}  // namespace OutlookX
