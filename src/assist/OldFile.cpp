#include "OldFile.h"

#include "InstanceCloser.h"
#include "platform/files/FileApi.h"

namespace assist {

void KickOldFile(const CString& path, const std::optional<AssistStrings>& strings, DWORD closeBoundMs) {
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return;
    const CString old = path + u".old";
    // A file still in use stays under its ".old" name; its deletion may fail.
    if (MoveFileW(path, old)) DeleteFileW(old);
    if (strings) SignalCloseInvisible(*strings, closeBoundMs);
}

}  // namespace assist
