#pragma once
// A storage written after the upgrade: the mail item's record ("oex2") with
// the older item's record ("olex") below it, which holds the folder files
// ("xfld") and the accounts export ("xacc") as the older item stored them.
#include <memory>
#include <string>
#include <vector>

#include "support/OlderMailStorage.h"

class Device;

namespace oldmail {

// Stores alice's storage on the device, compressed and encrypted with
// `password`; "ok" or the store's error.
std::string writeOlderRecordsStorage(std::shared_ptr<Device> device, const std::string& password,
                                     const std::vector<StoredFile>& files, const std::string& accountsExport);

}  // namespace oldmail
