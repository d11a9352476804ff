/*
 * NullOutputTarget accepts and discards every write. MemoryOutputTarget appends each write in
 * order to a vector that stays readable through bytes() after close. Both keep only the name they
 * were given.
 */
#pragma once
// Targets that keep nothing or keep everything in memory.
#include <vector>

#include "BackupOutputTarget.h"

class NullOutputTarget : public BackupOutputTarget {
public:
    explicit NullOutputTarget(const CString& name) : name_(name) {}
    CString getName() override { return name_; }
    // Always succeeds, so a restore into it only checks that the data can be read.
    bool write(const BYTE*, uint64_t) override { return true; }
    void close() override {}

private:
    CString name_;
};

class MemoryOutputTarget : public BackupOutputTarget {
public:
    explicit MemoryOutputTarget(const CString& name) : name_(name) {}
    CString getName() override { return name_; }
    bool write(const BYTE* data, uint64_t length) override {
        // A zero length appends nothing; writes always report success.
        bytes_.insert(bytes_.end(), data, data + length);
        return true;
    }
    void close() override {}
    // Everything written, in order.
    const std::vector<BYTE>& bytes() const { return bytes_; }

private:
    CString name_;
    std::vector<BYTE> bytes_;
};
