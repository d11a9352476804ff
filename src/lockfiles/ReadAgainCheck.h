#pragma once
// The bytes a source handed out of a file that another open file may write,
// kept as a hash from the first of a run of reads that follow one another:
// once the run has reached the end of the file, the same bytes read again
// must hash alike, or the reads spanned a change. A store through a shared
// mapping into a page already written moves neither time of the file, so
// its state alone cannot tell.
#include <cryptopp/sha.h>

#include <cstdint>

#include "platform/process/Handles.h"
#include "platform/text/WinTypes.h"

namespace LockFiles {

class ReadAgainCheck {
public:
    // Bytes read at `offset`; a read anywhere but just after the last one
    // starts a new run there.
    void add(const BYTE* bytes, uint64_t length, uint64_t offset);
    // Whether the file open at `file` holds the run's bytes now. False as
    // well when they cannot be read again (last error set).
    bool holdsNow(HANDLE file);

private:
    uint64_t start_ = 0;
    uint64_t end_ = 0;
    CryptoPP::SHA256 hash_;
};

// Whether the file open at `file` starts with `bytes` now.
bool startsWithNow(HANDLE file, const BYTE* bytes, uint64_t length);

}  // namespace LockFiles
