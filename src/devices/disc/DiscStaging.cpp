/*
 * Makes a fresh empty file in the private ISOTemp folder of the application cache and returns its
 * path; every failure becomes a thrown critical error with the system's text.
 */
#include "DiscStaging.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/errors/LastError.h"
#include "platform/files/Folders.h"
#include "platform/text/TextTranslator.h"
#include "shared/ApiErrorText.h"
#include "shared/BackupErrors.h"

namespace {

namespace folders = platform::folders;

[[noreturn]] void failStaging(DWORD error) {
    throw CriticalGeneralError(platform::translateText(u"MsgErrorPreparingFiles") + u": " + getApiErrorText(error));
}

}  // namespace

CString newStagingFile() {
    const CString folder = folders::appCache() + u"/ISOTemp";
    if (!folders::ensurePrivateFolder(folders::appCache()) || !folders::ensurePrivateFolder(folder))
        failStaging(GetLastError());
    std::string name = (folder + u"/tmpBVXXXXXX").toUtf8();
    // mkostemp swaps the six X's in place for a unique suffix and creates the file exclusively, so
    // name then holds its path.
    const int file = mkostemp(name.data(), O_CLOEXEC);
    if (file < 0) failStaging(platform::win32ErrorFromErrno(errno));
    ::close(file);
    return CString::fromUtf8(name);
}
