#include "PipeMaker.h"

void PipeMaker::add(std::unique_ptr<ProcessingFilter> stage) {
    if (stage) stages_.push_back(std::move(stage));
}

bool PipeMaker::begin() {
    for (auto& stage : stages_)
        if (!stage->begin()) return false;
    return true;
}

bool PipeMaker::finish() {
    for (auto& stage : stages_)
        if (!stage->finish()) return false;
    return true;
}

const BYTE* PipeMaker::process(const BYTE* input, uint64_t inputLength, uint64_t& outputLength, bool last) {
    const BYTE* data = input;
    uint64_t length = inputLength;
    for (auto& stage : stages_) {
        uint64_t produced = 0;
        data = stage->process(data, length, produced, last);
        length = data ? produced : 0;
        // A stage that is still collecting holds the block back from the rest
        // of the chain. The final call always travels the whole chain, even
        // without bytes: the stages behind must see their stream end (a
        // decompressor's tail and trailer check come only then).
        if (!data && !last) break;
    }
    outputLength = length;
    return length ? data : nullptr;
}
