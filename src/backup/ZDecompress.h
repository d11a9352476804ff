#pragma once
// Decompression of one zlib-format stream; the header and the Adler-32
// trailer are checked, and a damaged stream throws the crypto library's error.
#include "BufferedTransformProcessingFilter.h"

class ZDecompress : public BufferedTransformProcessingFilter {
public:
    ZDecompress();
};
