#pragma once
// The POSIX permission bits Windows attributes have no word for: what a
// restored file is allowed, and whether its owner may run it.
#include "CString.h"
#include "WinTypes.h"

namespace platform {

// Carries a regular file's owner-execute permission in stored attributes.
// Windows defines no such bit, and SetFileAttributesW keeps only the low
// byte, so attributes that hold it set nothing else on any reader.
inline constexpr DWORD kOwnerExecuteAttribute = 0x00800000;

// Whether the regular file at the native path (a link is not followed) lets
// its owner execute it.
bool isOwnerExecutable(const CString& path);
// kOwnerExecuteAttribute when the POSIX mode a listing gave (st_mode) is a
// regular file its owner may execute, else 0.
DWORD ownerExecuteAttributeOf(uint32_t mode);

// The process's umask, read without changing it for other threads.
unsigned currentUmask();
// The mode a file created under the umask `mask` gets: read and write where the umask
// allows, and with `executable` execute there too, as "chmod +x" does; never
// write for others.
unsigned newFileMode(unsigned mask, bool executable);

}  // namespace platform
