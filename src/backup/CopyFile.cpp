#include "CopyFile.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "BackupInputSource.h"
#include "BackupOutputTarget.h"
#include "ProcessingFilter.h"
#include "ProgressInfo.h"
#include "platform/text/TextTranslator.h"
#include "shared/Trace.h"

namespace {

constexpr ULONGLONG kProgressInterval = 200;

// Stored blocks and a cipher's envelope add at most this to a whole entry.
ULONGLONG packedBound(ULONGLONG size) {
    return size + size / 1000 + 4096;
}

class CopyRun {
public:
    CopyRun(BackupInputSource& source, BackupOutputTarget& target, ProcessingFilter* filter, ProgressInfo* progress,
            bool storing, const CopyBlocks& blocks, const CopyClock& clock)
        : source_(source), target_(target), filter_(filter), progress_(progress), clock_(clock), blocks_(blocks) {
        size_ = source.getSize();
        statusText_ = platform::translateText(storing ? u"MsgStoringItem" : u"MsgRestoringItem");
        itemName_ = storing ? source.getName() : target.getName();
    }

    // False when a write failed.
    bool pass(ULONGLONG length, bool last) {
        uint64_t outputLength = length;
        const BYTE* output = buffer_.get();
        if (filter_) output = filter_->process(buffer_.get(), length, outputLength, last);
        if (outputLength == 0) return true;
        if (!target_.write(output, outputLength)) return false;
        written_ += outputLength;
        return true;
    }

    void report(ULONGLONG done) {
        if (!progress_) return;
        const ULONGLONG now = clock_();
        if (now - lastReport_ <= kProgressInterval && done != size_) return;
        trace(u"copyFile -- progress updating");
        progress_->setProgress(done, statusText_, itemName_);
        lastReport_ = now;
    }

    // Whether a forward-only source is read whole: it fits, and no space
    // limit can stop it half-way.
    bool fitsWhole(ULONGLONG spaceLimit) const {
        if (size_ == 0 || size_ > blocks_.whole) return false;
        return spaceLimit == 0 || (spaceLimit >= kCopySpaceReserve && packedBound(size_) < spaceLimit - kCopySpaceReserve);
    }

    bool whole() {
        trace(u"copyFile: whole copying");
        allocate(size_);
        ULONGLONG read = 0;
        uint64_t count = 0;
        while (read < size_ && source_.readNext(buffer_.get() + read, size_ - read, count) && count > 0) read += count;
        // A source that gives nothing gives no stream, as a block copy does.
        if (read == 0) return true;
        if (!pass(read, true)) return false;
        report(read);
        return true;
    }

    bool direct() {
        trace(u"copyFile: direct copying");
        allocate(blocks_.block);
        for (ULONGLONG offset = 0; offset < size_;) {
            const ULONGLONG length = std::min<ULONGLONG>(blocks_.block, size_ - offset);
            if (!source_.read(buffer_.get(), length, offset)) return false;
            const ULONGLONG next = offset + length;
            if (!pass(length, next == size_)) return false;
            report(next);
            offset = next;
        }
        return true;
    }

    // False when a write failed; `limited` tells whether the limit stopped it.
    // The first pass carries two blocks, every later pass one.
    bool preRead(ULONGLONG spaceLimit, bool& limited) {
        trace(u"copyFile: pre-read copying");
        allocate(2 * ULONGLONG{blocks_.block});
        uint64_t first = 0;
        if (!source_.readNext(buffer_.get(), blocks_.block, first)) return true;
        ULONGLONG read = 0;
        for (bool last = false; !last;) {
            uint64_t second = 0;
            last = !source_.readNext(buffer_.get() + first, blocks_.block, second);
            const ULONGLONG n = first + second;
            read += n;
            first = 0;
            // A limit below the reserve leaves no room at all; it must not
            // wrap around to a limit that is never reached. A pass that takes
            // the last byte of the source completes the copy, limit or not:
            // a device drops what the limit cut off.
            if (!last && spaceLimit != 0 &&
                (spaceLimit < kCopySpaceReserve || written_ + 2 * n >= spaceLimit - kCopySpaceReserve)) {
                last = true;
                limited = true;
            }
            if (!pass(n, last)) return false;
            if (read <= size_) report(read);
        }
        return true;
    }

    ULONGLONG size() const { return size_; }
    ULONGLONG written() const { return written_; }

private:
    // Not zeroed: every byte passed on was read first.
    void allocate(ULONGLONG bytes) { buffer_.reset(new BYTE[static_cast<size_t>(bytes)]); }

    BackupInputSource& source_;
    BackupOutputTarget& target_;
    ProcessingFilter* filter_;
    ProgressInfo* progress_;
    const CopyClock& clock_;
    const CopyBlocks blocks_;
    std::unique_ptr<BYTE[]> buffer_;
    ULONGLONG size_ = 0;
    ULONGLONG written_ = 0;
    ULONGLONG lastReport_ = 0;
    CString statusText_;
    CString itemName_;
};

}  // namespace

ULONGLONG copyClockMilliseconds() {
    using namespace std::chrono;
    return static_cast<ULONGLONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int copyFile(BackupInputSource* source, BackupOutputTarget* target, ProcessingFilter* filter, ProgressInfo* progress,
             ULONGLONG* bytesWritten, bool storing, ULONGLONG spaceLimit, const CopyClock& clock) {
    return copyFile(source, target, filter, progress, bytesWritten, storing, spaceLimit, CopyBlocks{}, clock);
}

int copyFile(BackupInputSource* source, BackupOutputTarget* target, ProcessingFilter* filter, ProgressInfo* progress,
             ULONGLONG* bytesWritten, bool storing, ULONGLONG spaceLimit, const CopyBlocks& blocks,
             const CopyClock& clock) {
    trace(u"copyFile()");
    CopyRun run(*source, *target, filter, progress, storing, blocks, clock);
    if (bytesWritten) *bytesWritten = 0;
    if (filter) filter->begin();
    if (progress) progress->setTotal(run.size());
    bool limited = false;
    bool copied = false;
    if (!source->isSequential())
        copied = run.direct();
    else if (run.fitsWhole(spaceLimit))
        copied = run.whole();
    else
        copied = run.preRead(spaceLimit, limited);
    if (!copied) return 0;
    if (bytesWritten) *bytesWritten = run.written();
    if (run.size() == 0 && !target->write(nullptr, 0)) return 0;
    if (filter) filter->finish();
    return limited ? 2 : 1;
}
