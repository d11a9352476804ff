/*
 * For each storage root on the volume that holds an install path, moves the files matching
 * index_*.dat into an index subfolder of that root. MigrateStorageIndexes works out the volume
 * folder and the root names. MoveIndexFilesToSubfolder lists and renames the files. The helpers
 * join paths with a single slash and pass over links and entries that are not regular files.
 */
#include "StorageMigration.h"

#include "platform/devices/Drives.h"
#include "platform/files/FileReplace.h"
#include "platform/files/FindFile.h"
#include "shared/Paths.h"

namespace assist {
namespace {

CString joined(const CString& folder, const CString& name) {
    // A slash is added only when folder does not already end with one; "/mnt/usb" with "x" gives
    // "/mnt/usb/x", "/" with "x" gives "/x", and an empty folder gives "/x".
    return folder.IsEmpty() || folder[folder.GetLength() - 1] != u'/' ? folder + u"/" + name : folder + name;
}

bool isRegularFile(DWORD attributes) {
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// The index folder must be a real folder: a link there would carry the files
// to wherever it points.
bool ensureIndexFolder(const CString& index) {
    CreateDirectoryW(index, nullptr);
    const DWORD attributes = GetFileAttributesW(index);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

std::optional<CString> volumeFolderOf(const CString& path) {
    // A drive text's first two characters plus a backslash are mapped to a system path, and the
    // result must come out absolute.
    if (Util::IsDriveText(path.Left(3))) {
        const CString root = Util::ToSystemPath(path.Left(2) + u"\\");
        if (root.IsEmpty() || root[0] != u'/') return std::nullopt;
        return root;
    }
    if (path.IsEmpty() || path[0] != u'/') return std::nullopt;
    char16_t volume[4096] = {};
    // The volume name is limited to 4096 characters, and a failing call gives nothing.
    if (!GetVolumePathNameW(path, volume, 4096)) return std::nullopt;
    return CString(volume);
}

void MigrateStorageIndexes(const CString& path, const CString& suffix, const CString& rootName) {
    const auto volume = volumeFolderOf(path);
    if (!volume) return;
    const CString root = joined(*volume, rootName);
    // The suffixed root is handled before the plain one, and an empty suffix skips it.
    if (!suffix.IsEmpty()) MoveIndexFilesToSubfolder(root + u"." + suffix);
    MoveIndexFilesToSubfolder(root);
}

void MoveIndexFilesToSubfolder(const CString& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(joined(folder, u"index_*.dat"), &found);
    // When no file matches, nothing is created, not even the index folder.
    if (find == INVALID_HANDLE_VALUE) return;
    const CString index = joined(folder, u"index");
    // When the index folder cannot be made, or is not a real folder, no file moves, but the find
    // handle is still closed below.
    if (ensureIndexFolder(index)) {
        do {
            if (!isRegularFile(found.dwFileAttributes)) continue;
            const CString name(found.cFileName);
            // One rename over the target: the name in the index folder holds
            // either the old file or the moved one, never neither.
            MoveFileExW(joined(folder, name), joined(index, name), MOVEFILE_REPLACE_EXISTING);
        } while (FindNextFileW(find, &found));
    }
    FindClose(find);
}

}  // namespace assist
