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
}

uint64_t FileInputSource::getSize() {
    if (!handle_.isInvalid()) {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(handle_, &size)) throw Exception(fileName_, GetLastError());
        return static_cast<uint64_t>(size.QuadPart);
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!Util::File::GetAttributesEx(fileName_, &data)) throw Exception(fileName_, GetLastError());
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

bool FileInputSource::read(BYTE* buffer, uint64_t length, uint64_t offset) {
    open();
    const uint64_t size = getSize();
    if (offset > size || length > size - offset) return false;
    if (length > 0xFFFFFFFFu) return false;
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN)) return false;
    DWORD count = 0;
    return ReadFile(handle_, buffer, static_cast<DWORD>(length), &count, nullptr) && count == length;
}

TempFileInputSource::~TempFileInputSource() {
    close();
    Util::File::Remove(fileName(), true);
}
