#pragma once
// At which times the given items were stored, for the version picker. The
// answer is the operation's result: the distinct times in ascending order.
#include <vector>

#include "AbstractOperation.h"
#include "OperationType.h"
#include "backup/StorageVersionControl.h"

namespace backup {

class GetVersionsOperation : public AbstractOperation {
public:
    GetVersionsOperation(std::shared_ptr<Device> device, const CString& profile, std::vector<CString> paths);

    // Throws "ErrOpenStorage" when neither the target nor the local cache
    // copy holds the storage.
    void execute() override;
    int getOperationType() override { return OperationVersions; }
    // An any holding a copy of the VersionTimes.
    std::any getResult() override;

private:
    void addVersionsOf(const CString& path);
    // The time the item's top-level record was last stored.
    FILETIME itemTime(const Index::FileStorageIndex::iterator& record);

    std::vector<CString> paths;
    VersionTimes versions;
};

}  // namespace backup
