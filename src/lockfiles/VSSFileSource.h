#pragma once
// A file read in place when it can be, else through a snapshot of its volume:
// for files other programs hold open or locked. It opens itself on first need.
//
// A file that opens in place but has a range locked against reading is read
// from the snapshot from its start, and a source that has handed out bytes of
// one copy never goes on with bytes of another: a read that fails then fails
// the source, so a stored file is never a mix of two states. For the same
// reason a read of the file in place that finds it written since it was
// opened fails with BackupInputSource::Exception::changed, and so does one
// whose bytes, where another open file may write the file, are not the
// same when read again.
#include <memory>
#include <optional>

#include "backup/BackupInputSource.h"
#include "platform/files/FileState.h"
#include "shared/SmartHandle.h"

namespace LockFiles {

class ReadAgainCheck;

class VSSFileSource : public BackupInputSource {
public:
    // An empty display name shows the path. A size the scan has just read
    // answers getSize without opening the file, which is then opened only
    // to be read; which copy is read is decided then.
    VSSFileSource(const CString& path, const CString& displayName, std::optional<uint64_t> scannedSize = {});
    ~VSSFileSource() override;

    uint64_t getSize() override;
    bool read(BYTE* buffer, uint64_t length, uint64_t offset) override;
    // Opens the file unless it is open and chooses the copy to read (in
    // place, or the snapshot where a range is locked against reading):
    // the state of the copy the bytes read will come from.
    const platform::FileState& openCopy();
    CString getName() override { return displayName_ ? *displayName_ : path_; }
    void close() override { handle_.close(); }

private:
    void Open(const CString& path);
    bool OpenShadowCopy(const CString& path);
    // Sizes the copy just opened; false when it cannot be sized.
    bool sizeOpenCopy();
    // The same for the file in place, which is read from a state that every
    // later write is bound to change: a write within the tick of its last
    // one leaves its times as they are, and a write in progress has stamped
    // the file before its bytes are in, so the check after the read would
    // pass a mix of two states. A file that keeps being written throws
    // BackupInputSource::Exception::changed, and its store keeps the version
    // stored before.
    bool sizeInPlace();
    void startAtOpened();
    // Before a first read that is not the whole file: a range locked against
    // reading would fail a later read half-way.
    void avoidLockedRanges();
    bool readOpen(BYTE* buffer, uint64_t length, uint64_t offset);
    // Throws when the file in place is no longer as it was opened: bytes
    // read across a write would be stored as a file that never existed.
    void checkUnchanged();
    // Before a read of the file in place: whether another open file may
    // write it is asked once, unless the read is of a whole small file,
    // which is cheaper to read again than to ask.
    void askWritersBefore(uint64_t length, uint64_t offset);
    // After it: a file another open file may write can change under the
    // read without its times moving (a store through a shared mapping). The
    // bytes handed out are then compared with the same bytes read again
    // once the file's end is reached; throws when they differ.
    void checkReadAgain(const BYTE* buffer, uint64_t length, uint64_t offset);
    bool wholeSmallRead(uint64_t length, uint64_t offset) const;

    // A run keeps a source for every file it stores, so a source is small:
    // the display name only when it is not the path, the scan's size in the
    // place of the open copy's.
    SmartHandle<HANDLE, &CloseHandle> handle_;
    CString path_;
    std::unique_ptr<CString> displayName_;
    // Of the copy open; before that, the scan's when `scanned_`.
    uint64_t size_ = 0;
    // The copy open when it was opened.
    platform::FileState opened_;
    // Where the handle's file position is; a read there needs no seek.
    uint64_t position_ = 0;
    bool scanned_ = false;
    bool viaShadow_ = false;
    // Bytes of the file in place were handed out since it was opened.
    bool readInPlace_ = false;
    bool rangesChecked_ = false;
    // Whether another open file may write the file in place, once asked.
    std::optional<platform::Writers> writers_;
    // Where it may be written and is read in more than one piece.
    std::unique_ptr<ReadAgainCheck> readAgain_;
};

}  // namespace LockFiles
