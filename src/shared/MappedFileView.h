#pragma once
// A view of a range of an open file that moves in steps of the allocation
// granularity. The view is read into memory (and, when writable, written back
// when it moves or closes) rather than mapped, so a file that shrinks under it
// fails a read instead of faulting. Sizes and offsets are 64-bit; a range
// beyond the end of the file cannot be viewed.
#include <vector>

#include "SmartHandle.h"

class MappedFileView {
public:
    explicit MappedFileView(bool readOnly);
    ~MappedFileView();
    MappedFileView(const MappedFileView&) = delete;
    MappedFileView& operator=(const MappedFileView&) = delete;

    bool open(HANDLE file);
    bool map(uint64_t offset, uint64_t size);
    uint8_t* data();
    // False with the last error when writing the view back failed.
    bool close();

    static constexpr uint32_t kAllocationGranularity = 64 * 1024;

private:
    bool flushView();

    SmartHandle<HANDLE, &CloseHandle> mapping_;
    std::vector<uint8_t> view_;
    bool mapped_ = false;
    bool readOnly;
    uint32_t granularity_ = kAllocationGranularity;
    uint64_t fileSize_ = 0;
    uint64_t requestedOffset_ = 0;
    uint64_t requestedSize_ = 0;
    uint64_t viewOffset_ = 0;
    uint64_t viewSize_ = 0;
};
