/*
 * Shell folders are looked up through platform::shellFolderPath or
 * platform::documentsAndDesktopFolders and passed through Util::NormalizePath. A failed lookup
 * throws CEasyException.
 */
#include "SpecialFolders.h"

#include <mutex>

#include "ApiErrorText.h"
#include "EasyException.h"
#include "Paths.h"
#include "platform/errors/LastError.h"
#include "platform/process/UserContext.h"

CString getSpecialFolderPath(int csidl) {
    CString path;
    // The error text is always that of ERROR_PATH_NOT_FOUND, whatever the lookup left as last
    // error.
    if (!platform::shellFolderPath(csidl, path)) throw CEasyException(u"ErrSystem", getApiErrorText(ERROR_PATH_NOT_FOUND), true);
    return Util::NormalizePath(path, false);
}

CString getMyDocumentsPath() { return getSpecialFolderPath(CSIDL_PERSONAL); }

CString getDesktopPath() { return getSpecialFolderPath(CSIDL_DESKTOPDIRECTORY); }

std::pair<CString, CString> getDocumentsAndDesktopPaths() {
    // Asked for every path a backup records: the folders seldom change, so
    // the last ones normalized are kept.
    static std::mutex lock;
    static std::pair<CString, CString> lastFolders, lastNormalized;
    // The platform query runs outside the lock so callers do not wait on each other for it; only
    // the comparison and the cache update are locked.
    const std::pair<CString, CString> folders = platform::documentsAndDesktopFolders();
    std::lock_guard guard(lock);
    // Normalization reruns only when the raw folders differ from the previous call's. The result
    // is returned as a copy taken under the lock.
    if (folders != lastFolders) {
        lastNormalized = {Util::NormalizePath(folders.first, false), Util::NormalizePath(folders.second, false)};
        lastFolders = folders;
    }
    return lastNormalized;
}

CString getAppDataPath() {
    CString path;
    // Unlike getSpecialFolderPath, this failure carries the text of the actual last error and no
    // "ErrSystem" key.
    if (!platform::shellFolderPath(CSIDL_APPDATA, path)) throw CEasyException(getApiErrorText(GetLastError()), true);
    return Util::NormalizePath(path, false);
}
