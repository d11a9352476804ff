#pragma once
// One file or folder of a storage folder, as a device lists it.
#include "platform/CString.h"
#include "platform/CTime.h"
#include "platform/WinTypes.h"

struct StoredFileEntry {
    CString name;  // without folder; in the users folder the decoded user name
    ULONGLONG size = 0;
    CTime lastWriteTime;
};
