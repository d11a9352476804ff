#pragma once
// Several operations queued as one entry and run in order on the worker, such
// as a backup behind the writability and format checks. The first member
// that throws ends the pack, and the worker reports its error for the whole
// pack.
#include <initializer_list>
#include <memory>
#include <vector>

#include "AbstractOperation.h"

namespace backup {

class OperationsPack : public AbstractOperation {
public:
    // Takes ownership of the members in the given order. A null member throws
    // std::invalid_argument "Null pointer in 'push_back()'" (all members are
    // deleted then).
    OperationsPack(std::shared_ptr<Device> device, const CString& profile, ULONGLONG created,
                   std::initializer_list<AbstractOperation*> members);

    void execute() override;
    // Every member, last to first.
    void abort() override;
    // Those of the last member, which is the one the caller waits for.
    int getOperationType() override;
    std::any getResult() override;

    // The members in the order they run.
    const std::vector<std::unique_ptr<AbstractOperation>>& getMembers() const { return members; }

private:
    std::vector<std::unique_ptr<AbstractOperation>> members;
};

}  // namespace backup
