#pragma once
// Moving the index files of a portable storage into the folder layout the
// program expects: "<root>/index_N.dat" becomes "<root>/index/index_N.dat".
#include <optional>

#include "platform/text/CString.h"

namespace assist {

// The mount point of the volume holding `path`: of the drive of a drive text,
// else of the volume that holds an absolute POSIX path. Nothing for other
// texts and for drives that are not mounted.
std::optional<CString> volumeFolderOf(const CString& path);

// Moves the index files of "<volume>/<rootName>.<suffix>" (when the suffix is
// not empty) and of "<volume>/<rootName>" on the volume holding `path`.
void MigrateStorageIndexes(const CString& path, const CString& suffix, const CString& rootName);

// Moves every regular file of `folder` matching "index_*.dat" into
// `folder`/index (made when missing), each in one rename that replaces a file
// of the same name there; a move that fails leaves both files as they were.
void MoveIndexFilesToSubfolder(const CString& folder);

}  // namespace assist
