#pragma once
// One item at the top of a storage, as the stored-items list reports it.
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

struct StoredItemEntry {
    CString name;
    HICON icon = nullptr;
    // Seconds since 1970 UTC when the item was last stored; 0 unknown.
    ULONGLONG time = 0;
    // A file ("file" or "filV"), not a folder or mail item.
    bool isFile = false;
};
