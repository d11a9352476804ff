#pragma once
// Writes the storage's password record anew after the user changed the
// profile's password, so that the new password is the one checked before a
// restore. The outcome is the process-wide passwordChanged, read once the
// operation has finished; the change itself never fails the run.
#include <atomic>

#include "AbstractOperation.h"
#include "OperationType.h"

// False from the start of a change until its record has been saved.
extern std::atomic<bool> passwordChanged;

class ChangePasswordOperation : public AbstractOperation {
public:
    // The record is made from the profile's "Password", which the caller
    // has set to `password` before.
    ChangePasswordOperation(std::shared_ptr<Device> device, const CString& profile, const CString& password);

    // Only the storage on the target counts: with the target away the change
    // fails rather than reaching the local cache copy alone.
    void execute() override;
    int getOperationType() override { return OperationChangePassword; }

    const CString& getPassword() const { return password; }

private:
    CString password;
};
