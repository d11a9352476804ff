#include "FileInputSource.h"

#include "platform/FileApi.h"
#include "shared/ApiErrorText.h"
#include "shared/File.h"
#include "shared/Paths.h"
#include "shared/Trace.h"

FileInputSource::FileInputSource(const CString& fileName, const CString& displayName)
    : fileName_(fileName), displayName_(displayName.IsEmpty() ? fileName : displayName) {}

void FileInputSource::open() {
    if (!handle_.isInvalid()) return;
    handle_.reset(CreateFileW(Util::ToSystemPath(fileName_), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (handle_.isInvalid()) {
        const DWORD error = GetLastError();
        trace(u"[ FileInputSource::open ] <error> filename: %s, error: %s ", fileName_, getApiErrorText(error));
        throw Exception(fileName_, error);
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) {
        const DWORD error = GetLastError();
        handle_.close();
        throw Exception(fileName_, error);
    }
    size_ = static_cast<uint64_t>(size.QuadPart);
}

uint64_t FileInputSource::getSize() {
    open();
    return size_;
}

bool FileInputSource::read(BYTE* buffer, uint64_t length, uint64_t offset) {
    open();
    if (offset > size_ || length > size_ - offset) return false;
    size_t count = 0;
    return platform::readAt(handle_, offset, buffer, static_cast<size_t>(length), count) && count == length;
}

TempFileInputSource::~TempFileInputSource() {
    close();
    Util::File::Remove(fileName(), true);
}
