/*
 * Holds the restore steps shared by the mail-store file items: the constructor builds the shown
 * path, queueRestore hands the target to the restore, and the subclass closes the file and calls
 * finishRestore. A failed restore is reported to the owner as well.
 */
#include "DbxFileItem.h"

#include "backup/FileOutputTarget.h"
#include "operations/RestoreOperation.h"
#include "shared/Assertion.h"
#include "shared/OEFolderPath.h"

namespace OutlookX {

DbxFileItem::DbxFileItem(BackupStorageInfo* storage, const CString& identityName, const CString& shownName,
                         FileChunk* storedData)
    : BackupItem(storage), identity(identityName), data(storedData) {
    // The path is the identity, then the shown name, in display form.
    OEFolderPath shown;
    shown.Append(identityName);
    shown.Append(shownName);
    path = shown.GetDisplayPath();
}

void DbxFileItem::queueRestore(RestoreOperation* operation, std::unique_ptr<BackupOutputTarget> target) {
    // release hands ownership of the target to the restore.
    operation->queueFinishStep(target.release(), data, this);
}

CString DbxFileItem::closeFile(BackupOutputTarget* target) {
    // Only a file target, as queued by queueRestore, is expected here.
    auto* file = dynamic_cast<FileOutputTarget*>(target);
    BRIMVEL_ASSERT(file != nullptr);
    file->close();
    return file->fileName();
}

void DbxFileItem::finishRestore() {
    restored = true;
    BRIMVEL_ASSERT(owner != nullptr);
    // setOwner must have been called before the restore runs.
    owner->OnDbxRestored(this);
}

void DbxFileItem::restoreFailed(RestoreOperation*) {
    BRIMVEL_ASSERT(owner != nullptr);
    owner->OnDbxFailed(this);
}

}  // namespace OutlookX
