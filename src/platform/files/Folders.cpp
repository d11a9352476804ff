/*
 * Works out the per-user folders on Linux and keeps the program's own folders private to the
 * effective user. Each root takes its environment variable when it holds an absolute path,
 * otherwise a folder below home(), and the program's folders add its own subfolder to a root.
 * ensurePrivateFolder creates missing components with makeMissing, then uses lstat to check that
 * the final path is a real directory of the effective user and drops group and other bits.
 * ensurePrivateDataFolder and narrowFolder first pass the path through resolved, so a link's
 * target is what gets checked. narrowFolder then walks the tree by descriptors with narrowBelow.
 * Failures set the last error.
 */
#include "platform/files/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/errors/LastError.h"

namespace platform::folders {
namespace {

// Only an absolute value counts: an unset, empty or relative variable (say XDG_CONFIG_HOME=cfg)
// gives an empty string, and the caller falls back to its default.
CString fromEnv(const char* name) {
    const char* value = std::getenv(name);
    return (value && *value == '/') ? CString::fromUtf8(value) : CString();
}

// With the variable unusable, home() is joined to belowHome, so HOME=/home/u and "/.cache" give
// /home/u/.cache.
CString xdgOr(const char* variable, const char16_t* belowHome) {
    const CString set = fromEnv(variable);
    return set.IsEmpty() ? home() + belowHome : set;
}

// Strips every trailing slash but keeps a lone root: "/a//" becomes "/a", and "/" stays "/".
CString withoutTrailingSlash(CString path) {
    while (path.GetLength() > 1 && path[path.GetLength() - 1] == u'/') path.Truncate(path.GetLength() - 1);
    return path;
}

// Creates the folder 0700 (less the umask); on ENOENT it first creates the parent recursively.
// EEXIST counts as success even for a non-folder, which ensurePrivateFolder's lstat then rejects.
// The recursion ends with false at "/" (slash at 0) or at a path without a slash.
bool makeMissing(const std::string& path) {
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
    if (errno != ENOENT) return false;
    const size_t slash = path.find_last_of('/');
    if (slash == 0 || slash == std::string::npos) return false;
    // The retry after the parents exist also accepts EEXIST, so a folder created concurrently
    // counts as made.
    return makeMissing(path.substr(0, slash)) && (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST);
}

// The folder, or the folder a link of the user's leads it to.
CString resolved(const CString& folder) {
    std::error_code error;
    // canonical resolves every link and ".." but fails for a missing path; the folder is then
    // returned as given, so it can still be created later.
    const std::filesystem::path real = std::filesystem::canonical(folder.toUtf8(), error);
    return error ? folder : CString::fromUtf8(real.string());
}

// Narrows every entry below the open folder `folder` that is the user's to
// the user alone; a link is never followed, and an entry of another user is
// left as it is. The first errno of a failure goes to `failure`; the other
// entries are still narrowed.
void narrowBelow(int folder, int& failure) {
    // The listing uses a duplicate descriptor because closedir closes the one fdopendir took,
    // while `folder` must stay open for fstatat and openat and is closed by the caller.
    const int listed = dup(folder);
    DIR* listing = listed < 0 ? nullptr : fdopendir(listed);
    if (!listing) {
        if (listed >= 0) close(listed);
        if (!failure) failure = errno;
        return;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // Stats without following, so a link is neither regular nor a folder and is never touched;
        // entries that vanished or belong to another user are skipped.
        if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != geteuid()) continue;
        if (S_ISREG(st.st_mode)) {
            // Only files with group or other bits are changed, keeping the owner's bits: 0644
            // becomes 0600.
            if ((st.st_mode & 077) != 0 && fchmodat(folder, name.c_str(), st.st_mode & 0700, AT_SYMLINK_NOFOLLOW) != 0 &&
                !failure)
                failure = errno;
        } else if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW makes an entry swapped for a link after the fstatat fail (recorded in
            // `failure`) instead of being followed.
            const int below = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (below < 0) {
                if (!failure) failure = errno;
                continue;
            }
            // Narrowing through the descriptor changes exactly the folder that was opened; the
            // recursion runs before the descriptor is closed.
            if ((st.st_mode & 077) != 0 && fchmod(below, st.st_mode & 0700) != 0 && !failure) failure = errno;
            narrowBelow(below, failure);
            close(below);
        }
    }
    closedir(listing);
}

}  // namespace

