#pragma once
// The user whose documents and desktop the program works with. It starts as
// the process user; switching to another user's profile changes the folders
// that "%USERPROFILE%" and "%DESKTOP%" stand for, process-wide. The temporary
// folder and application data always stay the process user's.
#include <utility>

#include "platform/text/CString.h"

namespace platform {

struct UserProfilePaths {
    CString name;
    CString home;
    CString configHome;  // where that user's user-dirs.dirs lives
};

void switchUserContext(const UserProfilePaths& user);
void resetUserContext();
bool userContextSwitched();
// The active user: the switched-to one, else the process user.
UserProfilePaths activeUser();

// XDG_DOCUMENTS_DIR and XDG_DESKTOP_DIR of the active user, read from
// <configHome>/user-dirs.dirs without running any program; unset or equal to
// the home folder means <home>/Documents and <home>/Desktop.
CString documentsFolder();
CString desktopFolder();
// Both at once, from one look at user-dirs.dirs.
std::pair<CString, CString> documentsAndDesktopFolders();

// While one lives, user-dirs.dirs is read as it was when the first was made:
// a backup turns every path it records against the same folders, without a
// look at the file per path.
class FixedUserFolders {
public:
    FixedUserFolders();
    ~FixedUserFolders();
    FixedUserFolders(const FixedUserFolders&) = delete;
    FixedUserFolders& operator=(const FixedUserFolders&) = delete;
};

}  // namespace platform

inline constexpr int CSIDL_PERSONAL = 5;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 16;
inline constexpr int CSIDL_APPDATA = 26;

namespace platform {
// The shell folders the program asks for: documents and desktop of the active
// user, application data ($XDG_DATA_HOME) of the process user. False with
// ERROR_PATH_NOT_FOUND for any other folder.
bool shellFolderPath(int csidl, CString& path);
}  // namespace platform
