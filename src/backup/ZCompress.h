#pragma once
// zlib-format (RFC 1950) compression at the highest level with a 2^15-byte
// window; each stream is a complete zlib stream.
#include "BufferedTransformProcessingFilter.h"

class ZCompress : public BufferedTransformProcessingFilter {
public:
    ZCompress();

    bool begin() override;
};
