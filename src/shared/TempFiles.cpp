/*
 * Temporary names under <appCache>/tmp. The folder is made private through ensurePrivate, which
 * throws "ErrFileSystem" with the folder and the error text on failure. getTempFolder checks the
 * folder on every call. makeTempFileName and GetTempFileName pick names there and in its "brimvel"
 * subfolder.
 */
#include "TempFiles.h"

#include <random>

#include "ApiErrorText.h"
#include "EasyException.h"
#include "platform/errors/LastError.h"
#include "platform/files/FileApi.h"
#include "platform/files/Folders.h"

namespace {

CString ensurePrivate(const CString& folder) {
    if (!platform::folders::ensurePrivateFolder(folder))
        throw CEasyException(u"ErrFileSystem", folder, getApiErrorText(GetLastError()), true);
    return folder;
}

// getTempFolder ends in "/", so this yields <appCache>/tmp/brimvel.
CString appTempFolder() { return getTempFolder() + u"brimvel"; }

}  // namespace

CString getTempFolder() { return ensurePrivate(platform::folders::appCache() + u"/tmp") + u"/"; }

CString makeTempFileName() {
    // 36 characters, matching the distribution's range 0 to 35.
    static constexpr char16_t kChars[] = u"abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(0, 35);
    const CString folder = getTempFolder();
    for (;;) {
        CString name = folder + u"brimvel_";
        for (int i = 0; i < 8; ++i) name += kChars[pick(random)];
        // A name whose attributes cannot be read is taken as free; otherwise another 8-character
        // name is drawn, from 36^8 possibilities.
        if (GetFileAttributesW(name) == INVALID_FILE_ATTRIBUTES) return name;
    }
}

namespace Util {

void EnsureAppTempFolder() { ensurePrivate(appTempFolder()); }

CString GetTempFileName(const CString& prefix) {
    EnsureAppTempFolder();
    CString name;
    const CString folder = appTempFolder();
    // With unique set to 0, GetTempFileNameW creates the empty file itself. The last error is
    // saved before the exception text is built.
    if (GetTempFileNameW(folder, prefix, 0, name) == 0) {
        const DWORD error = GetLastError();
        throw CEasyException(u"ErrFileSystem", folder, getApiErrorText(error), true);
    }
    return name;
}

}  // namespace Util
