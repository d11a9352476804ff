#pragma once
// Files through the file layer. Paths pass through Util::ToSystemPath unless
// said otherwise, so they may hold the folder tokens and drive texts.
#include <string>

#include "SmartHandle.h"
#include "platform/files/FileApi.h"
#include "platform/files/FindFile.h"
#include "platform/shell/IconProvider.h"
#include "platform/text/CString.h"

namespace Util {

// Flushes, then closes. FALSE with ERROR_INVALID_HANDLE for a handle that is
// not open; FALSE with the I/O error when the flush or the close reported one
// (the handle is closed all the same).
BOOL FlushAndCloseHandle(HANDLE handle);

class File {
public:
    // Throws "ErrFileSystem" (system path, system text) when the file cannot
    // be opened, unless noThrow: then the object holds an invalid handle.
    File(const CString& path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes, DWORD disposition,
         DWORD flagsAndAttributes, HANDLE templateFile = nullptr, bool noThrow = false);
    // Takes over a handle opened elsewhere, as opened for `access`.
    File(HANDLE adopted, DWORD access);
    virtual ~File() { Close(); }

    BOOL Write(const void* buffer, DWORD count, DWORD* written, void* overlapped = nullptr);
    BOOL SetTime(const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite);
    bool GetTime(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) const;
    HANDLE GetHandle() const { return handle_.get(); }
    bool IsValid() const { return !handle_.isInvalid(); }
    // Flushes (a file opened for writing data, unless the caller flushes
    // later) and closes now: false with the last error when the data may not
    // have reached the disk, which the destructor could not report.
    bool Close(bool flush = true);

    static DWORD GetAttributes(const CString& path);
    static DWORD GetAttributes(const std::u16string& path);
    static BOOL GetAttributesEx(const CString& path, WIN32_FILE_ATTRIBUTE_DATA* data);
    // 0 when no icon provider answers.
    static DWORD_PTR GetShellInfo(const CString& path, DWORD attributes, SHFILEINFOW* info, UINT size, UINT flags);
    static BOOL Copy(const CString& source, const CString& target, bool failIfExists);
    static HANDLE FindFirst(const CString& path, WIN32_FIND_DATAW* data);
    static BOOL FindNext(HANDLE find, WIN32_FIND_DATAW* data);
    static BOOL SetAttributes(const CString& path, DWORD attributes);
    static void Remove(const CString& path, bool quiet);
    // Missing file, missing folder, a path through a file and an absent drive
    // answer false; a share that is not there or rejects the user throws
    // "ErrNetUserWrong", other errors "ErrFileSystem".
    static bool CheckExists(const CString& path);
    static bool IsDirectory(const CString& path);
    // The path is used unchanged.
    static bool Exists(const CString& path);

private:
    SmartHandle<HANDLE, &CloseHandle> handle_;
    // Only written data need a flush; a read or an attribute change does not.
    bool flushOnClose_;
};

}  // namespace Util

// GetFileAttributesW of the unchanged text succeeds.
bool pathExists(const std::u16string& path);
