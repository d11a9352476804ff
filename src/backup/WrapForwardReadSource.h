#pragma once
// A window of another source, read front to back.
#include "BackupInputSource.h"

namespace backup {

class WrapForwardReadSource : public BackupInputSource {
public:
    // The `length` bytes of `inner` from `start` on; the inner source is not owned.
    WrapForwardReadSource(BackupInputSource* inner, uint64_t start, uint64_t length)
        : inner_(inner), remaining_(length), offset_(start) {}

    uint64_t getSize() override { return remaining_; }
    // Random access is not offered: calling it is a fatal error.
    bool read(BYTE* buffer, uint64_t length, uint64_t offset) override;
    CString getName() override { return inner_->getName(); }
    bool isSequential() override { return true; }
    // Throws BackupInputSource::Exception when a random-access inner source
    // cannot give the window's next bytes.
    bool readNext(BYTE* buffer, uint64_t maximum, uint64_t& count) override;
    // Where the next read continues in the inner source.
    uint64_t position() const { return offset_; }

private:
    BackupInputSource* inner_;
    uint64_t remaining_;
    uint64_t offset_;
};

}  // namespace backup
