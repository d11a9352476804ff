#pragma once
// The installer assist: what a setup program calls while it installs or
// updates Brimvel. Texts are UTF-8. No function reports failure; a missing
// instance, file, drive or folder makes it do nothing.
#ifdef __cplusplus
extern "C" {
#endif

#define BRIMASSIST_API __attribute__((visibility("default")))

// Closes a running instance of the program (also the desktop user's, when
// called as root) and returns once it has ended. The result means nothing.
BRIMASSIST_API int fnUnloadInvisible(void);

// With a null edition name, gives back `storageSuffix` itself. With the
// edition "brimvel-portable" or "relumen-portable", moves the index files of
// the portable storages on the volume holding `installPath` into their
// "index" folders. Otherwise, and after that, null.
BRIMASSIST_API const char* fnbviassist(const char* installPath, const char* storageSuffix, const char* editionName);

// Moves an existing file out of the way (renamed to "<path>.old", which is
// then deleted where it can be) and closes the running instance.
BRIMASSIST_API void fnbvikickold(const char* path);

// The letter of the first drive that can hold a portable installation (a
// removable drive, or a fixed disk on USB or FireWire), else 0.
BRIMASSIST_API char fnportable(void);

#ifdef __cplusplus
}
#endif
