#pragma once
// Folders through the file layer; paths pass through Util::ToSystemPath.
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

namespace Util {

class Directory {
public:
    static BOOL Create(const CString& path, LPSECURITY_ATTRIBUTES attributes);
    static BOOL RemoveEmpty(const CString& path);
    // Throws "ErrSystem" unless quiet.
    static void Remove(const CString& path, bool quiet);
    // Creates the folder and its missing parents. Never creates a volume's or
    // share's mount point, so nothing is ever written below one that is not
    // mounted: that fails as "not found". Throws "ErrSystem".
    static void EnsureDirExists(const CString& path);
    // Deletes a file, or a folder with everything in it (keeping the folder
    // itself with keepRoot). Links are deleted, never followed. Throws
    // CAbortedException when an abort is requested between entries.
    static void RemoveTree(const CString& path, bool keepRoot);
    static bool RenameDirectory(const CString& source, const CString& target);
};

}  // namespace Util
