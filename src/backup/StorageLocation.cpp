/*
 * Maps the "Default User" listing name to the empty user.
 */
#include "StorageLocation.h"

StorageLocation::StorageLocation(DevicePathKind kind, const CString& user)
    : kind(kind), user(user == u"Default User" ? CString() : user) {}
