/*
 * Folder operations over the file layer. Each public method converts its path with ToSystemPath
 * and calls the matching system function; the throwing ones raise "ErrSystem" with the system text
 * of the last error. RemoveTree recurses through itself, File::Remove and Remove, and
 * EnsureDirExists hands absent absolute paths to a fresh FolderMaker.
 */
#include "Directory.h"

#include "AbortRequest.h"
#include "ApiErrorText.h"
#include "BackupErrors.h"
#include "EasyException.h"
#include "File.h"
#include "FolderMaker.h"
#include "Paths.h"
#include "Trace.h"

namespace Util {
namespace {

[[noreturn]] void throwSystemError() { throw CEasyException(u"ErrSystem", getApiErrorText(GetLastError()), true); }

// Joins a child name without doubling the root's slash: "/" and "x" give "/x", while "/a" and "x"
// give "/a/x".
CString childOf(const CString& folder, const char16_t* name) {
    return folder == u"/" ? CString(u"/") + name : folder + u"/" + name;
}

// Drops one trailing separator but keeps a lone one, so "/a/b/" becomes "/a/b" while "/" stays
// "/".
CString withoutTrailingSeparator(CString path) {
    const char16_t separator = SeparatorOf(path);
    if (path.GetLength() > 1 && path[path.GetLength() - 1] == separator) path.Truncate(path.GetLength() - 1);
    return path;
}

}  // namespace

BOOL Directory::Create(const CString& path, LPSECURITY_ATTRIBUTES attributes) {
    return CreateDirectoryW(ToSystemPath(path), attributes);
}

BOOL Directory::RemoveEmpty(const CString& path) { return RemoveDirectoryW(ToSystemPath(path)); }

void Directory::Remove(const CString& path, bool quiet) {
    const CString systemPath = ToSystemPath(path);
    // Attributes are cleared first so that a read-only folder can be removed; in quiet mode the
    // removal is still tried when clearing fails.
    const BOOL cleared = SetFileAttributesW(systemPath, 0);
    if (!cleared && !quiet) throwSystemError();
    if (!RemoveDirectoryW(systemPath) && !quiet) throwSystemError();
}

void Directory::EnsureDirExists(const CString& path) {
    const CString systemPath = ToSystemPath(path);
    if (File::Exists(systemPath)) return;
    // Only an absolute system path reaches FolderMaker; anything else, an absent drive among them,
    // fails here.
    if (systemPath.IsEmpty() || systemPath[0] != u'/') {
        GetFileAttributesW(systemPath);  // sets the error of an absent drive or share
        throwSystemError();
    }
    FolderMaker().make(systemPath);
}

void Directory::RemoveTree(const CString& path, bool keepRoot) {
    const CString systemPath = ToSystemPath(path);
    const DWORD attributes = File::GetAttributes(systemPath);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        File::Remove(systemPath, false);
        return;
    }
    WIN32_FIND_DATAW data;
    SmartHandle<HANDLE, &FindClose> listing(FindFirstFileW(childOf(systemPath, u"*"), &data));
    // An empty listing answers ERROR_FILE_NOT_FOUND, which is not an error: the loop simply runs
    // zero times.
    if (listing.isInvalid() && GetLastError() != ERROR_FILE_NOT_FOUND) throwSystemError();
    for (bool more = !listing.isInvalid(); more; more = FindNextFileW(listing, &data)) {
        RemoveTree(childOf(systemPath, data.cFileName), false);
        if (abortRequested()) throw CAbortedException();
    }
    // The listing handle is released before the folder itself is removed.
    listing.close();
    if (!keepRoot) Remove(systemPath, false);
}

bool Directory::RenameDirectory(const CString& source, const CString& target) {
    const CString from = ToSystemPath(withoutTrailingSeparator(source));
    const CString to = ToSystemPath(withoutTrailingSeparator(target));
    if (!File::Exists(from)) return false;
    trace(u"[ Directory::RenameDirectory ] source == %s", from);
    trace(u"[ Directory::RenameDirectory ] dest == %s", to);
    return MoveFileW(from, to) != FALSE;
}

}  // namespace Util
