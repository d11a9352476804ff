#include "VSSFileSource.h"

#include "VSSWrapperInterface.h"
#include "platform/FileApi.h"
#include "shared/ApiErrorText.h"
#include "shared/Paths.h"
#include "shared/Trace.h"

namespace LockFiles {

VSSFileSource::VSSFileSource(const CString& path, const CString& displayName)
    : path_(path), displayName_(displayName.IsEmpty() ? path : displayName) {}

bool VSSFileSource::OpenShadowCopy(const CString& path) {
    if (!VSSWrapperInterface::IsAvailable()) return false;
    const CString shadow = VSSWrapperInterface::GetShadowFilePath(path);
    if (shadow.IsEmpty()) return false;
    handle_.reset(CreateFileW(shadow, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (handle_.isInvalid()) return false;
    viaShadow_ = true;
    readInPlace_ = false;
    trace(u"Shadow Copy of File : %S open successfully\n", path);
    return true;
}

void VSSFileSource::Open(const CString& path) {
    const CString system = Util::AddLongPathPrefix(Util::ToSystemPath(path));
    readInPlace_ = false;
    handle_.reset(CreateFileW(system, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!handle_.isInvalid()) {
        // A range locked against reading would fail a read half-way; such a
        // file is read from its snapshot from the start, when it has one.
        LARGE_INTEGER size;
        if (!GetFileSizeEx(handle_, &size) ||
            !platform::rangeLockedForReading(handle_, 0, static_cast<uint64_t>(size.QuadPart)))
            return;
        SmartHandle<HANDLE, &CloseHandle> inPlace;
        inPlace.set(handle_.get());
        handle_.set(INVALID_HANDLE_VALUE);
        if (OpenShadowCopy(path)) return;
        handle_.reset(inPlace.get());
        inPlace.set(INVALID_HANDLE_VALUE);
        return;
    }
    if (OpenShadowCopy(path)) return;
    handle_.reset(
        CreateFileW(system, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!handle_.isInvalid()) return;
    throw BackupInputSource::Exception(getApiErrorText(GetLastError()));
}

uint64_t VSSFileSource::getSize() {
    // The size comes from the copy the bytes will come from: the live file's
    // size with the snapshot's bytes would store a cut or padded file.
    if (handle_.isInvalid()) Open(path_);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) throw BackupInputSource::Exception(path_, GetLastError());
    return static_cast<uint64_t>(size.QuadPart);
}

bool VSSFileSource::readOpen(BYTE* buffer, uint64_t length, uint64_t offset) {
    const uint64_t size = getSize();
    if (offset > size || length > size - offset) return false;
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN)) return false;
    DWORD count = 0;
    if (length <= 0xFFFFFFFFu && ReadFile(handle_, buffer, static_cast<DWORD>(length), &count, nullptr) &&
        count == length) {
        if (!viaShadow_) readInPlace_ = true;
        return true;
    }
    DWORD error = GetLastError();
    if (error == ERROR_SUCCESS) error = length > 0xFFFFFFFFu ? ERROR_INVALID_PARAMETER : ERROR_HANDLE_EOF;
    trace(u"[ VSSFileSource::read ] <error> file: %s, error: %s", path_, getApiErrorText(error));
    // Only a source that has handed out nothing yet may start over on the
    // snapshot; anything else would mix two states of the file.
    if (!viaShadow_ && !readInPlace_ && OpenShadowCopy(path_)) return readOpen(buffer, length, offset);
    throw BackupInputSource::Exception(path_, error);
}

bool VSSFileSource::read(BYTE* buffer, uint64_t length, uint64_t offset) {
    if (handle_.isInvalid()) Open(path_);
    return readOpen(buffer, length, offset);
}

}  // namespace LockFiles
