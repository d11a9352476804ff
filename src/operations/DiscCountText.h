#pragma once
// How many discs of one medium, as the language counts them.
#include <cstdint>

#include "platform/text/CString.h"

// "1 CD", "9 CDs", "9 CD:tä": `medium` is the medium's name (the text of
// "CDMediaName" or "DVDMediaName"); another name stays as it is.
CString discCountText(int64_t count, const CString& medium);
