#pragma once
// Where the bytes of a store or restore go.
#include <cstdint>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"
#include "shared/BackupErrors.h"

class BackupOutputTarget {
public:
    // A file that cannot be written or closed: "ErrFileSystem" with the file
    // name and the system's text for the error.
    class Exception : public CriticalGeneralError {
    public:
        Exception(const CString& fileName, DWORD error);
        // A ready text.
        explicit Exception(const CString& text);
    };

    virtual ~BackupOutputTarget() = default;
    virtual CString getName() = 0;
    virtual bool write(const BYTE* data, uint64_t length) = 0;
    virtual void close() = 0;
};
