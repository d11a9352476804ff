/*
 * Keeps a per-thread last-error code in Win32 numbering, translates errno values into it, and
 * gives English texts for codes. Known Win32 codes map to fixed texts in messageTable. An errno
 * without a Win32 match is carried as ERROR_ERRNO_BASE or'ed with the errno, and systemMessageText
 * turns such a code back into the C library's strerror text.
 */
#include "platform/errors/LastError.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <string>
#include <unordered_map>

#include "platform/text/Utf.h"

namespace {

// thread_local gives each thread its own value, starting at ERROR_SUCCESS; a value set on one
// thread is never seen by another.
thread_local DWORD lastError = ERROR_SUCCESS;

// Built once, on the first call, as a function-local static; the texts have no line ending, which
// systemMessageText appends.
const std::unordered_map<DWORD, const char16_t*>& messageTable() {
    static const std::unordered_map<DWORD, const char16_t*> table = {
        {ERROR_SUCCESS, u"The operation completed successfully."},
        {ERROR_INVALID_FUNCTION, u"Incorrect function."},
        {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
        {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified."},
        {ERROR_TOO_MANY_OPEN_FILES, u"The system cannot open the file."},
        {ERROR_ACCESS_DENIED, u"Access is denied."},
        {ERROR_INVALID_HANDLE, u"The handle is invalid."},
        {ERROR_NOT_ENOUGH_MEMORY, u"Not enough storage is available to process this command."},
        {ERROR_INVALID_DATA, u"The data is invalid."},
        {ERROR_INVALID_DRIVE, u"The system cannot find the drive specified."},
        {ERROR_NOT_SAME_DEVICE, u"The system cannot move the file to a different disk drive."},
        {ERROR_NO_MORE_FILES, u"There are no more files."},
        {ERROR_WRITE_PROTECT, u"The media is write protected."},
        {ERROR_NOT_READY, u"The device is not ready."},
        {ERROR_SHARING_VIOLATION, u"The process cannot access the file because it is being used by another process."},
        {ERROR_LOCK_VIOLATION,
         u"The process cannot access the file because another process has locked a portion of the file."},
        {ERROR_HANDLE_EOF, u"Reached the end of the file."},
        {ERROR_NOT_SUPPORTED, u"The request is not supported."},
        {ERROR_BAD_NETPATH, u"The network path was not found."},
        {ERROR_FILE_EXISTS, u"The file exists."},
        {ERROR_INVALID_PASSWORD, u"The specified network password is not correct."},
        {ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
        {ERROR_DISK_FULL, u"There is not enough space on the disk."},
        {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small."},
        {ERROR_INVALID_NAME, u"The filename, directory name, or volume label syntax is incorrect."},
        {ERROR_MOD_NOT_FOUND, u"The specified module could not be found."},
        {ERROR_PROC_NOT_FOUND, u"The specified procedure could not be found."},
        {ERROR_DIR_NOT_EMPTY, u"The directory is not empty."},
        {ERROR_NOT_LOCKED, u"The segment is already unlocked."},
        {ERROR_BAD_PATHNAME, u"The specified path is invalid."},
        {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists."},
        {ERROR_FILENAME_EXCED_RANGE, u"The filename or extension is too long."},
        {ERROR_ENVVAR_NOT_FOUND, u"The system could not find the environment option that was entered."},
        {ERROR_FILE_TOO_LARGE, u"The file size exceeds the limit allowed and cannot be saved."},
        {ERROR_MORE_DATA, u"More data is available."},
        {ERROR_NO_MORE_ITEMS, u"No more data is available."},
        {ERROR_BADDB, u"The configuration registry database is corrupt."},
        {ERROR_KEY_DELETED, u"Illegal operation attempted on a registry key that has been marked for deletion."},
        {ERROR_IO_DEVICE, u"The request could not be performed because of an I/O device error."},
        {ERROR_CANCELLED, u"The operation was canceled by the user."},
        {ERROR_NOT_ALL_ASSIGNED, u"Not all privileges or groups referenced are assigned to the caller."},
        {ERROR_NO_SUCH_PRIVILEGE, u"A specified privilege does not exist."},
        {ERROR_PRIVILEGE_NOT_HELD, u"A required privilege is not held by the client."},
        {ERROR_LOGON_FAILURE, u"The user name or password is incorrect."},
        {ERROR_NONE_MAPPED, u"No mapping between account names and security IDs was done."},
        {ERROR_FUNCTION_FAILED, u"Function failed during execution."},
        {ERROR_CANT_RESOLVE_FILENAME, u"The name of the file cannot be resolved by the system."},
    };
    return table;
}

// strerror in the C locale, whatever locale the program runs in.
std::string cLocaleStrerror(int err) {
    // Made once and kept for the life of the process; if newlocale failed, every errno gets the
    // text "Unknown error".
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return cLocale ? strerror_l(err, cLocale) : "Unknown error";
}

// The largest errno for which systemMessageText asks strerror for a text; larger ones get no text.
constexpr int kMaxErrno = 4095;

}  // namespace

// These two live outside namespace platform and act only on the calling thread's value.
DWORD GetLastError() { return lastError; }

void SetLastError(DWORD code) { lastError = code; }

namespace platform {

DWORD win32ErrorFromErrno(int err) {
    // Several errno values share one code (EACCES, EPERM and EISDIR all give 5), so the errno
    // cannot be recovered from a mapped code.
    switch (err) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES: case EPERM: case EISDIR: return ERROR_ACCESS_DENIED;
        case EBADF: return ERROR_INVALID_HANDLE;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EMFILE: case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case EXDEV: return ERROR_NOT_SAME_DEVICE;
        case EROFS: return ERROR_WRITE_PROTECT;
        case ENOMEDIUM: case ENODEV: case ENXIO: return ERROR_NOT_READY;
        case EBUSY: case ETXTBSY: return ERROR_SHARING_VIOLATION;
        case ENOTSUP: return ERROR_NOT_SUPPORTED;
        case ENETUNREACH: case EHOSTUNREACH: case ECONNREFUSED: case ETIMEDOUT: return ERROR_BAD_NETPATH;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case ENOSPC: case EDQUOT: return ERROR_DISK_FULL;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EFBIG: return ERROR_FILE_TOO_LARGE;
        case EIO: return ERROR_IO_DEVICE;
        case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
        case ECANCELED: return ERROR_CANCELLED;
        // An unlisted errno keeps its value in the low bits: an errno of 38 gives 0x20000026.
        default: return ERROR_ERRNO_BASE | static_cast<DWORD>(err);
    }
}

// Uses the same mapping as win32ErrorFromErrno; the code it returns is the one it stores for this
// thread.
DWORD setLastErrorFromErrno(int err) {
    const DWORD code = win32ErrorFromErrno(err);
    SetLastError(code);
    return code;
}

// Looks in the table first, so every listed Win32 code, ERROR_SUCCESS included, gets its fixed
// text; only after that is the code treated as a carried errno.
bool systemMessageText(DWORD code, std::u16string& text) {
    if (const auto it = messageTable().find(code); it != messageTable().end()) {
        text = std::u16string(it->second) + u"\r\n";
        return true;
    }
    const DWORD err = code & ~ERROR_ERRNO_BASE;
    // Examples: 0x20000026 has top word 0x2000 and err 38, so strerror(38) is converted to UTF-16
    // and "\r\n" is added; 0x20000000 (err 0), 0x20001000 (err 4096) and 0x30000005 (top word
    // 0x3000) all give false.
    if ((code & 0xFFFF0000) == ERROR_ERRNO_BASE && err >= 1 && err <= kMaxErrno) {
        text = utf8ToUtf16(cLocaleStrerror(static_cast<int>(err))) + u"\r\n";
        return true;
    }
    return false;
}

}  // namespace platform
