#pragma once
// A file read in place: stored chunk files, temporary files, labels and
// icons, files no other program locks. It is opened on first need, sized
// once, and read at the offsets asked for (pread), which ignores byte-range
// locks as memory-mapped views do.
#include "BackupInputSource.h"
#include "shared/SmartHandle.h"

class FileInputSource : public BackupInputSource {
public:
    // How the file is opened: through the share modes, or, for a file only
    // the program opens (a stored chunk: written once when it is made,
    // deleted under the storage's lock), without them
    // (platform::openPrivateFile).
    enum class Sharing { Checked, Private };

    // An empty display name shows the file name.
    FileInputSource(const CString& fileName, const CString& displayName, Sharing sharing = Sharing::Checked);

    // Opens the file: the size is the open file's.
    uint64_t getSize() override;
    bool read(BYTE* buffer, uint64_t length, uint64_t offset) override;
    CString getName() override { return displayName_; }
    void close() override { handle_.close(); }
    virtual void open();
    // False for a file (or folder) that does not exist; other failures throw
    // as open does.
    bool tryOpen();

protected:
    const CString& fileName() const { return fileName_; }
    HANDLE handle() const { return handle_.get(); }
    bool isOpen() const { return !handle_.isInvalid(); }

private:
    SmartHandle<HANDLE, &CloseHandle> handle_;
    CString fileName_;
    CString displayName_;
    uint64_t size_ = 0;
    Sharing sharing_;
};

// A file of the program's temporary folder, deleted with the source.
class TempFileInputSource : public FileInputSource {
public:
    using FileInputSource::FileInputSource;
    ~TempFileInputSource() override;
};
