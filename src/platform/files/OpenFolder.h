#pragma once
// A folder held open by a descriptor, and the calls that make, rename and
// remove files in it by name. What is done through it stays in that folder
// whatever becomes of the path that led there: a link put in place of the
// folder, or of one above it, leads nowhere new. Names are single
// components; paths are native ones, as in FileApi.h.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

namespace platform {

class OpenFolder {
public:
    // The folder at the path, following the links on the way: one the user
    // named. Null with the last error set.
    static std::shared_ptr<OpenFolder> open(const CString& path);
    // The folder `name` in this one, never through a link: a link there is
    // ERROR_CANT_RESOLVE_FILENAME, as are "." and "..". With `mayMake`, a
    // missing folder is made (0775 less the umask) unless it refuses its
    // path. Null with the last error set.
    std::shared_ptr<OpenFolder> child(const CString& name, const std::function<bool(const CString&)>& mayMake) const;
    // The folder `relative` ("a/b") below this one, reached in one step where
    // the kernel can (openat2, never through a link or above this folder),
    // else as `child` one name after the other. Makes nothing.
    std::shared_ptr<OpenFolder> below(const CString& relative) const;

    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    const CString& path() const { return path_; }
    // The path of an entry of this folder.
    CString pathOf(const CString& name) const;

    // createPrivateFile of an entry (O_EXCL, never through a link).
    HANDLE createPrivateFile(const CString& name, unsigned mode) const;
    // Renames the entry `from` over `to`, both in this folder; the fault
    // point "MoveFileExW" fails it as a disk would.
    bool rename(const CString& from, const CString& to) const;
    // DeleteFileW of an entry: never a folder, and a link is removed itself.
    bool removeFile(const CString& name) const;
    // The names of the regular files in the folder (links not followed).
    std::vector<CString> regularFiles() const;
    // flushFile of an entry that is not open any more.
    bool flushFile(const CString& name) const;
    // syncFileSystemOf this folder.
    bool syncFileSystem() const;
    // isNetworkFileSystem of this folder.
    bool onNetworkFileSystem() const;
    // The file system holding the folder; 0 when it cannot be told.
    dev_t device() const;
    // SetFileAttributesW of the folder itself.
    void setAttributes(DWORD attributes) const;
    // Gives the folder the group's and others' bits stored in its attributes
    // (FileMode.h), as far as the umask `mask` allows; nothing for attributes
    // without them. A folder that refuses keeps its mode, as a folder keeps
    // attributes it refuses.
    void restoreMode(DWORD attributes, unsigned mask) const;

private:
    OpenFolder(int fd, CString path) : fd_(fd), path_(std::move(path)) {}

    const int fd_;
    const CString path_;
};

}  // namespace platform
