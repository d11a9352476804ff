#pragma once
// Where the folders of a storage lie below a target root. Every device lays
// the same tree out; devices differ only in their separator.
#include "backup/StorageLocation.h"
#include "platform/text/CString.h"

// The storage root folder on a target (string resource 4303).
inline constexpr char16_t kStorageRootFolder[] = u"Brimvel.Storage";

// The path of a location below `root`, the relative path appended. The
// storage root name is "Brimvel.Storage" plus the separator once the device
// is open, empty before. An empty root gives "". A folder (empty relative
// path) ends with the separator. In the files folder a relative path of at
// least four characters goes into the fan-out folder named by the two
// characters that start four before its end, unless `fanOut` is false.
//
// The index, files and icons folders take only stored file names, which come
// from an index that may lie on a shared storage: a name that is not one
// plain component ("/" or "\" in it, ".", "..") throws CriticalMediaError, so
// no storage operation can reach outside the storage.
CString storagePath(const CString& root, const CString& storageRootName, const StorageLocation& location,
                    const CString& relative, char16_t separator, bool fanOut = true);

// A name that is one plain file-name component.
bool isPlainName(const CString& name);
// Throws the CriticalMediaError of storagePath unless `name` is a plain name
// or the location is not one of the index, files and icons folders.
void checkStoredName(const StorageLocation& location, const CString& name);
