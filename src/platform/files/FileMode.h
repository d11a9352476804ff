#pragma once
// The POSIX permission bits Windows attributes have no word for: what a
// restored file or folder is allowed, and whether its owner may run it.
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

namespace platform {

// Carries a regular file's owner-execute permission in stored attributes.
// Windows defines no such bit, and SetFileAttributesW keeps only the low
// byte, so attributes that hold it set nothing else on any reader.
inline constexpr DWORD kOwnerExecuteAttribute = 0x00800000;
// Set where the attributes carry the group's and others' permission bits
// (kModeAttributes), so that a record that grants them nothing is told apart
// from one written before they were stored. Bits Windows does not define,
// like the owner's execute bit.
inline constexpr DWORD kModesStoredAttribute = 0x01000000;
// The group's read, write and execute bits, and others' read and execute
// (others never get write), where kModesStoredAttribute says they are there.
inline constexpr DWORD kModeAttributes = 0x5E000000;

// The stored attributes of a file or folder's POSIX mode (st_mode):
// kOwnerExecuteAttribute for a regular file its owner may execute, and for
// a file or folder its group's and others' bits; 0 for anything else.
DWORD modeAttributesOf(uint32_t mode);
// modeAttributesOf the file or folder at the native path (a link is not
// followed); 0 when it cannot be read.
DWORD modeAttributesAt(const CString& path);

// The process's umask, read without changing it for other threads.
unsigned currentUmask();
// The mode a file created under the umask `mask` gets: read and write where the umask
// allows, and with `executable` execute there too, as "chmod +x" does; never
// write for others.
unsigned newFileMode(unsigned mask, bool executable);
// The mode of a file restored under the umask `mask` with the stored
// attributes to the native path `target`: never more than was stored nor
// than the umask allows. Without stored modes the file it replaces keeps its
// mode, and a new one is not writable by the group either.
unsigned restoredFileMode(unsigned mask, bool executable, DWORD attributes, const CString& target);

}  // namespace platform
