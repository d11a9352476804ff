#pragma once
// Adapts one buffered transformation of the crypto library (compressor,
// cipher envelope) to the stage interface. Whatever the transformation can
// give after a block is handed on at once, so nothing stays behind in it.
#include <cryptopp/cryptlib.h>

#include <memory>
#include <vector>

#include "ByteBuffer.h"
#include "ProcessingFilter.h"

class BufferedTransformProcessingFilter : public ProcessingFilter {
public:
    explicit BufferedTransformProcessingFilter(std::unique_ptr<CryptoPP::BufferedTransformation> transform);

    bool begin() override;
    bool finish() override;
    const BYTE* process(const BYTE* input, uint64_t inputLength, uint64_t& outputLength, bool last) override;

protected:
    CryptoPP::BufferedTransformation& transformation() { return *transform_; }

private:
    std::unique_ptr<CryptoPP::BufferedTransformation> transform_;
    ByteBuffer output_;
};
