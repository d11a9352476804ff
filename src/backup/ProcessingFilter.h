#pragma once
// One stage of the chain that stored data pass through: compression, the
// password cipher, checksums. A stream is begin, process per block (the block
// carrying the final bytes with last set, possibly empty), finish; a stage can
// be begun again for a further, independent stream.
#include <cstdint>

#include "platform/text/WinTypes.h"

class ProcessingFilter {
public:
    virtual ~ProcessingFilter() = default;

    virtual bool begin() = 0;
    virtual bool finish() = 0;
    // The output belongs to the stage and stays valid until its next call.
    // Null means no output for this call (outputLength 0). Failures throw.
    virtual const BYTE* process(const BYTE* input, uint64_t inputLength, uint64_t& outputLength, bool last) = 0;
};
