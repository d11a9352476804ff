/*
 * Tests copyFile, which passes a source through an optional filter into a target and reports the
 * bytes written and the progress. A recording filter and target log each process call and write, a
 * named memory source supplies bytes, and a stepping clock makes progress timing exact.
 * Random-access sources go in 16384-byte blocks and ignore the space limit. Forward sources
 * wrapped in WrapForwardReadSource go in passes, may go whole in one call when they fit, and stop
 * early under a space limit. The result is 1 for a complete copy, 2 when the limit stopped it, and
 * 0 on a failed write.
 */
#include "backup/CopyFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "backup/MemoryInputSource.h"
#include "backup/MemoryOutputTarget.h"
#include "backup/ProcessingFilter.h"
#include "backup/WrapForwardReadSource.h"
#include "support/TestData.h"

namespace {

// Passes the bytes on unchanged and records each call.
class RecordingFilter : public ProcessingFilter {
public:
    bool begin() override {
        events.push_back("begin");
        return true;
    }
    bool finish() override {
        events.push_back("finish");
        return true;
    }
    // Hands the input back as the output, so the target receives the source bytes unchanged. Each
    // call is logged as its length, plus " last" on the final one.
    const BYTE* process(const BYTE* input, uint64_t length, uint64_t& outputLength, bool last) override {
        events.push_back(std::to_string(length) + (last ? " last" : ""));
        outputLength = length;
        return input;
    }
    std::vector<std::string> events;
};

class RecordingTarget : public MemoryOutputTarget {
public:
    RecordingTarget() : MemoryOutputTarget(u"target.txt") {}
    bool write(const BYTE* data, uint64_t length) override {
        writes.push_back(length);
        // failAt counts writes from 1. The value 0 never matches, because the list holds at least
        // one entry after the push.
        return failAt != writes.size() && MemoryOutputTarget::write(data, length);
    }
    std::vector<uint64_t> writes;
    size_t failAt = 0;
};

class NamedSource : public MemoryInputSource {
public:
    explicit NamedSource(const std::string& bytes)
        : MemoryInputSource(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()) {}
    CString getName() override { return u"source.txt"; }
};

// A clock that moves on by a fixed step at every reading.
struct SteppingClock {
    ULONGLONG now = 1000;
    ULONGLONG step;
    CopyClock clock() {
        // Each reading adds step before returning, so the first reading is the starting now plus
        // step.
        return [this] { return now += step; };
    }
};

std::vector<std::string> blocks(std::initializer_list<std::string> events) { return events; }

TEST(CopyFile, RandomAccessSourceInBlocks) {
    const std::string bytes = testsupport::noise(40000);
    NamedSource source(bytes);
    RecordingTarget target;
    RecordingFilter filter;
    ULONGLONG written = 99;
    // 40000 = 16384 + 16384 + 7232, and the 99 in written is overwritten with the total.
    EXPECT_EQ(copyFile(&source, &target, &filter, nullptr, &written, true, 1 << 20), 1);
    EXPECT_EQ(filter.events, blocks({"begin", "16384", "16384", "7232 last", "finish"}));
    EXPECT_EQ(written, 40000u);
    EXPECT_EQ(std::string(target.bytes().begin(), target.bytes().end()), bytes);
}

TEST(CopyFile, EmptySourceMakesOneEmptyWrite) {
    for (const bool sequential : {false, true}) {
        NamedSource inner("");
        backup::WrapForwardReadSource forward(&inner, 0, 0);
        BackupInputSource& source = sequential ? static_cast<BackupInputSource&>(forward) : inner;
        RecordingTarget target;
        RecordingFilter filter;
        ULONGLONG written = 99;
        // Random or forward, an empty source makes no process call but still gets exactly one
        // zero-length write.
        EXPECT_EQ(copyFile(&source, &target, &filter, nullptr, &written, true, 0), 1);
        EXPECT_EQ(filter.events, blocks({"begin", "finish"}));
        EXPECT_EQ(target.writes, std::vector<uint64_t>{0});
        EXPECT_EQ(written, 0u);
    }
}

TEST(CopyFile, SpaceLimitStopsSequentialCopies) {
    // The reserve, 0x20000, is kept out of the limit, so 1 << 20 leaves 917504. After 27 passes of
    // 32768, 884736 bytes are written and 32768 remain. The last pass is halved to 16384 so that
    // twice it fits, making 901120 in all. At or below the reserve, only the first 32768-byte pass
    // runs.
    struct Case {
        ULONGLONG limit;
        int result;
        ULONGLONG written;
    } cases[] = {
        {0, 1, 2000000},                  // no limit
        {1 << 20, 2, 901120},             // stops where written + 2n reaches 917504
        {0x20000, 2, 32768},              // exactly the reserve: the first pass
        {0x10000, 2, 32768},              // below the reserve: no wrap to "no limit"
        {1, 2, 32768},
    };
    const std::string bytes = testsupport::noise(2000000);
    for (const Case& c : cases) {
        NamedSource inner(bytes);
        backup::WrapForwardReadSource source(&inner, 0, bytes.size());
        RecordingTarget target;
        RecordingFilter filter;
        ULONGLONG written = 0;
        EXPECT_EQ(copyFile(&source, &target, &filter, nullptr, &written, true, c.limit), c.result) << c.limit;
        EXPECT_EQ(written, c.written) << c.limit;
        // The first pass is always 32768 bytes. It is flagged last only when the limit ends the
        // copy right after it.
        EXPECT_EQ(filter.events[1], "32768" + std::string(c.written == 32768 ? " last" : "")) << c.limit;
        // Whatever ended the copy, the call just before finish carries the last flag.
        EXPECT_TRUE(filter.events[filter.events.size() - 2].ends_with(" last")) << c.limit;
    }
}

TEST(CopyFile, ForwardSourcesThatFitGoWholeInOneCall) {
    const ULONGLONG reserve = kCopySpaceReserve;
    struct Case {
        const char* name;
        size_t size;
        CopyBlocks blocks;
        ULONGLONG limit;
        int result;
        ULONGLONG written;
        std::vector<std::string> events;
    } cases[] = {
        {"fits", 40000, {kCopyBlockSize, 1 << 20}, 0, 1, 40000, {"begin", "40000 last", "finish"}},
        {"exactly fits", 40000, {kCopyBlockSize, 40000}, 0, 1, 40000, {"begin", "40000 last", "finish"}},
        {"too large", 40000, {kCopyBlockSize, 39999}, 0, 1, 40000, {"begin", "32768", "7232", "0 last", "finish"}},
        {"room for it", 40000, {kCopyBlockSize, 1 << 20}, reserve + 50000, 1, 40000, {"begin", "40000 last", "finish"}},
        // Packed bytes may outgrow the source a little; without room for
        // that, the blocks stop at the limit.
        {"no room for it", 40000, {kCopyBlockSize, 1 << 20}, reserve + 40001, 2, 32768,
         {"begin", "32768 last", "finish"}},
        // The pass that meets the limit took the last byte: the copy is whole.
        {"ends where the limit stops it", 5, {kCopyBlockSize, 1 << 20}, 1, 1, 5, {"begin", "5 last", "finish"}},
        {"larger blocks", 600000, {0x40000, 0}, 0, 1, 600000, {"begin", "524288", "75712", "0 last", "finish"}},
    };
    // A source that fits the second CopyBlocks value goes in one call flagged last; a larger one
    // goes in passes and ends with an empty last call. Under a limit it must also have room: 40000
    // bytes fit under reserve + 50000 but not under reserve + 40001, where one 32768-byte pass
    // runs and the result is 2.
    for (const Case& c : cases) {
        const std::string bytes = testsupport::noise(c.size);
        NamedSource inner(bytes);
        backup::WrapForwardReadSource source(&inner, 0, bytes.size());
        RecordingTarget target;
        RecordingFilter filter;
        ULONGLONG written = 0;
        EXPECT_EQ(copyFile(&source, &target, &filter, nullptr, &written, true, c.limit, c.blocks), c.result) << c.name;
        EXPECT_EQ(filter.events, c.events) << c.name;
        EXPECT_EQ(written, c.written) << c.name;
        // The source is read no further than the bytes passed on.
        EXPECT_EQ(source.position(), c.written) << c.name;
        EXPECT_EQ(std::string(target.bytes().begin(), target.bytes().end()), bytes.substr(0, c.written)) << c.name;
    }
}

TEST(CopyFile, SpaceLimitDoesNotApplyToRandomAccess) {
    const std::string bytes = testsupport::noise(300000);
    NamedSource source(bytes);
    RecordingTarget target;
    ULONGLONG written = 0;
    // A limit of 1 on a random-access source still copies all 300000 bytes and returns 1.
    EXPECT_EQ(copyFile(&source, &target, nullptr, nullptr, &written, true, 1), 1);
    EXPECT_EQ(written, 300000u);
}

TEST(CopyFile, FailedWriteEndsWithoutFinishing) {
    NamedSource source(testsupport::noise(40000));
    RecordingTarget target;
    // The second write fails. The filter has seen two 16384-byte blocks, finish is never called,
    // and written ends at 0, not 99.
    target.failAt = 2;
    RecordingFilter filter;
    ULONGLONG written = 99;
    EXPECT_EQ(copyFile(&source, &target, &filter, nullptr, &written, true, 0), 0);
    EXPECT_EQ(filter.events.back(), "16384");
    EXPECT_EQ(written, 0u);
}

TEST(CopyFile, ProgressIsThrottledAndNamesTheFileMoved) {
    // Read once per 16384-byte block, the 50 ms clock gives 201, 251 and so on up to 451 at the
    // sixth block, 250 ms after the report at 201. The fifth block reads 401, exactly 200 ms, and
    // gives no report. At 300 ms every block reports. Storing names the source; restoring names
    // the target.
    struct Case {
        ULONGLONG step;  // ms between clock readings
        bool storing;
        std::vector<ULONGLONG> reports;
        const char16_t* name;
    } cases[] = {
        {50, true, {16384, 98304, 100000}, u"source.txt"},  // after more than 200 ms, and at the end
        {300, false, {16384, 32768, 49152, 65536, 81920, 98304, 100000}, u"target.txt"},
    };
    for (const Case& c : cases) {
        NamedSource source(testsupport::noise(100000));
        RecordingTarget target;
        TestProgress progress;
        SteppingClock clock{0, c.step};
        // ULONGLONG arithmetic: with a 300 ms step, 201 − 300 wraps around, and the first reading
        // wraps back to 201.
        clock.now = 201 - c.step;  // the first block comes 201 ms after the start
        EXPECT_EQ(copyFile(&source, &target, nullptr, &progress, nullptr, c.storing, 0, clock.clock()), 1);
        EXPECT_EQ(progress.total, 100000u);
        EXPECT_EQ(progress.reports, c.reports) << c.step;
        EXPECT_EQ(progress.lastText1, c.storing ? u"MsgStoringItem" : u"MsgRestoringItem");
        EXPECT_EQ(progress.lastText2, c.name);
    }
}

}  // namespace
