#pragma once
// The runs that the main window queues on a storage: a backup behind the
// checks that the target is writable and of the current format, the list of
// stored items behind the format check, and a restore, each under the current
// profile's options. The window and the tests that stand in for it build them
// here, so that both run the very same operations on one shared device.
#include <memory>
#include <vector>

#include "OperationsPack.h"
#include "RestoreOperation.h"

namespace backup {

// Compression, cipher, password and file-type filter from the profile.
std::unique_ptr<OperationsPack> makeBackupPack(const std::shared_ptr<Device>& device, const CString& user,
                                               const std::vector<CString>& items, bool verify, ULONGLONG created);

// Its result is the restore page's list of stored items.
std::unique_ptr<OperationsPack> makeStoredItemsPack(const std::shared_ptr<Device>& device, const CString& user,
                                                    ULONGLONG created);

// To the former places, or one item below `target` when it is not empty;
// password and overwriting from the profile.
std::unique_ptr<RestoreOperation> makeRestoreOperation(const std::shared_ptr<Device>& device, const CString& user,
                                                       const std::vector<CString>& items, const CString& target,
                                                       LONGLONG versionTime);

}  // namespace backup
