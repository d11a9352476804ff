#pragma once
// Deletes a user's whole storage from the target.
#include "AbstractOperation.h"
#include "OperationType.h"

class DeleteStorageOperation : public AbstractOperation {
public:
    DeleteStorageOperation(std::shared_ptr<Device> device, const CString& profile);

    // Nothing without a medium; throws CriticalMediaError "MsgDropStorageFailed"
    // when the device could not delete it.
    void execute() override;
    int getOperationType() override { return OperationDeleteStorage; }
};
