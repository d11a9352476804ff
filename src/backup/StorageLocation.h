#pragma once
// One folder of a storage on a device.
#include <cstdint>

#include "platform/text/CString.h"

enum DevicePathKind : int32_t {
    IndexFolder = 0,  // the user's "index" folder
    FilesFolder = 1,  // the user's "files" folder (stored chunk files, fanned out)
    IconsFolder = 2,  // the user's "icons" folder
    UsersFolder = 3,  // the "users" folder of the storage root (user ignored)
    StorageRoot = 4,  // the storage root itself (user ignored)
    UserFolder = 5,   // the user's folder; the storage root for the empty user
};

class StorageLocation {
public:
    // The shared profile's storage is named "Default User" in listings and
    // is the empty user everywhere else.
    StorageLocation(DevicePathKind kind, const CString& user);

    DevicePathKind kind;
    CString user;
};
