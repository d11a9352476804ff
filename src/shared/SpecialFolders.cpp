#include "SpecialFolders.h"

#include "ApiErrorText.h"
#include "EasyException.h"
#include "Paths.h"
#include "platform/LastError.h"
#include "platform/UserContext.h"

CString getSpecialFolderPath(int csidl) {
    CString path;
    if (!platform::shellFolderPath(csidl, path)) throw CEasyException(u"ErrSystem", getApiErrorText(ERROR_PATH_NOT_FOUND), true);
    return Util::NormalizePath(path, false);
}

CString getMyDocumentsPath() { return getSpecialFolderPath(CSIDL_PERSONAL); }

CString getDesktopPath() { return getSpecialFolderPath(CSIDL_DESKTOPDIRECTORY); }

std::pair<CString, CString> getDocumentsAndDesktopPaths() {
    const auto [documents, desktop] = platform::documentsAndDesktopFolders();
    return {Util::NormalizePath(documents, false), Util::NormalizePath(desktop, false)};
}

CString getAppDataPath() {
    CString path;
    if (!platform::shellFolderPath(CSIDL_APPDATA, path)) throw CEasyException(getApiErrorText(GetLastError()), true);
    return Util::NormalizePath(path, false);
}
