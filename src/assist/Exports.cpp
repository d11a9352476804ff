// The library's exports. Each one catches everything: an exception must not
// cross into the setup program, which knows nothing of C++.
#include <cstring>

#include "AssistStrings.h"
#include "InstanceCloser.h"
#include "OldFile.h"
#include "PortableDrive.h"
#include "StorageMigration.h"
#include "brimassist.h"
#include "platform/com/ModuleVersion.h"

namespace {

// Only these two exact names count, and case matters; edition must not be null, which the caller
// checks first.
bool isPortableEdition(const char* edition) {
    return std::strcmp(edition, "relumen-portable") == 0 || std::strcmp(edition, "brimvel-portable") == 0;
}

}  // namespace

extern "C" {

int fnUnloadInvisible(void) {
    try {
        if (const auto strings = assist::loadStrings())
            assist::SignalCloseInvisible(*strings, assist::closeWaitBound());
    } catch (...) {
    }
    // The answer is always 0, whether or not an instance was signalled or an exception was
    // swallowed.
    return 0;
}

const char* fnbviassist(const char* installPath, const char* storageSuffix, const char* editionName) {
    // A null edition hands back the caller's own suffix pointer before any work is done.
    if (!editionName) return storageSuffix;
    try {
        if (installPath && isPortableEdition(editionName)) {
            if (const auto strings = assist::loadStrings())
                assist::MigrateStorageIndexes(CString::fromUtf8(installPath),
                                              CString::fromUtf8(storageSuffix ? storageSuffix : ""),
                                              strings->storageRoot);
        }
    } catch (...) {
    }
    // Every call with a non-null edition ends here, whether or not it migrated anything.
    return nullptr;
}

void fnbvikickold(const char* path) {
    try {
        // The optional strings are passed as they are: the file is still moved under another
        // module name, and only the close is skipped.
        if (path) assist::KickOldFile(CString::fromUtf8(path), assist::loadStrings(), assist::closeWaitBound());
    } catch (...) {
    }
}

char fnportable(void) {
    try {
        return static_cast<char>(assist::FindPortableDrive());
    } catch (...) {
        // An exception answers 0, the same as finding no drive.
        return 0;
    }
}

}  // extern "C"

BRIMVEL_EXPORT_MODULE_VERSION()
