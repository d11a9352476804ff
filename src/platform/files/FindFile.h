#pragma once
// Listings with the FindFirstFile interface. The last component of the
// pattern may hold wildcards (Windows rules, see Wildcard.h); without any, the
// listing is the one entry of that name. Entries come sorted by the UTF-16
// code units of their names, without "." and "..", and report links,
// FIFOs, sockets and devices by their attributes (see FileApi.h) so callers
// can skip them. dwReserved1, which Windows leaves unused, holds the entry's
// POSIX type and permission bits (st_mode).
#include <vector>

#include "platform/files/FileApi.h"

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    DWORD dwReserved0 = 0;
    DWORD dwReserved1 = 0;
    WCHAR cFileName[MAX_PATH] = {};
    WCHAR cAlternateFileName[14] = {};
};

// An empty match fails with ERROR_FILE_NOT_FOUND, a missing folder with
// ERROR_PATH_NOT_FOUND.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
// FALSE with ERROR_NO_MORE_FILES at the end.
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

namespace platform {
// The entries FindFirstFileW(folder + "/*") and FindNextFileW give, all at
// once (none for an empty folder); false with the last error set.
bool listFolderEntries(const CString& folder, std::vector<WIN32_FIND_DATAW>& entries);
// Fills find data for one entry from its stat result (folders and drive or
// mount roots have no listing entry of their own).
bool findDataOf(const CString& path, WIN32_FIND_DATAW& data);
}  // namespace platform
