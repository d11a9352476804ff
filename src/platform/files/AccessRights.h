#pragma once
// What "Everyone full access" becomes on Linux: nothing is ever opened to the
// world. A file or folder gets full access for its owner (0700 folders, 0600
// files), or, below a folder that shares its group (setgid, as a storage root
// used by several local users is set up), that group and the setgid bit as
// well (2770 folders, 0660 files).
#include <cstdint>
#include <optional>

#include "platform/text/CString.h"

namespace platform {

// `path` is a native path. Links are never followed: a link is refused with
// ERROR_CANT_RESOLVE_FILENAME. False with the last error when the path is
// missing or its mode cannot be changed; the last error is ERROR_SUCCESS
// otherwise.
bool grantFullAccess(const CString& path);

// The mode grantFullAccess gives a file in the native `folder`: 0660 where
// the folder shares its group (setgid), else 0600; 0 when the folder cannot
// be looked at. A new file in a setgid folder already has its group, so a
// file made with this mode needs nothing more.
unsigned fullAccessFileMode(const CString& folder);

}  // namespace platform

namespace platform {

// Whether the effective user may delete the entry at the native `path`, as
// the Windows DELETE right is decided on Linux: write and search access to
// its parent folder, and, when that folder is sticky, owning the entry or
// the folder (root may always). A path that does not exist passes. False
// with the last error otherwise.
bool mayDelete(const CString& path);

}  // namespace platform

namespace platform {

// How a folder of a storage stands for the effective user who is to write
// below it. A level that is a link, or that another user owns, could lead
// the storage into a place that user chose.
enum class StorageFolderStanding {
    Usable,      // a folder of the user or of root, or one shared as below
    Missing,     // nothing there yet
    Link,        // a symbolic link, never followed
    OtherOwner,  // another user's entry
};

// Which entry a path names: another folder put in its place, or the same
// folder moved away, is told apart from the one looked at before.
struct EntryIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;

    bool operator==(const EntryIdentity&) const = default;
};

// Judges the entry at the native `path` without following a link. With a
// `sharingRoot` (the native target folder of a storage that several local
// users share), another user's folder is usable too when it shares the
// group the way the root does: both setgid with that group and closed to
// the world's writes. An entry that cannot be looked at for another reason
// than its absence counts as usable: writing below it fails by itself.
// `identity`, when given, gets the identity of a usable entry that was
// looked at, from the same look as the judgement, and is reset otherwise.
StorageFolderStanding storageFolderStanding(const CString& path, const CString& sharingRoot = {},
                                            std::optional<EntryIdentity>* identity = nullptr);

// The identity of the entry at the native `path`, a link not followed;
// nothing when it cannot be looked at.
std::optional<EntryIdentity> entryIdentity(const CString& path);

}  // namespace platform
