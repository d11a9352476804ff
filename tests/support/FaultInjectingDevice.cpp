/*
 * Routes each call to the wrapped device unless the test's fault settings claim it. Every open is
 * counted; it first uses up the absent-media count, then the failed count, and only then reaches
 * the inner device. Stores and restores ask their callbacks before passing on.
 */
#include "FaultInjectingDevice.h"

#include "shared/BackupErrors.h"

namespace testsupport {

bool FaultInjectingDevice::open(ProgressInfo* progress) {
    ++openCalls;
    if (absentOpens > 0) {
        --absentOpens;
        throw AbsentMediaError(u"PromptInsertDisc");
    }
    if (failedOpens > 0) {
        --failedOpens;
        return false;
    }
    // Copied after a real open, so callers reading storageFormat on this wrapper see the wrapped
    // device's format.
    const bool opened = inner_->open(progress);
    storageFormat = inner_->getStorageFormat();
    return opened;
}

int FaultInjectingDevice::storeFile(BackupInputSource* source, const CString& name, ProcessingFilter* filter,
                                    ProgressInfo* progress, const StorageLocation& location, ULONGLONG* bytesWritten) {
    if (storeFault) {
        const int result = storeFault(name, location);
        // A negative answer such as -1 lets the real store run; any other answer is returned as
        // the result, with nothing reported written.
        if (result >= 0) {
            if (bytesWritten) *bytesWritten = 0;
            return result;
        }
    }
    return inner_->storeFile(source, name, filter, progress, location, bytesWritten);
}

bool FaultInjectingDevice::restoreFile(const CString& name, BackupOutputTarget* target, ProcessingFilter* filter,
                                       ProgressInfo* progress, const StorageLocation& location, ULONGLONG* bytesRead) {
    if (restoreFault && restoreFault(name, location)) return false;
    return inner_->restoreFile(name, target, filter, progress, location, bytesRead);
}

}  // namespace testsupport
