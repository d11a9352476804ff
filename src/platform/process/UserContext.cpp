#include "platform/process/UserContext.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

#include "platform/errors/LastError.h"
#include "platform/files/Folders.h"

namespace platform {
namespace {

std::mutex mutex;
std::optional<UserProfilePaths> switched;
// Counts the switches of the user context, so that an answer worked out for
// one context is known to be stale in another.
uint64_t contextGeneration = 0;

CString withoutTrailingSlashes(CString path) {
    while (path.GetLength() > 1 && path[path.GetLength() - 1] == u'/') path.Truncate(path.GetLength() - 1);
    return path;
}

// The assignments of a user-dirs.dirs, as last read. A backup collapses the
// documents and desktop folders out of every path it records, so the file is
// read again only when it changed (or came or went); looking costs one stat.
struct UserDirsFile {
    std::string path;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    off_t size = 0;
    std::map<std::string, std::string> values;

    bool describes(const std::string& at, const struct stat* st) const {
        if (at != path || exists != (st != nullptr)) return false;
        return !st || (st->st_dev == device && st->st_ino == inode && st->st_size == size &&
                       st->st_mtim.tv_sec == changed.tv_sec && st->st_mtim.tv_nsec == changed.tv_nsec);
    }
};

std::mutex dirsMutex;
UserDirsFile dirsFile;
int fixedHolders = 0;

// The documents and desktop folders worked out first while the folders are
// fixed: a backup asks for them for every path it records.
struct FixedFolders {
    uint64_t context = 0;
    std::pair<CString, CString> folders;
};
std::optional<FixedFolders> fixedFolders;

void readUserDirs(const std::string& at, const struct stat* st) {
    dirsFile = UserDirsFile();
    dirsFile.path = at;
    dirsFile.exists = st != nullptr;
    if (!st) return;
    dirsFile.device = st->st_dev;
    dirsFile.inode = st->st_ino;
    dirsFile.changed = st->st_mtim;
    dirsFile.size = st->st_size;
    std::ifstream in(at);
    for (std::string line; std::getline(in, line);) {
        const size_t start = line.find_first_not_of(" \t");
        const size_t equals = line.find('=', start == std::string::npos ? 0 : start);
        if (start == std::string::npos || equals == std::string::npos) continue;
        dirsFile.values[line.substr(start, equals - start)] = line.substr(equals + 1);
    }
}

// A value of user-dirs.dirs: a quoted "$HOME/..." or absolute path; anything
// else counts as unset.
CString userDir(const UserProfilePaths& user, std::string value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    CString found;
    if (value == "$HOME" || value.rfind("$HOME/", 0) == 0)
        found = user.home + CString::fromUtf8(value.substr(5));
    else if (!value.empty() && value[0] == '/')
        found = CString::fromUtf8(value);
    return withoutTrailingSlashes(found);
}

// The values of the variables in the active user's user-dirs.dirs, "" for
// those not set; one look at the file for all of them.
template <size_t N>
std::array<std::string, N> userDirValues(const UserProfilePaths& user, const std::array<const char*, N>& variables) {
    const std::string at = (user.configHome + u"/user-dirs.dirs").toUtf8();
    std::lock_guard lock(dirsMutex);
    if (fixedHolders == 0 || at != dirsFile.path) {
        struct stat st {};
        const bool exists = stat(at.c_str(), &st) == 0;
        if (!dirsFile.describes(at, exists ? &st : nullptr)) readUserDirs(at, exists ? &st : nullptr);
    }
    std::array<std::string, N> values;
    for (size_t i = 0; i < N; ++i) {
        const auto found = dirsFile.values.find(variables[i]);
        if (found != dirsFile.values.end()) values[i] = found->second;
    }
    return values;
}

// Home and configuration folders of the active user; its name (a look-up in
// the user database, which may ask a name service over a socket) is not
// needed for them.
UserProfilePaths activeFolders() {
    {
        std::lock_guard lock(mutex);
        if (switched) return *switched;
    }
    UserProfilePaths user;
    user.home = folders::home();
    user.configHome = folders::configHome();
    return user;
}

// Unset, or equal to the home folder, means the folder of that name in it.
CString userFolder(const UserProfilePaths& user, const std::string& value, const char16_t* fallback) {
    const CString home = withoutTrailingSlashes(user.home);
    const CString set = userDir(user, value);
    return set.IsEmpty() || set == home ? home + u"/" + fallback : set;
}

constexpr std::array<const char*, 2> kShellFolderVariables = {"XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR"};

}  // namespace

void switchUserContext(const UserProfilePaths& user) {
    std::lock_guard lock(mutex);
    switched = user;
    ++contextGeneration;
}

void resetUserContext() {
    std::lock_guard lock(mutex);
    switched.reset();
    ++contextGeneration;
}

bool userContextSwitched() {
    std::lock_guard lock(mutex);
    return switched.has_value();
}

UserProfilePaths activeUser() {
    {
        std::lock_guard lock(mutex);
        if (switched) return *switched;
    }
    UserProfilePaths user;
    const passwd* pw = getpwuid(geteuid());
    user.name = pw && pw->pw_name ? CString::fromUtf8(pw->pw_name) : CString();
    user.home = folders::home();
    user.configHome = folders::configHome();
    return user;
}

CString documentsFolder() { return documentsAndDesktopFolders().first; }
CString desktopFolder() { return documentsAndDesktopFolders().second; }

std::pair<CString, CString> documentsAndDesktopFolders() {
    const uint64_t context = [] {
        std::lock_guard lock(mutex);
        return contextGeneration;
    }();
    {
        std::lock_guard lock(dirsMutex);
        if (fixedHolders > 0 && fixedFolders && fixedFolders->context == context) return fixedFolders->folders;
    }
    const UserProfilePaths user = activeFolders();
    const auto values = userDirValues(user, kShellFolderVariables);
    std::pair<CString, CString> folders{userFolder(user, values[0], u"Documents"),
                                        userFolder(user, values[1], u"Desktop")};
    std::lock_guard lock(dirsMutex);
    if (fixedHolders > 0) fixedFolders = FixedFolders{context, folders};
    return folders;
}

FixedUserFolders::FixedUserFolders() {
    // Read now, so the run starts from the file as it is.
    documentsAndDesktopFolders();
    std::lock_guard lock(dirsMutex);
    ++fixedHolders;
}

FixedUserFolders::~FixedUserFolders() {
    std::lock_guard lock(dirsMutex);
    if (--fixedHolders == 0) fixedFolders.reset();
}

bool shellFolderPath(int csidl, CString& path) {
    switch (csidl) {
        case CSIDL_PERSONAL: path = documentsFolder(); return true;
        case CSIDL_DESKTOPDIRECTORY: path = desktopFolder(); return true;
        case CSIDL_APPDATA: path = folders::dataHome(); return true;
        default: SetLastError(ERROR_PATH_NOT_FOUND); return false;
    }
}

}  // namespace platform
