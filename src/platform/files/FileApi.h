#pragma once
// The Win32 file calls the program is written against, over POSIX. Paths are
// native absolute paths (what the path layer's system form gives). Anything
// else is never resolved against the working folder: a text beginning with
// two backslashes is an unmapped share (ERROR_BAD_NETPATH), any other
// relative text an absent drive or volume (ERROR_PATH_NOT_FOUND).
//
// Links are never followed in the last component: a link is reported as
// FILE_ATTRIBUTE_REPARSE_POINT, FIFOs, sockets and device nodes as
// FILE_ATTRIBUTE_DEVICE, and CreateFileW opens regular files only (folders
// with FILE_FLAG_BACKUP_SEMANTICS).
#include <string>

#include "platform/process/Handles.h"
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD GENERIC_ALL = 0x10000000;
inline constexpr DWORD FILE_READ_DATA = 0x1;
inline constexpr DWORD FILE_WRITE_DATA = 0x2;
inline constexpr DWORD FILE_APPEND_DATA = 0x4;
inline constexpr DWORD FILE_READ_ATTRIBUTES = 0x80;
inline constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x100;
inline constexpr DWORD DELETE = 0x00010000;

inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;
inline constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
// A read-ahead hint; the kernel reads ahead on its own, so it changes nothing here.
inline constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
};

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };

struct OVERLAPPED {
    uintptr_t Internal = 0;
    uintptr_t InternalHigh = 0;
    DWORD Offset = 0;
    DWORD OffsetHigh = 0;
    HANDLE hEvent = nullptr;
};

inline constexpr DWORD LOCKFILE_FAIL_IMMEDIATELY = 0x1;
inline constexpr DWORD LOCKFILE_EXCLUSIVE_LOCK = 0x2;

// "\\.\X:" (or "\\?\X:") opens drive X's volume as a device
// (platform/devices/DeviceIo.h). FILE_FLAG_DELETE_ON_CLOSE asks for DELETE access. An open that leaves out
// FILE_SHARE_WRITE fails with ERROR_SHARING_VIOLATION while a program outside
// the layer holds a POSIX write lock on the file (it has the file open for
// writing). Opening a file below a snapshot's device path freezes it into the
// snapshot first (platform/devices/SnapshotService.h).
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
// Reads until `count` bytes or the end of the file; ERROR_LOCK_VIOLATION (and
// nothing read) when another handle's exclusive lock, or a foreign write lock,
// covers part of the range. A volume handle cannot be read or written
// (ERROR_INVALID_FUNCTION).
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void* overlapped);
// Writes all `count` bytes or fails; ERROR_LOCK_VIOLATION (and nothing
// written) when another handle's lock or a shared lock of this one covers part
// of the range.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void* overlapped);
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method);
BOOL SetEndOfFile(HANDLE file);
// The creation time is the file system's birth time where it reports one,
// else the last write time.
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
// The creation time cannot be set and is ignored.
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite);

// Byte-range locks (platform/files/ByteRangeLocks.h). LockFile takes an exclusive
// lock and never waits; LockFileEx takes a shared lock unless
// LOCKFILE_EXCLUSIVE_LOCK and waits until it is granted unless
// LOCKFILE_FAIL_IMMEDIATELY. A refused lock is ERROR_LOCK_VIOLATION; unlocking
// a range that is not locked exactly so is ERROR_NOT_LOCKED. Locks go with the
// last handle of the open.
BOOL LockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh);
BOOL UnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh);
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD lengthLow, DWORD lengthHigh, OVERLAPPED* overlapped);
BOOL UnlockFileEx(HANDLE file, DWORD reserved, DWORD lengthLow, DWORD lengthHigh, OVERLAPPED* overlapped);

DWORD GetFileAttributesW(LPCWSTR path);
BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, void* information);
// Read-only clears (or gives back the owner's) write bits of a file; the
// hidden bit is the name's leading "."; the other bits of the low byte live in
// the extended attribute "user.brimvel.attrib" where the file system has one.
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
BOOL DeleteFileW(LPCWSTR path);
// Copies content, last write time and mode through a temporary file beside
// the target, so a failed copy never leaves a truncated target.
BOOL CopyFileW(LPCWSTR source, LPCWSTR target, BOOL failIfExists);
// Renames within one file system; an existing target fails with
// ERROR_ALREADY_EXISTS, another file system with ERROR_NOT_SAME_DEVICE.
BOOL MoveFileW(LPCWSTR source, LPCWSTR target);
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes);
BOOL RemoveDirectoryW(LPCWSTR path);
// Creates a new empty file "<first three characters of prefix><hex>.TMP" in
// the folder (O_EXCL, mode 0600) and gives its path. A non-zero `unique`
// makes the name only, as on Windows.
UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, CString& name);

namespace platform {

// The native path of a text the file calls accept; false with the last error
// set (see the top of this file) for any other text.
bool nativePath(const char16_t* path, std::string& native);

// Reads or writes at an offset without moving the file pointer; loops until
// done. Reading stops early only at the end of the file. Like the mapped views
// built on them, they ignore byte-range locks.
bool readAt(HANDLE file, uint64_t offset, void* buffer, size_t count, size_t& read);
bool writeAt(HANDLE file, uint64_t offset, const void* buffer, size_t count);
// Makes sure that the bytes [offset, offset + length) have disk space, growing
// the file as needed; the file is unchanged when the space cannot be had.
bool allocateSpace(HANDLE file, uint64_t offset, uint64_t length);
// Starts writing the file's data to the disk without waiting for it, so that
// a later flush of the whole file system (syncFileSystemOf) finds less to
// wait for. Durability still comes only from that flush; errors show there.
void startWriteBack(HANDLE file);

// Whether a lock of another handle or process keeps this handle from reading
// some byte of [offset, offset + length).
bool rangeLockedForReading(HANDLE file, uint64_t offset, uint64_t length);

// Whether the handle is one CreateFileW gave for a file or folder.
bool isFileHandle(HANDLE handle);

// A new file for writing under a name only the program uses (a stored chunk
// file, the temporary file of a restore), made with exactly `mode` (the umask
// does not apply). Made new (O_EXCL) it has no other open yet, so it takes no
// share markers and its reads and writes look for no byte-range locks: the
// calls CreateFileW spends on a file others may hold. Fails with
// ERROR_FILE_EXISTS when the name is taken.
HANDLE createPrivateFile(const CString& path, unsigned mode);
// Opens such a file, made earlier, for reading, as privately: a regular file
// only (links are not followed), no share markers, no lock probes. `size`
// receives its size. Fails with the file layer's errors.
HANDLE openPrivateFile(const CString& path, uint64_t& size);
// Gives such a file, just made and open at `file`, `mode` and the attributes
// as SetFileAttributesW would give them at its path: no write bits for
// read-only, the attributes Linux has no bits for stored beside it. Made
// new, it has none stored yet, so that is one call, and a second only for
// such attributes. False with the last error set when the mode cannot be set.
bool setNewFileAttributes(HANDLE file, unsigned mode, DWORD attributes);

// Sets the last error for a failed call on `native`: ENOENT whose parent
// folder is missing too becomes ERROR_PATH_NOT_FOUND.
DWORD setLastErrorForPath(int err, const std::string& native);

}  // namespace platform
