/*
 * Tests a chain of processing stages. A chain with no stages hands back the caller's own bytes,
 * null stages are skipped, and a stage that holds back its blocks keeps later stages from seeing
 * them until the final call. That final call still reaches every stage when it carries no bytes,
 * and begin stops at the first stage that returns false. TestRecordingStage logs each begin,
 * process and finish call, so each test can compare the order and the block sizes every stage saw.
 */
#include "backup/PipeMaker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StageRunner.h"

namespace {

// Records what reaches it; holds back every block but the final call's when
// told to, as a compressor collecting input does.
class TestRecordingStage : public ProcessingFilter {
public:
    // holdBack makes the stage gather its input and give it out only on the last call; beginResult
    // is what begin returns, so a stage can be made to refuse to start.
    explicit TestRecordingStage(std::vector<std::string>* log, bool holdBack = false, bool beginResult = true)
        : log_(log), holdBack_(holdBack), beginResult_(beginResult) {}

    bool begin() override {
        log_->push_back("begin");
        return beginResult_;
    }
    bool finish() override {
        log_->push_back("finish");
        return true;
    }
    const BYTE* process(const BYTE* input, uint64_t inputLength, uint64_t& outputLength, bool last) override {
        log_->push_back(std::to_string(inputLength) + (last ? " last" : ""));
        // When holding back, every call but the last returns nullptr with length zero. A last call
        // with nothing gathered also returns nothing, which is the case the empty-stream test
        // needs.
        if (holdBack_) {
            held_.append(reinterpret_cast<const char*>(input), inputLength);
            if (!last || held_.empty()) {
                outputLength = 0;
                return nullptr;
            }
            // out_ keeps the bytes alive after return, because the returned pointer points into it
            // until the next call; held_ is cleared because a moved-from string is left in an
            // unspecified state.
            out_ = std::move(held_);
            held_.clear();
        } else {
            out_.assign(reinterpret_cast<const char*>(input), inputLength);
        }
        outputLength = out_.size();
        return reinterpret_cast<const BYTE*>(out_.data());
    }

private:
    std::vector<std::string>* log_;
    bool holdBack_;
    bool beginResult_;
    std::string held_;
    std::string out_;
};

TEST(PipeMaker, EmptyChainPassesDataThroughUnchanged) {
    PipeMaker pipe;
    const std::string data = testsupport::noise(40000);
    EXPECT_EQ(testsupport::runStage(pipe, data), data);

    uint64_t produced = 1;
    const BYTE byte = 7;
    // With no stages, process returns the very pointer it was given and the same length.
    EXPECT_EQ(pipe.process(&byte, 1, produced, false), &byte);
    EXPECT_EQ(produced, 1u);
}

TEST(PipeMaker, NullStageIsIgnored) {
    PipeMaker pipe;
    pipe.add(nullptr);
    EXPECT_EQ(testsupport::runStage(pipe, "abc"), "abc");
}

TEST(PipeMaker, HeldBackBlockDoesNotReachLaterStages) {
    std::vector<std::string> first, second;
    PipeMaker pipe;
    pipe.add(std::make_unique<TestRecordingStage>(&first, true));
    pipe.add(std::make_unique<TestRecordingStage>(&second));
    // 20 bytes in blocks of 8 reach the first stage as 8, 8 and "4 last"; that stage gives out
    // nothing until the end, so the second stage sees one 20-byte last call.
    EXPECT_EQ(testsupport::runStage(pipe, std::string(20, 'a'), 8), std::string(20, 'a'));
    EXPECT_EQ(first, (std::vector<std::string>{"begin", "8", "8", "4 last", "finish"}));
    EXPECT_EQ(second, (std::vector<std::string>{"begin", "20 last", "finish"}));
}

TEST(PipeMaker, FinalCallReachesEveryStageEvenWithoutBytes) {
    // A stage with nothing left to give at the end must not keep the stages
    // behind it from seeing their stream end.
    std::vector<std::string> first, second;
    PipeMaker pipe;
    pipe.add(std::make_unique<TestRecordingStage>(&first, true));
    pipe.add(std::make_unique<TestRecordingStage>(&second));
    // With empty input the first stage returns nullptr even on its last call, yet the second stage
    // still gets its zero-length last call.
    EXPECT_EQ(testsupport::runStage(pipe, ""), "");
    EXPECT_EQ(second, (std::vector<std::string>{"begin", "0 last", "finish"}));
}

TEST(PipeMaker, BeginStopsAtFirstStageThatFails) {
    std::vector<std::string> first, second, third;
    PipeMaker pipe;
    pipe.add(std::make_unique<TestRecordingStage>(&first));
    pipe.add(std::make_unique<TestRecordingStage>(&second, false, false));
    pipe.add(std::make_unique<TestRecordingStage>(&third));
    EXPECT_FALSE(pipe.begin());
    // The first two stages each logged only "begin"; the third was never begun because the second
    // returned false.
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(second.size(), 1u);
    EXPECT_TRUE(third.empty());
}

}  // namespace
