#pragma once
// The users who have a storage on the target, and the current user of the
// settings when that one has none yet. Never fails: what could be found is
// the answer.
#include <vector>

#include "AbstractOperation.h"
#include "OperationType.h"

struct UserEntry {
    CString name;
    // A folder of the storage, not the entry added from the settings.
    bool inStorage = false;
};

class GetUserListOperation : public AbstractOperation {
public:
    GetUserListOperation(std::shared_ptr<Device> device, const CString& profile);

    void execute() override;
    int getOperationType() override { return OperationUserList; }
    // Read once the operation has finished.
    const std::vector<UserEntry>& getUsers() const { return users; }
    // The same users as (name, has a folder in the storage) pairs, a copy
    // that outlives the operation.
    std::any getResult() override;

private:
    void listStorageUsers(const CString& currentUser);

    std::vector<UserEntry> users;
};
