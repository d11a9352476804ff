#include "ZDecompress.h"

#include <cryptopp/zlib.h>

ZDecompress::ZDecompress()
    : BufferedTransformProcessingFilter(std::make_unique<CryptoPP::ZlibDecompressor>(nullptr, false, -1)) {}
