#pragma once
// The byte target a disk device stores one file into. Created anew; a write
// into a target that could not be opened fails, so the store answers 0.
// A name nobody uses yet (as chunk names are) becomes a private file with
// the mode given (platform::createPrivateFile); a name that is taken is
// replaced through the file layer and keeps the rights it had.
#include "backup/BackupOutputTarget.h"
#include "shared/File.h"
#include "shared/SmartHandle.h"

class file_target : public BackupOutputTarget {
public:
    // Opens the file, creating its missing folders (owner-only, or the
    // storage's group) when the first open fails. Without flushOnClose the
    // caller makes the file durable later (a file system flush before the
    // index that names it is saved).
    explicit file_target(const CString& fileName, unsigned mode = 0600, bool flushOnClose = true);
    ~file_target() override;

    CString getName() override { return fileName_; }
    // False for a file that is not open, and for no data with a length; a
    // zero length into an open file succeeds (an empty file is stored).
    bool write(const BYTE* data, uint64_t length) override;
    // Flushes to the disk (when asked) and closes; throws Exception when the
    // data may not have reached it. Closing a closed target does nothing.
    void close() override;
    // Whether the file was made new with the mode given.
    bool madeWithMode() const { return madeWithMode_; }

private:
    HANDLE create();

    CString fileName_;
    unsigned mode_;
    bool flushOnClose_;
    bool madeWithMode_ = false;
    SmartHandle<HANDLE, &CloseHandle> handle_;
};

// Creates the folder and its missing parents and gives each folder it made
// the storage's access rights (see grantEveryoneFullAccess). Throws
// CEasyException "ErrSystem" as Util::Directory::EnsureDirExists does.
void createStorageFolder(const CString& path);
