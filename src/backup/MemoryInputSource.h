#pragma once
// Bytes held in memory (a copy of what it was given).
#include <vector>

#include "BackupInputSource.h"

class MemoryInputSource : public BackupInputSource {
public:
    MemoryInputSource(const BYTE* data, uint64_t length) : data_(data, data + length) {}

    uint64_t getSize() override { return data_.size(); }
    bool read(BYTE* buffer, uint64_t length, uint64_t offset) override;
    CString getName() override { return {}; }

private:
    std::vector<BYTE> data_;
};
