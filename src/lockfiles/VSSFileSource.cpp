#include "VSSFileSource.h"

#include "ReadAgainCheck.h"
#include "VSSWrapperInterface.h"
#include "platform/files/FileApi.h"
#include "platform/files/FileState.h"
#include "shared/ApiErrorText.h"
#include "shared/Paths.h"
#include "shared/Trace.h"

namespace LockFiles {

namespace {

// A whole file up to this size is read again and compared for less than a
// lease taken and given back costs, which is how the system tells whether
// another open file may write it.
constexpr uint64_t kComparedWhole = 64 * 1024;

}  // namespace

VSSFileSource::VSSFileSource(const CString& path, const CString& displayName, std::optional<uint64_t> scannedSize)
    : path_(path), size_(scannedSize.value_or(0)), scanned_(scannedSize.has_value()) {
    if (!displayName.IsEmpty() && displayName != path) displayName_ = std::make_unique<CString>(displayName);
}

VSSFileSource::~VSSFileSource() = default;

bool VSSFileSource::sizeOpenCopy() {
    if (!platform::fileStateOf(handle_, opened_)) return false;
    startAtOpened();
    return true;
}

bool VSSFileSource::sizeInPlace() {
    if (platform::settledFileStateOf(handle_, opened_, writers_)) {
        startAtOpened();
        return true;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
    handle_.close();
    throw BackupInputSource::Exception::changed(path_);
}

void VSSFileSource::startAtOpened() {
    size_ = static_cast<uint64_t>(opened_.size);
    scanned_ = false;
    position_ = 0;
}

bool VSSFileSource::OpenShadowCopy(const CString& path) {
    if (!VSSWrapperInterface::IsAvailable()) return false;
    const CString shadow = VSSWrapperInterface::GetShadowFilePath(path);
    if (shadow.IsEmpty()) return false;
    handle_.reset(CreateFileW(shadow, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (handle_.isInvalid()) return false;
    if (!sizeOpenCopy()) {
        handle_.close();
        return false;
    }
    viaShadow_ = true;
    readInPlace_ = false;
    rangesChecked_ = true;
    trace(u"Shadow Copy of File : %S open successfully\n", path);
    return true;
}

void VSSFileSource::Open(const CString& path) {
    const CString system = Util::AddLongPathPrefix(Util::ToSystemPath(path));
    readInPlace_ = false;
    viaShadow_ = false;
    rangesChecked_ = false;
    writers_.reset();
    readAgain_.reset();
    handle_.reset(CreateFileW(system, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!handle_.isInvalid() && sizeInPlace()) return;
    handle_.close();
    if (OpenShadowCopy(path)) return;
    handle_.reset(
        CreateFileW(system, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!handle_.isInvalid() && sizeInPlace()) return;
    const DWORD error = GetLastError();
    handle_.close();
    throw BackupInputSource::Exception(getApiErrorText(error));
}

void VSSFileSource::avoidLockedRanges() {
    rangesChecked_ = true;
    if (viaShadow_ || !platform::rangeLockedForReading(handle_, 0, size_)) return;
    SmartHandle<HANDLE, &CloseHandle> inPlace;
    inPlace.set(handle_.get());
    handle_.set(INVALID_HANDLE_VALUE);
    const uint64_t inPlaceSize = size_;
    if (OpenShadowCopy(path_)) return;
    handle_.reset(inPlace.get());
    inPlace.set(INVALID_HANDLE_VALUE);
    size_ = inPlaceSize;
    position_ = 0;
}

uint64_t VSSFileSource::getSize() {
    // The size comes from the copy the bytes will come from: the live file's
    // size with the snapshot's bytes would store a cut or padded file. Before
    // the file is open, the scan's size stands for it; a copy that turns out
    // shorter fails its read.
    if (handle_.isInvalid()) {
        if (scanned_) return size_;
        Open(path_);
    }
    return size_;
}

const platform::FileState& VSSFileSource::openCopy() {
    if (handle_.isInvalid()) Open(path_);
    if (!rangesChecked_) avoidLockedRanges();
    return opened_;
}

bool VSSFileSource::readOpen(BYTE* buffer, uint64_t length, uint64_t offset) {
    // A first read of the whole file needs no look at the ranges first: a
    // locked one fails it before anything is handed out.
    if (!rangesChecked_ && !(offset == 0 && length == size_)) avoidLockedRanges();
    rangesChecked_ = true;
    if (offset > size_ || length > size_ - offset) return false;
    if (offset != position_) {
        LARGE_INTEGER distance;
        distance.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN)) return false;
        position_ = offset;
    }
    if (!viaShadow_) askWritersBefore(length, offset);
    DWORD count = 0;
    if (length <= 0xFFFFFFFFu && ReadFile(handle_, buffer, static_cast<DWORD>(length), &count, nullptr) &&
        count == length) {
        position_ += count;
        if (!viaShadow_) {
            readInPlace_ = true;
            checkUnchanged();
            checkReadAgain(buffer, length, offset);
        }
        return true;
    }
    DWORD error = GetLastError();
    if (error == ERROR_SUCCESS) error = length > 0xFFFFFFFFu ? ERROR_INVALID_PARAMETER : ERROR_HANDLE_EOF;
    // Where the position is after a failed read is not known.
    position_ = ~uint64_t{0};
    trace(u"[ VSSFileSource::read ] <error> file: %s, error: %s", path_, getApiErrorText(error));
    // Only a source that has handed out nothing yet may start over on the
    // snapshot; anything else would mix two states of the file.
    if (!viaShadow_ && !readInPlace_ && OpenShadowCopy(path_)) return readOpen(buffer, length, offset);
    // A file cut or rewritten under the read may read whole when read again.
    if (!viaShadow_) checkUnchanged();
    throw BackupInputSource::Exception(path_, error);
}

void VSSFileSource::checkUnchanged() {
    platform::FileState now;
    if (!platform::fileStateOf(handle_, now)) throw BackupInputSource::Exception(path_, GetLastError());
    if (now != opened_) throw BackupInputSource::Exception::changed(path_);
}

bool VSSFileSource::wholeSmallRead(uint64_t length, uint64_t offset) const {
    return offset == 0 && length == size_ && size_ <= kComparedWhole;
}

void VSSFileSource::askWritersBefore(uint64_t length, uint64_t offset) {
    // Asked after the read, the answer would miss a writer that has let go
    // of the file since. One that comes later stamps the file as it starts
    // to write, through a mapping as well, and the state check sees it.
    if (!writers_ && !wholeSmallRead(length, offset)) writers_ = platform::writersOf(handle_);
}

void VSSFileSource::checkReadAgain(const BYTE* buffer, uint64_t length, uint64_t offset) {
    if (writers_ == platform::Writers::None) return;
    if (wholeSmallRead(length, offset)) {
        if (!startsWithNow(handle_, buffer, length)) throw BackupInputSource::Exception::changed(path_);
        return;
    }
    if (!readAgain_) readAgain_ = std::make_unique<ReadAgainCheck>();
    readAgain_->add(buffer, length, offset);
    if (offset + length == size_ && !readAgain_->holdsNow(handle_)) throw BackupInputSource::Exception::changed(path_);
}

bool VSSFileSource::read(BYTE* buffer, uint64_t length, uint64_t offset) {
    if (handle_.isInvalid()) Open(path_);
    return readOpen(buffer, length, offset);
}

}  // namespace LockFiles
