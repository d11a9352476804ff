#pragma once
// A one-level listing of the entries that match a pattern (see FindFile.h).
#include "SmartHandle.h"
#include "platform/files/FindFile.h"

namespace Util {

class FileFinder {
public:
    // `data` holds the first entry; throws "ErrSystem" when nothing matches
    // or the folder cannot be listed.
    explicit FileFinder(const CString& pattern);
    // False at the end.
    bool next();

    WIN32_FIND_DATAW data;

private:
    SmartHandle<HANDLE, &FindClose> find_;
};

}  // namespace Util
