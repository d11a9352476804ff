#pragma once
// The layout of a storage, as opening its device finds it.
#include <cstdint>

enum StorageFormat : int32_t {
    NotDetected = 0,  // the device was not opened yet
    PerUser = 1,      // one folder set per user below "users", the shared one at the root
    OldXmlIndex = 2,  // the previous format: "index.xml" in the storage root
};
