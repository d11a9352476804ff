#include "ChangePasswordOperation.h"

#include "platform/time/FileTime.h"
#include "shared/EasyException.h"

std::atomic<bool> passwordChanged{false};

ChangePasswordOperation::ChangePasswordOperation(std::shared_ptr<Device> device, const CString& profile,
                                                 const CString& password)
    : AbstractOperation(std::move(device), profile, platform::systemTimeTicks()), password(password) {}

void ChangePasswordOperation::execute() {
    const StorageLockScope lockScope(*this);
    passwordChanged.store(false);
    try {
        openStorage(false, false);
        // Saving writes the password record from the profile's password, on
        // the target and in the local cache copy, whatever kind the device is.
        if (saveStorageInfo()) passwordChanged.store(true);
    } catch (const CEasyException&) {
    }
}
