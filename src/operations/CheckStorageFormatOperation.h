#pragma once
// A member of the packs whose last operation needs the current storage
// format: a storage still in the old format is converted first, after the
// user agreed (a silent run converts without asking).
#include <functional>
#include <memory>
#include <mutex>

#include "AbstractOperation.h"

namespace backup {

// Makes the storage upgrade: device, profile, old password, cipher, new
// password, compression, verification, and the flag the upgrade sets to
// whether the storage was converted.
using StorageUpgradeMaker = std::function<std::unique_ptr<AbstractOperation>(
    std::shared_ptr<Device> device, const CString& profile, const CString& oldPassword, const CString& cipher,
    const CString& newPassword, bool compress, bool verify, bool* upgraded)>;
// Tests install a double here; an empty maker restores the storage upgrade
// itself.
void setStorageUpgradeMaker(StorageUpgradeMaker maker);

class CheckStorageFormatOperation : public AbstractOperation {
public:
    // questionKey: the dictionary key of the question asked before converting.
    CheckStorageFormatOperation(std::shared_ptr<Device> device, const CString& profile, const CString& questionKey);
    ~CheckStorageFormatOperation() override;

    // Throws CAbortedException when the user declined, CEasyException "Error
    // occured during format conversion" when the conversion failed.
    void execute() override;
    // Called from the UI thread; reaches the running conversion.
    void abort() override;
    // Runs only inside a pack; asking it for its type ends the program.
    int getOperationType() override;

private:
    CString questionKey;
    std::unique_ptr<AbstractOperation> upgrade;
    std::mutex upgradeLock;
};

}  // namespace backup
