/*
 * Opens a file lazily on the first getSize or read, keeps its size from that first open, and reads
 * whole ranges at given offsets. The temporary variant closes and then deletes its file when it is
 * destroyed.
 */
#include "FileInputSource.h"

#include "platform/files/FileApi.h"
#include "shared/ApiErrorText.h"
#include "shared/File.h"
#include "shared/Paths.h"
#include "shared/Trace.h"

FileInputSource::FileInputSource(const CString& fileName, const CString& displayName, Sharing sharing)
    : fileName_(fileName), displayName_(displayName.IsEmpty() ? fileName : displayName), sharing_(sharing) {}

void FileInputSource::open() {
    if (!tryOpen()) throw Exception(fileName_, GetLastError());
}

bool FileInputSource::tryOpen() {
    // Already open: the size found at the first open stands.
    if (!handle_.isInvalid()) return true;
    const CString path = Util::ToSystemPath(fileName_);
    if (sharing_ == Sharing::Private) {
        handle_.reset(platform::openPrivateFile(path, size_));
    } else {
        handle_.reset(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        LARGE_INTEGER size;
        if (!handle_.isInvalid() && !GetFileSizeEx(handle_, &size)) {
            // The error is taken before the close, which could otherwise change it.
            const DWORD error = GetLastError();
            handle_.close();
            throw Exception(fileName_, error);
        }
        if (!handle_.isInvalid()) size_ = static_cast<uint64_t>(size.QuadPart);
    }
    if (!handle_.isInvalid()) return true;
    const DWORD error = GetLastError();
    trace(u"[ FileInputSource::open ] <error> filename: %s, error: %s ", fileName_, getApiErrorText(error));
    // A missing file or path is a plain false, so callers can test for existence without catching.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    throw Exception(fileName_, error);
}

uint64_t FileInputSource::getSize() {
    open();
    return size_;
}

bool FileInputSource::read(BYTE* buffer, uint64_t length, uint64_t offset) {
    open();
    // This form cannot overflow: with size 100, offset 90 and length 20, the check 20 > 10 refuses
    // the read, where 90 + 20 could wrap in other sums.
    if (offset > size_ || length > size_ - offset) return false;
    size_t count = 0;
    // A short read counts as a failure.
    return platform::readAt(handle_, offset, buffer, static_cast<size_t>(length), count) && count == length;
}

TempFileInputSource::~TempFileInputSource() {
    // The handle is closed first, so it no longer holds the file when it is removed.
    close();
    Util::File::Remove(fileName(), true);
}
