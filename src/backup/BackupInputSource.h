#pragma once
// Where the bytes of a store or restore come from.
#include <cstdint>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"
#include "shared/BackupErrors.h"

class BackupInputSource {
public:
    // A file that cannot be opened, sized or read: "ErrFileSystem" with the
    // file name and the system's text for the error.
    class Exception : public CriticalGeneralError {
    public:
        Exception(const CString& fileName, DWORD error);
        // A ready text.
        explicit Exception(const CString& text);
        // The file gave fewer bytes than it had when it was sized: it changed
        // while it was read.
        static Exception shrank(const CString& fileName);
        // The file changed while it was read: the bytes read are no one state
        // of it, and reading it again may give one.
        static Exception changed(const CString& fileName);
        bool changedWhileRead() const { return changedWhileRead_; }

    private:
        bool changedWhileRead_ = false;
    };

    virtual ~BackupInputSource() = default;
    virtual uint64_t getSize() = 0;
    // Makes the source ready for a read from its start and gives the size of
    // what that read will give. A source sized before it was opened (a file
    // as its scan found it) may have changed since: this size is then its
    // own, and it is what a store takes.
    virtual uint64_t openToRead() { return getSize(); }
    // Exactly `length` bytes at `offset`; false when they are not all there.
    virtual bool read(BYTE* buffer, uint64_t length, uint64_t offset) = 0;
    virtual CString getName() = 0;
    virtual void close() {}
    virtual bool isSequential() { return false; }
    // Up to `maximum` bytes from where the last call stopped.
    virtual bool readNext(BYTE* /*buffer*/, uint64_t /*maximum*/, uint64_t& count) {
        count = 0;
        return false;
    }
};
