#pragma once
// The file calls for an entry `name` of a folder open at the descriptor
// `folder` (AT_FDCWD with a path for `name` does what the path calls do), so
// that no link on the path to the folder is followed again. `native` or
// `path` is the entry's full path, for the last error, the snapshots and the
// test hooks.
#include <string>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

namespace platform {

// createPrivateFile (FileApi.h).
HANDLE createPrivateFileAt(int folder, const char* name, const std::string& native, unsigned mode);
// DeleteFileW.
bool deleteFileAt(int folder, const char* name, const std::string& native);
// SetFileAttributesW of the folder itself.
void setFolderAttributes(int folder, DWORD attributes);
// flushFile (FileReplace.h).
bool flushFileAt(int folder, const char* name, const CString& path);
// syncFileSystemOf for anything open at `fd`.
bool syncFileSystemAt(int fd, const CString& path);
// isNetworkFileSystem for anything open at `fd`.
bool isNetworkFileSystemAt(int fd);
// restoreFolderMode (FileMode.h) of the folder open at `folder` itself.
void restoreFolderModeAt(int folder, DWORD attributes, unsigned mask);

}  // namespace platform
