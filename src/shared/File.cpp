/*
 * File access through the file layer. Paths are converted with ToSystemPath everywhere except in
 * Exists and pathExists, and failures of the throwing calls become "ErrFileSystem" with the system
 * path and the system text of the last error. A File object owns one handle through SmartHandle,
 * decides at construction whether closing must flush, and closes on destruction; the static
 * helpers work on paths alone.
 */
#include "File.h"

#include "ApiErrorText.h"
#include "EasyException.h"
#include "Paths.h"

namespace Util {
namespace {

[[noreturn]] void throwFileSystemError(const CString& systemPath) {
    // Reads GetLastError, so callers must keep the failing call's code intact until here.
    throw CEasyException(u"ErrFileSystem", systemPath, getApiErrorText(GetLastError()), true);
}

}  // namespace

BOOL FlushAndCloseHandle(HANDLE handle) {
    const BOOL flushed = FlushFileBuffers(handle);
    // The flush error is saved because CloseHandle may overwrite it, then restored so the caller
    // sees the flush failure rather than the close result.
    const DWORD flushError = flushed ? ERROR_SUCCESS : GetLastError();
    // A handle that is not open never reaches CloseHandle.
    if (!flushed && flushError == ERROR_INVALID_HANDLE) return FALSE;
    const BOOL closed = CloseHandle(handle);
    if (!flushed) SetLastError(flushError);
    return flushed && closed;
}

File::File(const CString& path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes, DWORD disposition,
           DWORD flagsAndAttributes, HANDLE templateFile, bool noThrow)
    : flushOnClose_((access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0) {
    const CString systemPath = ToSystemPath(path);
    handle_.set(CreateFileW(systemPath, access, shareMode, attributes, disposition, flagsAndAttributes, templateFile));
    if (handle_.isInvalid() && !noThrow) throwFileSystemError(systemPath);
}

File::File(HANDLE adopted, DWORD access)
    : flushOnClose_((access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0) {
    handle_.set(adopted);
}

bool File::Close(bool flush) {
    // An invalid handle has nothing to close and counts as success.
    if (handle_.isInvalid()) return true;
    // On a failed flush the handle is closed all the same, and the flush error is restored after
    // the close.
    if (flush && flushOnClose_ && !FlushFileBuffers(handle_.get())) {
        const DWORD error = GetLastError();
        handle_.close();
        SetLastError(error);
        return false;
    }
    return handle_.close();
}

BOOL File::Write(const void* buffer, DWORD count, DWORD* written, void* overlapped) {
    return WriteFile(handle_.get(), buffer, count, written, overlapped);
}

BOOL File::SetTime(const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite) {
    return SetFileTime(handle_.get(), creation, lastAccess, lastWrite);
}

bool File::GetTime(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) const {
    return !handle_.isInvalid() && GetFileTime(handle_.get(), creation, lastAccess, lastWrite);
}

DWORD File::GetAttributes(const CString& path) {
    const CString systemPath = ToSystemPath(path);
    const DWORD attributes = GetFileAttributesW(systemPath);
    if (attributes == INVALID_FILE_ATTRIBUTES) throwFileSystemError(systemPath);
    return attributes;
}

DWORD File::GetAttributes(const std::u16string& path) { return GetAttributes(CString(path)); }

BOOL File::GetAttributesEx(const CString& path, WIN32_FILE_ATTRIBUTE_DATA* data) {
    const CString systemPath = ToSystemPath(path);
    if (!GetFileAttributesExW(systemPath, GetFileExInfoStandard, data)) throwFileSystemError(systemPath);
    return TRUE;
}

DWORD_PTR File::GetShellInfo(const CString& path, DWORD attributes, SHFILEINFOW* info, UINT size, UINT flags) {
    return SHGetFileInfoW(ToSystemPath(path), attributes, info, size, flags);
}

BOOL File::Copy(const CString& source, const CString& target, bool failIfExists) {
    return CopyFileW(ToSystemPath(source), ToSystemPath(target), failIfExists);
}

HANDLE File::FindFirst(const CString& path, WIN32_FIND_DATAW* data) { return FindFirstFileW(ToSystemPath(path), data); }

BOOL File::FindNext(HANDLE find, WIN32_FIND_DATAW* data) { return FindNextFileW(find, data); }

BOOL File::SetAttributes(const CString& path, DWORD attributes) {
    return SetFileAttributesW(ToSystemPath(path), attributes);
}

void File::Remove(const CString& path, bool quiet) {
    const CString systemPath = ToSystemPath(path);
    // Clearing attributes first lets read-only files be deleted; in quiet mode deletion is still
    // tried when clearing fails.
    if (!SetFileAttributesW(systemPath, 0) && !quiet) throwFileSystemError(systemPath);
    if (!DeleteFileW(systemPath) && !quiet) throwFileSystemError(systemPath);
}

bool File::CheckExists(const CString& path) {
    const CString systemPath = ToSystemPath(path);
    if (GetFileAttributesW(systemPath) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    // An absent or not-ready drive named by a drive text counts as missing rather than as an
    // error.
    if ((error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_READY) && IsDriveSpec(path)) return false;
    if (error == ERROR_BAD_NETPATH || error == ERROR_INVALID_PASSWORD) throw CEasyException(u"ErrNetUserWrong", true);
    // Restores the attribute query's error, which the checks above may have changed, so the thrown
    // text describes that query.
    SetLastError(error);
    throwFileSystemError(systemPath);
}

bool File::IsDirectory(const CString& path) {
    const DWORD attributes = GetFileAttributesW(ToSystemPath(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Unlike the other methods, the text goes to the system unconverted; EnsureDirExists passes an
// already converted path here.
bool File::Exists(const CString& path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace Util

bool pathExists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