// An absolute HOME wins; otherwise the effective user's passwd entry is used, and "/" when there
// is none.
CString home() {
    const CString set = fromEnv("HOME");
    if (!set.IsEmpty()) return withoutTrailingSlash(set);
    const passwd* pw = getpwuid(geteuid());
    return pw && pw->pw_dir ? withoutTrailingSlash(CString::fromUtf8(pw->pw_dir)) : CString(u"/");
}

CString configHome() {
    return withoutTrailingSlash(xdgOr("XDG_CONFIG_HOME", u"/.config"));
}
CString dataHome() {
    return withoutTrailingSlash(xdgOr("XDG_DATA_HOME", u"/.local/share"));
}
CString cacheHome() {
    return withoutTrailingSlash(xdgOr("XDG_CACHE_HOME", u"/.cache"));
}
CString stateHome() {
    return withoutTrailingSlash(xdgOr("XDG_STATE_HOME", u"/.local/state"));
}

CString appConfig() {
    return configHome() + u"/brimvel";
}
CString appData() {
    return dataHome() + u"/brimvel";
}
CString appCache() {
    return cacheHome() + u"/brimvel";
}
CString appState() {
    return stateHome() + u"/brimvel";
}

// Without XDG_RUNTIME_DIR the folder sits in /tmp and is named with the effective uid (uid 1000
// gives a name ending "-1000"), so users get separate folders.
CString runtime() {
    const CString set = fromEnv("XDG_RUNTIME_DIR");
    if (!set.IsEmpty()) return withoutTrailingSlash(set) + u"/brimvel";
    return FormatString(u"/tmp/brimvel-%u", static_cast<uint32_t>(geteuid()));
}

CString systemConfig() {
    const CString set = fromEnv("BRIMVEL_SYSTEM_CONFIG_DIR");
    return set.IsEmpty() ? CString(u"/etc/brimvel") : withoutTrailingSlash(set);
}

CString executablePath() {
    std::string buffer(4096, '\0');
    // readlink neither terminates nor reports truncation, so a result that fills all 4096 bytes
    // may be cut and is refused, like an error.
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
    buffer.resize(static_cast<size_t>(n));
    return CString::fromUtf8(buffer);
}

CString executableFolder() {
    const CString path = executablePath();
    // Keeps everything before the last slash: "/usr/bin/app" gives "/usr/bin".
    return path.Left(path.ReverseFind(u'/'));
}

CString installedDataFolder() {
    // lexically_normal folds ".." components without touching the disk, so "p/bin/../share"
    // becomes "p/share".
    const std::filesystem::path folder = std::filesystem::path(executableFolder().toUtf8()) / BRIMVEL_DATA_FROM_PROGRAM;
    return withoutTrailingSlash(CString::fromUtf8(folder.lexically_normal().string()));
}

bool ensurePrivateFolder(const CString& path) {
    const std::string native = path.toUtf8();
    if (!makeMissing(native)) {
        setLastErrorFromErrno(errno);
        return false;
    }
    struct stat st {};
    // lstat rather than stat, so a link at the path is judged as a link and refused below with
    // ERROR_ACCESS_DENIED.
    if (lstat(native.c_str(), &st) != 0) {
        setLastErrorFromErrno(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // Only group and other bits trigger a chmod: 0755 becomes 0700, while 0700 or 0500 stays as it
    // is.
    if ((st.st_mode & 077) != 0 && chmod(native.c_str(), 0700) != 0) {
        setLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool ensurePrivateDataFolder(const CString& name) {
    // A user may have moved the data folder elsewhere behind a link of their
    // own: the folder it leads to is judged, and must be theirs as well.
    const CString data = resolved(appData());
    // The data folder must pass before the named folder inside it is created or checked.
    return ensurePrivateFolder(data) && ensurePrivateFolder(data + u"/" + name);
}

bool narrowFolder(const CString& path) {
    const CString native = resolved(path);
    struct stat st {};
    // A folder that does not exist yet counts as narrowed; other lstat failures fall through to
    // ensurePrivateFolder, which reports them.
    if (lstat(native.toUtf8().c_str(), &st) != 0 && errno == ENOENT) return true;
    if (!ensurePrivateFolder(native)) return false;
    // O_NOFOLLOW refuses a link put at the path after the check instead of walking into its
    // target.
    const int folder = open(native.toUtf8().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        setLastErrorFromErrno(errno);
        return false;
    }
    int failure = 0;
    narrowBelow(folder, failure);
    close(folder);
    // `failure` holds only the first errno; by now every other entry has already been narrowed.
    if (failure) setLastErrorFromErrno(failure);
    return failure == 0;
}

}  // namespace platform::folders
