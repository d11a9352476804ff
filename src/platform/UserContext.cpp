/*
 * Decides whose profile folders the program uses. That is either a user set by switchUserContext,
 * kept in a mutex-guarded global until resetUserContext, or the effective user from the password
 * database and the folder helpers. The documents and desktop folders come from that user's
 * user-dirs.dirs file and fall back to a fixed subfolder of home. shellFolderPath maps three CSIDL
 * values onto these folders.
 */
#include "UserContext.h"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <optional>

#include "Folders.h"
#include "LastError.h"

namespace platform {
namespace {

std::mutex mutex;
std::optional<UserProfilePaths> switched;

CString withoutTrailingSlashes(CString path) {
    while (path.GetLength() > 1 && path[path.GetLength() - 1] == u'/') path.Truncate(path.GetLength() - 1);
    return path;
}

// The value of `variable` in user-dirs.dirs: a quoted "$HOME/..." or absolute
// path; anything else counts as unset.
CString userDir(const UserProfilePaths& user, const std::string& variable) {
    std::ifstream in((user.configHome + u"/user-dirs.dirs").toUtf8());
    CString found;
    // Every matching line is read and the last one wins; a later line with an unusable value
    // clears an earlier result.
    for (std::string line; std::getline(in, line);) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, variable.size() + 1, variable + "=") != 0) continue;
        std::string value = line.substr(start + variable.size() + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // substr(5) keeps the slash, so "$HOME/Docs" becomes home + "/Docs" and a bare "$HOME"
        // becomes home itself.
        if (value == "$HOME" || value.rfind("$HOME/", 0) == 0)
            found = user.home + CString::fromUtf8(value.substr(5));
        else if (!value.empty() && value[0] == '/')
            found = CString::fromUtf8(value);
        else
            found.Empty();
    }
    return withoutTrailingSlashes(found);
}

CString userFolder(const std::string& variable, const char16_t* fallback) {
    const UserProfilePaths user = activeUser();
    const CString home = withoutTrailingSlashes(user.home);
    const CString set = userDir(user, variable);
    // A folder set to home itself counts as unset, e.g. XDG_DESKTOP_DIR="$HOME" gives home +
    // "/Desktop".
    return set.IsEmpty() || set == home ? home + u"/" + fallback : set;
}

}  // namespace

void switchUserContext(const UserProfilePaths& user) {
    std::lock_guard lock(mutex);
    switched = user;
}

void resetUserContext() {
    std::lock_guard lock(mutex);
    switched.reset();
}

bool userContextSwitched() {
    std::lock_guard lock(mutex);
    return switched.has_value();
}

UserProfilePaths activeUser() {
    {
        std::lock_guard lock(mutex);
        // The switched user is returned as a copy, so later switches do not change it.
        if (switched) return *switched;
    }
    UserProfilePaths user;
    const passwd* pw = getpwuid(geteuid());
    // The name is empty when the effective user has no password entry.
    user.name = pw && pw->pw_name ? CString::fromUtf8(pw->pw_name) : CString();
    user.home = folders::home();
    user.configHome = folders::configHome();
    return user;
}

CString documentsFolder() { return userFolder("XDG_DOCUMENTS_DIR", u"Documents"); }
CString desktopFolder() { return userFolder("XDG_DESKTOP_DIR", u"Desktop"); }

bool shellFolderPath(int csidl, CString& path) {
    switch (csidl) {
        case CSIDL_PERSONAL: path = documentsFolder(); return true;
        case CSIDL_DESKTOPDIRECTORY: path = desktopFolder(); return true;
        case CSIDL_APPDATA: path = folders::dataHome(); return true;
        // Any other CSIDL fails with ERROR_PATH_NOT_FOUND and leaves path unchanged.
        default: SetLastError(ERROR_PATH_NOT_FOUND); return false;
    }
}

}  // namespace platform
