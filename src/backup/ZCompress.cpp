#include "ZCompress.h"

#include <cryptopp/zlib.h>

namespace {

constexpr int kDeflateLevel = 9;
constexpr int kLog2WindowSize = 15;

}  // namespace

ZCompress::ZCompress()
    : BufferedTransformProcessingFilter(
          std::make_unique<CryptoPP::ZlibCompressor>(nullptr, kDeflateLevel, kLog2WindowSize, true)) {}

bool ZCompress::begin() {
    // Re-initialising without parameters would drop the compressor to the
    // library's default level, so the next stream is started with ours.
    transformation().Initialize(CryptoPP::MakeParameters("DeflateLevel", kDeflateLevel)(
                                    "Log2WindowSize", kLog2WindowSize)("DetectUncompressible", true),
                                -1);
    return true;
}
