#pragma once
// Windows share modes over open-file-description locks. Every open that asks
// for data access holds read locks on marker bytes far beyond any real end of
// file: one byte per access it has (read, write, delete) and one per access it
// denies to others (the share flags it leaves out). An open conflicts when it
// wants an access another open denies, or denies an access another open has.
// OFD locks belong to the open file description, so two handles of one
// process conflict like two Windows handles do; the markers go when the
// handle is closed, also when the process ends. Byte-range locks use the real
// ranges and never reach the marker bytes. Memory-mapped views ignore all of
// it, as on Windows.
//
// Two conflicting opens racing each other may both fail; one never slips
// through. File systems without OFD locks get no share modes.
#include "platform/text/WinTypes.h"

namespace platform {

// Takes the markers for an open of `access` (FILE_READ_DATA, FILE_WRITE_DATA
// or FILE_APPEND_DATA, DELETE, GENERIC_*) and `shareMode` on `fd`, which must
// be open for reading. False with ERROR_SHARING_VIOLATION when another open
// conflicts, or, with `refuseForeignWriter`, when a program outside the layer
// holds a write lock (foreignWriteLockHeld); nothing is held then.
bool takeShareMarkers(int fd, DWORD access, DWORD shareMode, bool refuseForeignWriter);

// Whether another open of the file behind `fd` leaves out FILE_SHARE_DELETE,
// so that the file may not be deleted or renamed.
bool deleteIsDenied(int fd);

}  // namespace platform
