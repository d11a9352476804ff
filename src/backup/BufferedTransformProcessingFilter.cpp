/*
 * Feeds each block into a crypto library transformation and takes back at once all it can give,
 * into a buffer reused across calls.
 */
#include "BufferedTransformProcessingFilter.h"

#include "shared/Assertion.h"

BufferedTransformProcessingFilter::BufferedTransformProcessingFilter(
    std::unique_ptr<CryptoPP::BufferedTransformation> transform)
    : transform_(std::move(transform)) {}

bool BufferedTransformProcessingFilter::begin() {
    transform_->Initialize(CryptoPP::g_nullNameValuePairs, -1);
    return true;
}

bool BufferedTransformProcessingFilter::finish() {
    // The final bytes already left with the call that carried last.
    return true;
}

const BYTE* BufferedTransformProcessingFilter::process(const BYTE* input, uint64_t inputLength, uint64_t& outputLength,
                                                       bool last) {
    // On the last block a message end of -1 makes the transformation push out its final bytes,
    // which this same call then takes out.
    transform_->Put2(input, inputLength, last ? -1 : 0, true);
    const CryptoPP::lword available = transform_->MaxRetrievable();
    if (available == 0) {
        outputLength = 0;
        return nullptr;
    }
    output_.grow(available);
    outputLength = transform_->Get(output_.data(), available);
    BRIMVEL_ASSERT(transform_->AnyRetrievable() == false);
    return output_.data();
}
