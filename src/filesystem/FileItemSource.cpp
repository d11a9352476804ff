#include "FileItemSource.h"

FileItemSource::FileItemSource(const CString& path, uint64_t scannedSize)
    : path_(path), scannedSize_(scannedSize) {}

LockFiles::VSSFileSource& FileItemSource::open() {
    if (!open_) open_ = std::make_unique<LockFiles::VSSFileSource>(path_, CString(), scannedSize_);
    return *open_;
}

uint64_t FileItemSource::getSize() {
    if (!open_) return scannedSize_;
    return open().getSize();
}

bool FileItemSource::read(BYTE* buffer, uint64_t length, uint64_t offset) {
    return open().read(buffer, length, offset);
}
