#pragma once
// Whether a password opens the profile's storage, for the window that asks
// for it. The outcome is the process-wide credentialsCheckResult, read once
// the operation has finished. A storage that exists but cannot be read
// accepts no password: the run fails with the read error.
#include <atomic>

#include "AbstractOperation.h"
#include "OperationType.h"

// 0 while a check is made or passed; 1 when the storage could not be read
// (the run's error says why); 2 when the password does not open the storage.
inline constexpr int kCredentialsAccepted = 0;
inline constexpr int kCredentialsUnreadable = 1;
inline constexpr int kCredentialsRefused = 2;
extern std::atomic<int> credentialsCheckResult;

class CheckStorageCredentialsOperation : public AbstractOperation {
public:
    // Resets credentialsCheckResult.
    CheckStorageCredentialsOperation(std::shared_ptr<Device> device, const CString& profile, const CString& password);

    void execute() override;
    int getOperationType() override { return OperationCheckStorageCredentials; }

private:
    // A storage without a password record passes; one that cannot be read
    // throws the read error.
    bool passwordOpensStorage();
    // The same, noting an unreadable storage in the result before the error
    // goes on.
    bool readablePasswordOpensStorage();

    CString password;
};
