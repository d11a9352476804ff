#pragma once
// Makes folders as Directory::EnsureDirExists does, for a run that makes them
// by the thousand from several threads: one call per folder that is there
// already or has its parent, and the mount points of the volumes and shares
// (never created, so that nothing lands below one that is not mounted) read
// once, when the first folder is missing.
#include <mutex>
#include <vector>

#include "platform/CString.h"

namespace Util {

class FolderMaker {
public:
    // Makes the folder (a native path) and its missing parents. Throws
    // "ErrSystem" as EnsureDirExists does.
    void make(const CString& folder);

private:
    // False with the last error set.
    bool create(const CString& folder);
    bool isMountPoint(const CString& folder);

    std::once_flag mountPointsRead_;
    std::vector<CString> mountPoints_;
};

}  // namespace Util
