#pragma once
// The items at the top of the profile's storage, for the restore page. The
// answer is the operation's result, read once it has finished.
#include <vector>

#include "AbstractOperation.h"
#include "OperationType.h"
#include "StoredItemEntry.h"

namespace backup {

class GetStoredItemsListOperation : public AbstractOperation {
public:
    // An empty device stands for the current target.
    GetStoredItemsListOperation(std::shared_ptr<Device> device, const CString& profile);

    void execute() override;
    // The list is short to make.
    void abort() override {}
    int getOperationType() override { return OperationStoredItemsList; }
    // An any holding a copy of the vector of StoredItemEntry; empty when no
    // storage could be read.
    std::any getResult() override;

private:
    std::vector<StoredItemEntry> items;
};

}  // namespace backup
