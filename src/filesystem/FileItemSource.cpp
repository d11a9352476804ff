#include "FileItemSource.h"

#include "platform/time/FileTime.h"

namespace {

FILETIME lastWriteOf(const platform::FileState& state) {
    constexpr int64_t kBillion = 1000000000;
    int64_t seconds = state.modified / kBillion;
    int64_t nanoseconds = state.modified % kBillion;
    if (nanoseconds < 0) {
        --seconds;
        nanoseconds += kBillion;
    }
    return platform::fileTimeFromTimespec(timespec{static_cast<time_t>(seconds), static_cast<long>(nanoseconds)});
}

}  // namespace

FileItemSource::FileItemSource(const CString& path, RecordedFile& recorded) : path_(path), recorded_(recorded) {}

LockFiles::VSSFileSource& FileItemSource::file() {
    if (!open_)
        open_ = std::make_unique<LockFiles::VSSFileSource>(path_, CString(), static_cast<uint64_t>(recorded_.size));
    return *open_;
}

uint64_t FileItemSource::getSize() {
    if (!open_) return static_cast<uint64_t>(recorded_.size);
    return file().getSize();
}

uint64_t FileItemSource::openToRead() {
    const platform::FileState& copy = file().openCopy();
    // Shorter than the run last found it, the file was cut since: what it
    // still has may be what a writer that truncated it has written so far.
    // Its item keeps the version stored before; the next run stores the file
    // as it then is.
    if (copy.size < recorded_.size) throw BackupInputSource::Exception::shrank(path_);
    recorded_ = {lastWriteOf(copy), copy.size};
    return static_cast<uint64_t>(copy.size);
}

bool FileItemSource::read(BYTE* buffer, uint64_t length, uint64_t offset) {
    LockFiles::VSSFileSource& source = file();
    const bool read = source.read(buffer, length, offset);
    const platform::FileState& copy = source.openCopy();
    if (copy.size != recorded_.size ||
        platform::fileTimeToTicks(lastWriteOf(copy)) != platform::fileTimeToTicks(recorded_.lastWriteTime))
        throw BackupInputSource::Exception::changed(path_);
    return read;
}
