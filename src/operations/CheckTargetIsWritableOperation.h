#pragma once
// The first member of a backup pack: a disc drive that can write no kind of
// medium ends the pack before anything is backed up. Every other device
// passes.
#include "AbstractOperation.h"

namespace backup {

class CheckTargetIsWritableOperation : public AbstractOperation {
public:
    CheckTargetIsWritableOperation(std::shared_ptr<Device> device, const CString& profile);

    // Throws "ErrReadOnlyDrive".
    void execute() override;
    // Nothing to stop: the check is short.
    void abort() override {}
    // Runs only inside a pack; asking it for its type ends the program.
    int getOperationType() override;
};

}  // namespace backup
