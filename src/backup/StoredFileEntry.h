#pragma once
// One file or folder of a storage folder, as a device lists it.
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"
#include "platform/time/CTime.h"

struct StoredFileEntry {
    CString name;  // without folder; in the users folder the decoded user name
    ULONGLONG size = 0;
    CTime lastWriteTime;
};
