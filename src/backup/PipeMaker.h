#pragma once
// An ordered chain of owned stages that is itself one stage.
#include <memory>
#include <vector>

#include "ProcessingFilter.h"

class PipeMaker : public ProcessingFilter {
public:
    // Takes ownership; a null stage is ignored, so a factory's "nothing to
    // add" can be added as it is.
    void add(std::unique_ptr<ProcessingFilter> stage);

    bool begin() override;
    bool finish() override;
    const BYTE* process(const BYTE* input, uint64_t inputLength, uint64_t& outputLength, bool last) override;

private:
    std::vector<std::unique_ptr<ProcessingFilter>> stages_;
};
