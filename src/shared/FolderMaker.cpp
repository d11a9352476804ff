#include "FolderMaker.h"

#include <algorithm>

#include "ApiErrorText.h"
#include "EasyException.h"
#include "File.h"
#include "Paths.h"
#include "platform/Drives.h"

namespace Util {
namespace {

[[noreturn]] void throwSystemError() { throw CEasyException(u"ErrSystem", getApiErrorText(GetLastError()), true); }

}  // namespace

void FolderMaker::make(const CString& folder) {
    if (!create(folder)) throwSystemError();
}

bool FolderMaker::create(const CString& folder) {
    // A folder that is there (a mounted volume among them) needs no look at
    // the mount table; an absent mount point is not made.
    if (File::IsDirectory(folder)) return true;
    if (isMountPoint(folder)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (CreateDirectoryW(folder, nullptr)) return true;
    // Only a missing parent makes a new folder "not found", whichever error
    // that became when another thread made the parent meanwhile.
    if (GetLastError() == ERROR_PATH_NOT_FOUND || GetLastError() == ERROR_FILE_NOT_FOUND) {
        const CString parent = GetParentFolder(folder, true);
        if (parent.IsEmpty() || parent == folder || !create(parent)) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return false;
        }
        if (CreateDirectoryW(folder, nullptr)) return true;
    }
    // Another thread or program may have made it meanwhile.
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS && File::IsDirectory(folder)) return true;
    SetLastError(error);
    return false;
}

bool FolderMaker::isMountPoint(const CString& folder) {
    std::call_once(mountPointsRead_, [this] { mountPoints_ = platform::drives::volumeMountPoints(); });
    return std::find(mountPoints_.begin(), mountPoints_.end(), folder) != mountPoints_.end();
}

}  // namespace Util
