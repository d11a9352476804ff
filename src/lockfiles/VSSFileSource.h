#pragma once
// A file read in place when it can be, else through a snapshot of its volume:
// for files other programs hold open or locked. It opens itself on first need.
//
// A file that opens in place but has a range locked against reading is read
// from the snapshot from its start, and a source that has handed out bytes of
// one copy never goes on with bytes of another: a read that fails then fails
// the source, so a stored file is never a mix of two states.
#include "backup/BackupInputSource.h"
#include "shared/SmartHandle.h"

namespace LockFiles {

class VSSFileSource : public BackupInputSource {
public:
    // An empty display name shows the path.
    VSSFileSource(const CString& path, const CString& displayName);

    uint64_t getSize() override;
    bool read(BYTE* buffer, uint64_t length, uint64_t offset) override;
    CString getName() override { return displayName_; }
    void close() override { handle_.close(); }

private:
    void Open(const CString& path);
    bool OpenShadowCopy(const CString& path);
    bool readOpen(BYTE* buffer, uint64_t length, uint64_t offset);

    SmartHandle<HANDLE, &CloseHandle> handle_;
    CString path_;
    CString displayName_;
    bool viaShadow_ = false;
    // Bytes of the file in place were handed out since it was opened.
    bool readInPlace_ = false;
};

}  // namespace LockFiles
