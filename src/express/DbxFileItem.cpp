#include "DbxFileItem.h"

#include "backup/FileOutputTarget.h"
#include "operations/RestoreOperation.h"
#include "shared/Assertion.h"

namespace OutlookX {

void DbxFileItem::queueRestore(RestoreOperation* operation, std::unique_ptr<BackupOutputTarget> target) {
    operation->queueFinishStep(target.release(), data, this);
}

CString DbxFileItem::closeFile(BackupOutputTarget* target) {
    auto* file = dynamic_cast<FileOutputTarget*>(target);
    BRIMVEL_ASSERT(file != nullptr);
    file->close();
    return file->fileName();
}

void DbxFileItem::finishRestore() {
    restored = true;
    BRIMVEL_ASSERT(owner != nullptr);
    owner->OnDbxRestored(this);
}

}  // namespace OutlookX
