#pragma once
// Replacing a file by another in one step, and second names for a file: the
// calls a safe "write a copy, then swap it in" needs. Paths as in FileApi.h.
#include <functional>
#include <vector>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// Renames within one file system. With MOVEFILE_REPLACE_EXISTING an existing
// file of the target's name is replaced atomically: the name always holds
// either the old file or the new one. With MOVEFILE_WRITE_THROUGH the rename
// has reached the disk (the folder is synced) when the call returns.
// Without MOVEFILE_REPLACE_EXISTING an existing target fails with
// ERROR_ALREADY_EXISTS.
BOOL MoveFileExW(LPCWSTR source, LPCWSTR target, DWORD flags);

// Gives the existing file a second name. ERROR_FILE_NOT_FOUND when the file
// is missing, ERROR_ALREADY_EXISTS when the new name is taken, and
// ERROR_NOT_SUPPORTED on a file system without hard links.
BOOL CreateHardLinkW(LPCWSTR newName, LPCWSTR existing, LPSECURITY_ATTRIBUTES attributes);

namespace platform {

// Flushes the file at `path` to the disk through a descriptor of its own,
// for a file whose writer has closed it already.
bool flushFile(const CString& path);
// Flushes the folder holding `path` to the disk, so that a new name or a
// rename in it survives a crash. A file system that cannot flush a folder
// counts as done.
bool syncFolderOf(const CString& path);
// Flushes everything written to the file system holding `path` (syncfs):
// one call makes a batch of new files and their names durable.
bool syncFileSystemOf(const CString& path);
// True for network and FUSE file systems, and when it cannot be told: there a
// file system flush may leave data in a cache (the server's, the daemon's)
// that only a flush of the file itself forces out.
bool isNetworkFileSystem(const CString& path);
// syncFileSystemOf for each file system that holds one of the paths, once;
// false (with the last error) when a flush failed, naming its path.
bool syncFileSystemsOf(const std::vector<CString>& paths, CString& failed);

// Tests only: called on the flushing thread with the path before each flush
// that puts file data on the disk (flushFile, syncFileSystemOf); a hook that
// returns false fails that flush with ERROR_IO_DEVICE, as a failing disk
// would. An empty hook removes it.
void setFlushHook(std::function<bool(const CString& path)> hook);

}  // namespace platform
