/*
 * Maps Windows access rights onto POSIX ownership and modes. Full access becomes an owner-only or
 * group-shared mode, the delete right is judged from the parent folder, and storage folders are
 * judged by owner and group. Each entry is looked at with lstat, so a link is judged as itself,
 * while parents and the sharing root are looked at through links. Failures reach the last error
 * through errno.
 */
#include "platform/files/AccessRights.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/errors/LastError.h"

namespace platform {
namespace {

// For example "a" gives ".", "/a" gives "/" and "/a/b" gives "/a".
std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool fail() {
    setLastErrorFromErrno(errno);
    return false;
}

// Strips so the lstat calls name the entry itself; "/a//" becomes "/a" while "/" stays.
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A folder handed on to the members of its group: setgid with `group`, and
// no one outside the group may change it.
bool sharesGroup(const struct stat& folder, gid_t group) {
    return S_ISDIR(folder.st_mode) && (folder.st_mode & S_ISGID) && !(folder.st_mode & S_IWOTH) &&
           folder.st_gid == group;
}

}  // namespace

bool grantFullAccess(const CString& path) {
    const std::string native = withoutTrailingSlash(path.toUtf8());
    struct stat entry {};
    if (native.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (lstat(native.c_str(), &entry) != 0) return fail();
    if (S_ISLNK(entry.st_mode)) {
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        return false;
    }
    const bool folder = S_ISDIR(entry.st_mode);
    struct stat parent {};
    // The parent counts as shared when it is setgid, whatever its group bits say.
    bool shared = stat(parentOf(native).c_str(), &parent) == 0 && (parent.st_mode & S_ISGID) != 0;
    // Without the storage's group the group bits would open the entry to the
    // wrong group; then it stays the owner's alone.
    if (shared && entry.st_gid != parent.st_gid)
        shared = fchownat(AT_FDCWD, native.c_str(), static_cast<uid_t>(-1), parent.st_gid, AT_SYMLINK_NOFOLLOW) == 0;
    // For example a folder below a setgid parent whose group was taken gets 02770, while a file
    // whose chown failed gets 0600.
    const mode_t mode = folder ? (shared ? 02770 : 0700) : (shared ? 0660 : 0600);
    if (fchmodat(AT_FDCWD, native.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0) return fail();
    SetLastError(ERROR_SUCCESS);
    return true;
}

unsigned fullAccessFileMode(const CString& folder) {
    struct stat st {};
    if (stat(folder.toUtf8().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
    return (st.st_mode & S_ISGID) ? 0660 : 0600;
}

bool mayDelete(const CString& path) {
    const std::string native = withoutTrailingSlash(path.toUtf8());
    struct stat entry {};
    if (lstat(native.c_str(), &entry) != 0) {
        // A missing entry passes, as there is nothing to delete.
        if (errno == ENOENT) return true;
        return fail();
    }
    const std::string parentPath = parentOf(native);
    struct stat parent {};
    if (stat(parentPath.c_str(), &parent) != 0) return fail();
    // AT_EACCESS checks with the effective IDs, matching geteuid below.
    if (faccessat(AT_FDCWD, parentPath.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return fail();
    const uid_t self = geteuid();
    // In a sticky parent only root, the entry's owner or the folder's owner may delete; for
    // example euid 1000 may not delete a file of uid 1001 in a sticky folder owned by root.
    if ((parent.st_mode & S_ISVTX) && self != 0 && entry.st_uid != self && parent.st_uid != self) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

}  // namespace platform

namespace platform {

StorageFolderStanding storageFolderStanding(const CString& path, const CString& sharingRoot,
                                            std::optional<EntryIdentity>* identity) {
    if (identity) identity->reset();
    struct stat entry {};
    // Only absence is Missing; any other failure counts as Usable and leaves identity reset.
    if (lstat(withoutTrailingSlash(path.toUtf8()).c_str(), &entry) != 0)
        return errno == ENOENT ? StorageFolderStanding::Missing : StorageFolderStanding::Usable;
    if (S_ISLNK(entry.st_mode)) return StorageFolderStanding::Link;
    // The root is the user's choice and may be reached through a link.
    struct stat root {};
    // The root must itself be a setgid folder closed to world writes, and the entry must match it
    // in the same way with the root's group.
    const bool usable = entry.st_uid == geteuid() || entry.st_uid == 0 ||
                        (!sharingRoot.IsEmpty() && stat(sharingRoot.toUtf8().c_str(), &root) == 0 &&
                         sharesGroup(root, root.st_gid) && sharesGroup(entry, root.st_gid));
    if (!usable) return StorageFolderStanding::OtherOwner;
    // Taken from the same lstat as the judgement, so the identity is that of the entry that was
    // judged.
    if (identity) *identity = EntryIdentity{static_cast<uint64_t>(entry.st_dev), static_cast<uint64_t>(entry.st_ino)};
    return StorageFolderStanding::Usable;
}

std::optional<EntryIdentity> entryIdentity(const CString& path) {
    struct stat entry {};
    if (lstat(withoutTrailingSlash(path.toUtf8()).c_str(), &entry) != 0) return std::nullopt;
    return EntryIdentity{static_cast<uint64_t>(entry.st_dev), static_cast<uint64_t>(entry.st_ino)};
}

}  // namespace platform
