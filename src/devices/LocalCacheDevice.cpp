/*
 * Overrides SimpleDevice's store and restore so the cache never applies a processing filter: both
 * pass nullptr on, and a restore into a TempFileOutputTarget only points that target at the cached
 * path.
 */
#include "LocalCacheDevice.h"

#include "StoragePath.h"
#include "backup/FileOutputTarget.h"
#include "shared/File.h"
#include "shared/Paths.h"

int LocalCacheDevice::storeFile(BackupInputSource* source, const CString& name, ProcessingFilter*,
                                ProgressInfo* progress, const StorageLocation& location, ULONGLONG* bytesWritten) {
    return SimpleDevice::storeFile(source, name, nullptr, progress, location, bytesWritten);
}

bool LocalCacheDevice::restoreFile(const CString& name, BackupOutputTarget* target, ProcessingFilter*,
                                   ProgressInfo* progress, const StorageLocation& location, ULONGLONG* bytesRead) {
    auto* temporary = dynamic_cast<TempFileOutputTarget*>(target);
    if (!temporary) return SimpleDevice::restoreFile(name, target, nullptr, progress, location, bytesRead);
    // The name is checked before it is turned into a path, as in the other restores.
    checkStoredName(location, name);
    const CString path = getPath(location, name);
    temporary->setFileName(path);
    temporary->keepFile();
    return Util::File::Exists(Util::ToSystemPath(path));
}
