/*
 * Gives a window onto a file opened elsewhere. open duplicates the handle and records the file
 * size. map reads a granularity-aligned block covering the requested range into view_, and data
 * points at the requested offset inside it. Moving or closing the view first writes the whole
 * block back unless it is read-only. open must succeed before map.
 */
#include "MappedFileView.h"

#include "platform/files/FileApi.h"

MappedFileView::MappedFileView(bool readOnly) : readOnly(readOnly) {}

MappedFileView::~MappedFileView() { close(); }

bool MappedFileView::open(HANDLE file) {
    close();
    HANDLE duplicate = nullptr;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) ||
        !DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return false;
    mapping_.reset(duplicate);
    fileSize_ = static_cast<uint64_t>(size.QuadPart);
    return true;
}

bool MappedFileView::flushView() {
    if (!mapped_ || readOnly) return true;
    return platform::writeAt(mapping_.get(), viewOffset_, view_.data(), view_.size());
}

bool MappedFileView::map(uint64_t offset, uint64_t size) {
    if (mapping_.isInvalid()) return false;
    // A range already inside the loaded block is served without reading; only the requested offset
    // and size change.
    if (mapped_ && offset >= viewOffset_ && offset + size <= viewOffset_ + viewSize_) {
        requestedOffset_ = offset;
        requestedSize_ = size;
        return true;
    }
    const bool flushed = flushView();
    mapped_ = false;
    view_.clear();
    // The last test catches offset plus size wrapping around; a failed flush keeps its own last
    // error.
    if (!flushed || offset + size > fileSize_ || offset + size < offset) {
        if (flushed) SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // With granularity 65536, offset 70000 and size 100 give a block at 65536 of 65536 bytes. A
    // 100000-byte file clamps that block to 34464 bytes, and data() then adds 4464.
    viewOffset_ = offset / granularity_ * granularity_;
    viewSize_ = (offset + size - viewOffset_ + granularity_ - 1) / granularity_ * granularity_;
    if (viewOffset_ + viewSize_ > fileSize_) viewSize_ = fileSize_ - viewOffset_;
    requestedOffset_ = offset;
    requestedSize_ = size;
    view_.resize(viewSize_);
    size_t read = 0;
    if (!platform::readAt(mapping_.get(), viewOffset_, view_.data(), view_.size(), read)) return false;
    if (read != view_.size()) {
        SetLastError(ERROR_HANDLE_EOF);
        return false;
    }
    mapped_ = true;
    return true;
}

uint8_t* MappedFileView::data() {
    return mapped_ ? view_.data() + (requestedOffset_ - viewOffset_) : nullptr;
}

bool MappedFileView::close() {
    const bool flushed = flushView();
    mapped_ = false;
    view_.clear();
    view_.shrink_to_fit();
    mapping_.close();
    return flushed;
}
