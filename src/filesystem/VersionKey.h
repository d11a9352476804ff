#pragma once
// The name of a version record: the 8 bytes of the version's FILETIME in
// memory order (low byte of the low word first) as 16 upper-case hex digits.
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

namespace backup {

CString versionKey(ULONGLONG time);
// 0 for a text that is not a version key.
ULONGLONG versionTime(const CString& key);

}  // namespace backup
