#pragma once
// Drives a stage the way the copy routine does: begin, one process call per
// block with only the final one marked last, finish. An empty input is one
// call with no bytes and last set, so a whole message still comes out.
#include <algorithm>
#include <string>

#include "backup/ProcessingFilter.h"
#include "support/TestData.h"

namespace testsupport {

inline std::string runStage(ProcessingFilter& stage, const std::string& input, size_t blockSize = 16384) {
    std::string output;
    EXPECT_TRUE(stage.begin());
    size_t offset = 0;
    do {
        const size_t length = std::min(blockSize, input.size() - offset);
        const bool last = offset + length == input.size();
        uint64_t produced = 0;
        const BYTE* out = stage.process(reinterpret_cast<const BYTE*>(input.data()) + offset, length, produced, last);
        if (out)
            output.append(reinterpret_cast<const char*>(out), produced);
        else
            EXPECT_EQ(produced, 0u);
        offset += length;
    } while (offset < input.size());
    EXPECT_TRUE(stage.finish());
    return output;
}


}  // namespace testsupport
