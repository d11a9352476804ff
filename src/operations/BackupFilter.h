#pragma once
// Decides for each file a backup meets whether it is backed up (the user's
// extension restriction).
#include "platform/text/CString.h"

class BackupFilter {
public:
    virtual ~BackupFilter() = default;
    // True when the file is to be backed up.
    virtual bool operator()(const CString& path) = 0;
};
