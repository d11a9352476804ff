/*
 * Checks a password against the profile's storage. execute presets the accepted result and opens
 * the device. Only when a medium is present and the profile has storage on it does it open the
 * storage info and ask whether the password is accepted. A read failure marks the result
 * unreadable and passes the error on.
 */
#include "CheckStorageCredentialsOperation.h"

#include "backup/BackupStorageInfo.h"
#include "platform/time/FileTime.h"

std::atomic<int> credentialsCheckResult{0};

CheckStorageCredentialsOperation::CheckStorageCredentialsOperation(std::shared_ptr<Device> device,
                                                                   const CString& profile, const CString& password)
    : AbstractOperation(std::move(device), profile, platform::systemTimeTicks()), password(password) {
    credentialsCheckResult.store(0);
}

void CheckStorageCredentialsOperation::execute() {
    credentialsCheckResult.store(kCredentialsAccepted);
    if (!openDevice(device)) return;
    // A missing medium or a profile with no stored data counts as accepted.
    if (device->isMediaPresent() && device->hasUserStorage(profile) && !readablePasswordOpensStorage()) {
        credentialsCheckResult.store(kCredentialsRefused);
        return;
    }
    device->close(this, true, false);
}

bool CheckStorageCredentialsOperation::readablePasswordOpensStorage() {
    try {
        return passwordOpensStorage();
    } catch (...) {
        credentialsCheckResult.store(kCredentialsUnreadable);
        throw;
    }
}

bool CheckStorageCredentialsOperation::passwordOpensStorage() {
    openStorage(true, true);
    return storageInfo->acceptsPassword(password);
}
