#pragma once
// Whether a password opens the profile's storage, for the window that asks
// for it. The outcome is the process-wide credentialsCheckResult, read once
// the operation has finished; the check itself never fails the run.
#include <atomic>

#include "AbstractOperation.h"
#include "OperationType.h"

// 0 while a check is made or passed; 2 when the password does not open the
// storage.
extern std::atomic<int> credentialsCheckResult;

class CheckStorageCredentialsOperation : public AbstractOperation {
public:
    // Resets credentialsCheckResult.
    CheckStorageCredentialsOperation(std::shared_ptr<Device> device, const CString& profile, const CString& password);

    void execute() override;
    int getOperationType() override { return OperationCheckStorageCredentials; }

private:
    // A storage without a password record, or one that cannot be read,
    // passes.
    bool passwordOpensStorage();

    CString password;
};
