#pragma once
// The shell folders: documents and desktop of the active user (they follow a
// user switch), application data of the process user.
#include <utility>

#include "platform/text/CString.h"

// One of CSIDL_PERSONAL, CSIDL_DESKTOPDIRECTORY, CSIDL_APPDATA, normalised;
// any other folder throws "ErrSystem" with the text of error 3.
CString getSpecialFolderPath(int csidl);
// What "%USERPROFILE%" stands for.
CString getMyDocumentsPath();
// What "%DESKTOP%" stands for.
CString getDesktopPath();
// Both, normalised, for one look at the user's folder settings.
std::pair<CString, CString> getDocumentsAndDesktopPaths();
// $XDG_DATA_HOME of the process user; the program's own folder below it is
// platform::folders::appData().
CString getAppDataPath();
