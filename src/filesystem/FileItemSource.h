#pragma once
// The data of a file a backup run stores, as its store entry reads them. A
// run keeps an entry for every file it stores until the medium is verified,
// so the source holds no more than references to its item's path (the item
// outlives the run's store) and to what the item's record will say of the
// bytes: the file is opened (LockFiles::VSSFileSource, in place or through
// a snapshot) when it is read and let go again when the entry is settled
// (close).
//
// A file may be written or replaced between its scan and its store (an
// editor saves by writing a new file and renaming it over the old one). The
// store takes it as it is when it is opened to be read, and the record then
// gives that copy's size and last write time, so a restore never brings
// back the first bytes of a newer file under the older time. A file found
// shorter than its scan saw it fails instead ("ErrFileShrank"), as one cut
// while it is read does.
#include <memory>

#include "backup/BackupInputSource.h"
#include "lockfiles/VSSFileSource.h"
#include "platform/files/FileApi.h"

// What a file item's record says of its stored bytes.
struct RecordedFile {
    FILETIME lastWriteTime{};
    int64_t size = 0;
};

class FileItemSource : public BackupInputSource {
public:
    // `recorded` holds what the scan read until the store opens the file.
    FileItemSource(const CString& path, RecordedFile& recorded);

    // The recorded size until the file is open, then the open copy's.
    uint64_t getSize() override;
    // Opens the file and records the open copy's size and last write time;
    // throws BackupInputSource::Exception::shrank for a copy shorter than
    // recorded.
    uint64_t openToRead() override;
    // Throws BackupInputSource::Exception::changed when the copy read is not
    // the one recorded: the rest of an entry continued on another disc from
    // the file opened again, or a snapshot read after the file in place
    // failed, found another state of the file.
    bool read(BYTE* buffer, uint64_t length, uint64_t offset) override;
    CString getName() override { return path_; }
    void close() override { open_.reset(); }

private:
    LockFiles::VSSFileSource& file();

    const CString& path_;
    RecordedFile& recorded_;
    std::unique_ptr<LockFiles::VSSFileSource> open_;
};
